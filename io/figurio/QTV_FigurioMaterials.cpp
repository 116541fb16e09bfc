// Figurio material blocks and shader trees.
#include "figurio/QTV_FigurioMaterials.h"

#include <string>
#include <vector>

#include "base/QTV_Random.h"
#include "base/QTV_String.h"
#include "base/String_Functions.h"
#include "content/QTV_CR2TreeFile.h"
#include "content/QTV_CR2TreeNode.h"
#include "content/QTV_ContentPaths.h"
#include "files/QTV_FileHandling.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"

namespace {

// The map key's file name set on the channel and resolved.
void SetChannelMap(QTV_MaterialChannel* channel, const char* value, const char* folder) {
  // The name has to be set first: the resolving call gets only the channel and the folder, not the
  // name.
  channel->SetImportMapFileName(value);
  QTV_IOManager::ResolveChannelMapPath(channel, folder);
}

}  // namespace

// Reads a material file into an existing object. The parsed tree belongs to this function, and the
// blocks only borrow nodes and texts from it, so it is deleted last. Success means that the tree
// could be read: a file without a matching block, or a null object, still returns true.
bool QTV_IOManager::LoadFigurioMaterialCollection(const char* path, QTV_Object* object) {
  QTV_CR2TreeNode* root = ImportCR2Tree(path, false);
  if (!root) return false;
  // Only the direct children of the root are examined, so the "version" block is passed over, and
  // several matching blocks are applied in file order.
  for (const QTV_CR2TreeNode* node = root->FirstChild(); node; node = node->NextSibling())
    if (StrCmpNoCase(node->GetName(), "figure") == 0 || StrCmpNoCase(node->GetName(), "mtlCollection") == 0)
      LoadFigurioMaterials(node, path, object);
  // Runs once, after all blocks have set their map names, so a map named by a later block is in
  // place too.
  if (object && object->GetMesh()) object->GetMesh()->GetMaterialContainer().ImportMapsAfterImportObject();
  ProcessAfterLoad();
  delete root;
  return true;
}

void QTV_IOManager::LoadFigurioMaterials(const QTV_CR2TreeNode* node, const char* path, QTV_Object* object) {
  if (!node || !object || !object->GetMesh()) return;
  // The maps are looked up from the file's folder, and a map not found is
  // reported as named in that file.
  const std::string folder = path ? path : "";
  QTV_MeshMaterialContainer& container = object->GetMesh()->GetMaterialContainer();
  const int32_t count = container.GetMaterialListCount();
  // The pointers are gathered before any block is read, so the loop below does not walk the
  // container while materials are being changed. Empty slots are left out here.
  std::vector<QTV_Material*> materials;
  for (int32_t i = 0; i < count; ++i)
    if (QTV_Material* material = container.GetMaterialAt(i)) materials.push_back(material);
  for (QTV_Material* material : materials) {
    // With exactly one material in the object the names are not compared: a material "Skin" takes
    // the first block even if that is called "Preview". With more materials, each looks for the
    // block of its own name.
    const QTV_CR2TreeNode* block =
        count == 1 ? QTV_CR2TreeNode::FindChild(node, "material", nullptr, 0)
                   : QTV_CR2TreeNode::FindChild(node, "material", material->GetName().c_str(), 0);
    // A material without a block keeps its present values.
    if (!block) continue;
    // The plain values come first and the shader tree second, so where both set the same property
    // of a channel, the tree's value is the one that stays.
    LoadFigurioMaterialBlock(material, block, object, folder.c_str());
    LoadFigurioShaderTree(material, block, object, folder.c_str());
  }
}

void QTV_IOManager::LoadFigurioMaterialBlock(QTV_Material* material, const QTV_CR2TreeNode* block, QTV_Object*,
                                             const char* folder) {
  if (!material || !block) return;
  auto key = [&](const char* name) { return QTV_CR2TreeNode::FindChild(block, name, nullptr, 0); };
  if (QTV_MaterialChannel* color = static_cast<QTV_MaterialChannel*>(material->Color)) {
    float rgba[4];
    // All four numbers must be present, though the fourth is dropped. "1 0.5 0 1" sets the colour
    // to 1, 0.5, 0, while "1 0.5 0" leaves the old colour in place. WriteMaterial ends its KdColor
    // line with a 1 and so meets this.
    if (const QTV_CR2TreeNode* kd = key("KdColor"); kd && QTV_ParseFloats(kd->GetValue(), 4, rgba)) {
      color->color[0] = rgba[0];
      color->color[1] = rgba[1];
      color->color[2] = rgba[2];
    }
    // Independent of KdColor: a block with a texture but no readable colour still gets its map.
    if (const QTV_CR2TreeNode* map = key("textureMap")) SetChannelMap(color, map->GetValue(), folder);
  }
  struct Pair {
    QTV_MaterialChannel* channel;
    const char* mapKey;
    const char* strengthKey;
  };
  const Pair pairs[] = {{static_cast<QTV_MaterialChannel*>(material->Bump), "bumpMap", "bumpStrength"},
                        {static_cast<QTV_MaterialChannel*>(material->Transparency), "transparencyMap", "tMax"}};
  for (const Pair& pair : pairs) {
    const QTV_CR2TreeNode* map = key(pair.mapKey);
    const QTV_CR2TreeNode* strength = key(pair.strengthKey);
    // Unlike the colour, these channels need both keys. A block with bumpStrength but no bumpMap
    // changes nothing, not even the strength.
    if (!pair.channel || !map || !strength) continue;
    SetChannelMap(pair.channel, map->GetValue(), folder);
    float value = 0.0f;
    // A strength that is present but cannot be read becomes 0 instead of keeping the former value.
    pair.channel->Strength = QTV_ParseFloats(strength->GetValue(), 1, &value) ? value : 0.0f;
  }
}

void QTV_IOManager::LoadFigurioShaderTree(QTV_Material* material, const QTV_CR2TreeNode* block, QTV_Object* object,
                                          const char* folder) {
  if (!material || !block) return;
  const QTV_CR2TreeNode* shaderTree = QTV_CR2TreeNode::FindChild(block, "shaderTree", nullptr, 0);
  if (!shaderTree) return;
  // The quotes are part of the text to match, since the node line carries both words quoted, as
  // WriteMaterial prints them. Without this node no input is read, and the plain values remain.
  const QTV_CR2TreeNode* surface =
      QTV_CR2TreeNode::FindChild(shaderTree, "node", "\"figurio\" \"FigurioSurface\"", 0);
  if (!surface) return;
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  struct Input {
    const char* name;
    QTV_MaterialChannel* channel;
    bool colour;
  };
  // The names keep their quotes for the same reason. Gradient_Bump and Transparency_Min, which
  // WriteMaterial also prints, have no entry and are not read back.
  const Input inputs[] = {
      {"\"Diffuse_Color\"", static_cast<QTV_MaterialChannel*>(material->Color), true},
      {"\"Highlight_Color\"", static_cast<QTV_MaterialChannel*>(material->Specular), true},
      {"\"Ambient_Color\"", static_cast<QTV_MaterialChannel*>(material->Ambient), true},
      {"\"Transparency_Max\"", static_cast<QTV_MaterialChannel*>(material->Transparency), false},
      {"\"Bump\"", static_cast<QTV_MaterialChannel*>(material->Bump), false},
      {"\"Displacement\"", static_cast<QTV_MaterialChannel*>(material->Displacement), false},
      {"\"Roughness\"", static_cast<QTV_MaterialChannel*>(material->Glossy), false},
  };
  for (const Input& input : inputs)
    ReadSurfaceInput(mesh, shaderTree, surface, input.name, input.channel, folder, input.colour);
}

void WriteShaderNodeInput(FILE* file, const char* inputName, float first, float second, float third,
                          const char* imageNodeName, const char* mapFileName) {
  if (!file) return;
  QTV_fprintf(file, "\t\t\t\tnodeInput \"%s\"\n", inputName);
  QTV_fprintf(file, "\t\t\t\t{\n");
  QTV_fprintf(file, "\t\t\t\t\tname \"%s\"\n", inputName);
  QTV_fprintf(file, "\t\t\t\t\tvalue %.8f %.8f %.8f\n", first, second, third);
  QTV_fprintf(file, "\t\t\t\t\tparmR NO_PARM\n");
  QTV_fprintf(file, "\t\t\t\t\tparmG NO_PARM\n");
  QTV_fprintf(file, "\t\t\t\t\tparmB NO_PARM\n");
  // The map's name only decides whether a link is written. The "file" line of the input stays
  // NO_MAP either way, because the path stands in the image node that the link names.
  if (mapFileName && *mapFileName)
    QTV_fprintf(file, "\t\t\t\t\tnode \"%s\"\n", imageNodeName ? imageNodeName : "");
  else
    QTV_fprintf(file, "\t\t\t\t\tnode NO_NODE\n");
  QTV_fprintf(file, "\t\t\t\t\tfile NO_MAP\n");
  QTV_fprintf(file, "\t\t\t\t}\n");
}

bool QTV_IOManager::WriteShaderImageMapNode(FILE* file, const char* imageNodeName, QTV_MaterialChannel* channel) {
  if (!file || !channel || !IsMapIncludedInExport(channel->GetBinding()) || channel->GetMapFileName().empty())
    return false;
  // The test above repeats the refusals of WriteShaderImageMapNodeAt, so no random numbers are
  // drawn for a node that would not be written.
  const int32_t x = 200 + QTV_RandomInt(400);
  const int32_t y = QTV_RandomInt(400);
  return WriteShaderImageMapNodeAt(file, imageNodeName, channel, x, y);
}

bool QTV_IOManager::WriteShaderImageMapNodeAt(FILE* file, const char* imageNodeName, QTV_MaterialChannel* channel,
                                              int32_t x, int32_t y) {
  // Every refusal comes before the first print, so a false result leaves no half-written node in
  // the file.
  if (!file || !channel || !IsMapIncludedInExport(channel->GetBinding())) return false;
  std::string map = channel->GetMapFileName();
  if (map.empty()) return false;
  // The path is shortened first and cleaned afterwards, so the cleaning covers the text that is
  // really printed. Its cast to unsigned char matters where char is signed: the bytes of accented
  // letters would otherwise be negative, count as below 32 and turn into blanks.
  MakeFileNameRuntimeRelative(map, ':');
  // The path goes between quotes on one line.
  for (char& c : map)
    if (static_cast<unsigned char>(c) < 32 || c == 127 || c == '"') c = ' ';
  // Surface inputs link to this node by name, so the text has to equal the imageNodeName given to
  // WriteShaderNodeInput.
  QTV_fprintf(file, "\t\t\tnode \"image_map\" \"%s\"\n", imageNodeName);
  QTV_fprintf(file, "\t\t\t\t{\n");
  QTV_fprintf(file, "\t\t\t\tname \"%s\"\n", imageNodeName);
  QTV_fprintf(file, "\t\t\t\tpos %d %d\n", x, y);
  QTV_fprintf(file, "\t\t\t\tinputsCollapsed 0\n");
  QTV_fprintf(file, "\t\t\t\tnodeInput \"Image_Source\"\n");
  QTV_fprintf(file, "\t\t\t\t\t{\n");
  QTV_fprintf(file, "\t\t\t\t\tname \"Image_Source\"\n");
  QTV_fprintf(file, "\t\t\t\t\tvalue 23 23 23\n");
  QTV_fprintf(file, "\t\t\t\t\tparmR NO_PARM\n");
  QTV_fprintf(file, "\t\t\t\t\tparmG NO_PARM\n");
  QTV_fprintf(file, "\t\t\t\t\tparmB NO_PARM\n");
  QTV_fprintf(file, "\t\t\t\t\tnode NO_NODE\n");
  QTV_fprintf(file, "\t\t\t\t\tfile \"%s\"\n", map.c_str());
  QTV_fprintf(file, "\t\t\t\t\t}\n");
  QTV_fprintf(file, "\t\t\t\t}\n");
  return true;
}
