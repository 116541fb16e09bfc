// Figure-host files written from the current object: the morph-injection
// pose (the current morph as a dial of BODY:1 and a target in every actor it
// moves) and the material file (material pose or material collection: plain
// values, map lines and a shader tree per material). Both are written whole
// through the safe writer, so a failed write keeps the previous file.
#include "figurio/QTV_FigurioExport.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "content/QTV_ContentPaths.h"
#include "engine/QTV_Engine.h"
#include "export/QTV_ObjExport.h"
#include "figurio/QTV_FigurioMaterials.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_SafeFileWriter.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Turns the current mesh into brace-structured text files. Both exports fetch the mesh, open a
// QTV_SafeFileWriter on the target, print the file top to bottom and call Commit; the icon is
// placed only after a commit that succeeded. For a pose, the morph's expanded deltas are borrowed
// between BeginUsingMorph and EndUsingMorph, and each group picks its own vertices out of that one
// array. For materials, a MaterialFileWriter chooses the channels once per material, and that one
// choice drives the plain values, the map lines, the surface inputs and the image nodes.
constexpr int32_t kCannotOpenText = 1021;
constexpr int32_t kExportedMatText = 1087;
constexpr int32_t kMaterialCollectionKind = 15;
// A delta moves its vertex when its length, in single precision, exceeds
// the single-precision epsilon.
constexpr float kMovedThreshold = 1.1920929e-07f;
constexpr const char* kIconName = "Ternvale-Icon-91-91.PNG";

const char* Text(int32_t number) { return QTV_UITextTable::GetText(number); }

bool IsMoved(const float* delta) {
  const float x = delta[0], y = delta[1], z = delta[2];
  // The comparison is strict, and a NaN length counts as not moved. A delta of (1e-7, 0, 0) stays
  // below the threshold, while (1e-7, 1e-7, 0) has a length of about 1.41e-7 and counts as moved.
  return std::sqrt(x * x + y * y + z * z) > kMovedThreshold;
}

// Null stands for a missing object manager as well as for no current mesh, so callers need one
// test only.
QTV_Mesh* CurrentMesh() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  return objects ? objects->GetCurrentMesh() : nullptr;
}

// The pose's head: the figure's new dial in BODY:1.
void WritePoseHeader(FILE* file, const std::string& channel, const std::string& morphName) {
  QTV_fprintf(file, "{\n");
  QTV_fprintf(file, "\tversion\n");
  QTV_fprintf(file, "\t{\n");
  QTV_fprintf(file, "\t\tnumber 9\n");
  QTV_fprintf(file, "\t}\n");
  QTV_fprintf(file, "\tactor BODY:1\n");
  QTV_fprintf(file, "\t{\n");
  QTV_fprintf(file, "\t\tchannels\n");
  QTV_fprintf(file, "\t\t{\n");
  // WritePoseActor repeats this same channel text on its targetGeom lines, so the dial and its
  // targets share one name; both have to get the identical string.
  QTV_fprintf(file, "\t\t\tvalueParm %s\n", channel.c_str());
  QTV_fprintf(file, "\t\t\t{\n");
  QTV_fprintf(file, "\t\t\tname %s\n", morphName.c_str());
  QTV_fprintf(file, "\t\t\thidden 0\n");
  QTV_fprintf(file, "\t\t\tkeys\n");
  QTV_fprintf(file, "\t\t\t{\n");
  QTV_fprintf(file, "\t\t\t\tstatic 0\n");
  QTV_fprintf(file, "\t\t\t\tk 0  1\n");
  QTV_fprintf(file, "\t\t\t}\n");
  QTV_fprintf(file, "\t\t\t}\n");
  QTV_fprintf(file, "\t\t}\n");
  QTV_fprintf(file, "\t}\n");
}

// One actor's target: the moved vertices of the group, numbered by their
// position in the group's vertex list. `deltas` holds three floats per mesh
// vertex.
void WritePoseActor(FILE* file, QTV_Group2* group, const float* deltas, int32_t vertexCount,
                    const std::string& channel, const std::string& morphName) {
  const int32_t n = group->GetVertexCount();
  auto deltaAt = [&](int32_t k) -> const float* {
    // Maps a position in the group's list to a delta in the mesh-wide array: an entry naming mesh
    // vertex 5 reads the floats from index 15 on. An index outside the array gives null and is
    // treated as unmoved. The cast to size_t comes before the multiplication, so the offset is not
    // computed in 32-bit int.
    const int32_t v = group->GetVertex(k);
    return v >= 0 && v < vertexCount ? deltas + static_cast<size_t>(v) * 3 : nullptr;
  };
  // Counting pass: the "indexes" line comes before the delta lines.
  int32_t moved = 0;
  // This pass and the writing pass apply the same two tests, so the number on the "indexes" line
  // equals the number of "d" lines. A change to one condition has to be made in both.
  for (int32_t k = 0; k < n; ++k)
    if (const float* d = deltaAt(k); d && IsMoved(d)) ++moved;
  // A group the morph does not touch gets no actor block at all.
  if (moved == 0) return;

  QTV_fprintf(file, "\t\tactor %s:1\n", QTV_PoseActorName(group->GetName().c_str()).c_str());
  QTV_fprintf(file, "\t\t{\n");
  QTV_fprintf(file, "\t\t\tchannels\n");
  QTV_fprintf(file, "\t\t\t{\n");
  QTV_fprintf(file, "\t\ttargetGeom %s\n", channel.c_str());
  QTV_fprintf(file, "\t\t\t{\n");
  QTV_fprintf(file, "\t\t\tname %s\n", morphName.c_str());
  QTV_fprintf(file, "\t\t\thidden 0\n");
  QTV_fprintf(file, "\t\t\tinterpStyleLocked 0\n");
  QTV_fprintf(file, "\t\t\tvalueOpDeltaAdd\n\t\t\t\t\t\t\t%s\n\t\t\t\t\t\t\t%s\n\t\t\t\t\t\t\t%s\n", "Figure", "BODY:1",
              morphName.c_str());
  QTV_fprintf(file, "\t\t\tindexes %d\n", moved);
  QTV_fprintf(file, "\t\t\tdeltaAddDelta 1.000000\n");
  // The size of the whole group, not the number of lines below. For a group listing mesh vertices
  // 7, 3 and 9 of which only 9 moves, the output is "indexes 1", "numDeltas 3" and one line
  // starting with "d 2".
  QTV_fprintf(file, "\t\t\tnumbDeltas %d\n", n);
  QTV_fprintf(file, "\t\t\tdeltas\n");
  QTV_fprintf(file, "\t\t\t\t{\n");
  // Writing pass.
  for (int32_t k = 0; k < n; ++k) {
    const float* d = deltaAt(k);
    if (d && IsMoved(d)) QTV_fprintf(file, "\t\t\t\td %d %.8f %.8f %.8f\n", k, d[0], d[1], d[2]);
  }
  QTV_fprintf(file, "\t\t\t\t}\n");
  QTV_fprintf(file, "\t\t\t}\n");
  QTV_fprintf(file, "\t\t\t}\n");
  QTV_fprintf(file, "\t\t}\n");
}

// ---- Material file ----------------------------------------------------------

// The seven channels of a material as the material file sees them: null
// where the channel is missing, not marked for the export or, in the
// tagged-only mode, without a tagged map.
struct ExportedChannels {
  QTV_MaterialChannel* color = nullptr;
  QTV_MaterialChannel* bump = nullptr;
  QTV_MaterialChannel* transparency = nullptr;
  QTV_MaterialChannel* displacement = nullptr;
  QTV_MaterialChannel* specular = nullptr;
  QTV_MaterialChannel* glossy = nullptr;
  QTV_MaterialChannel* ambient = nullptr;
};

// Serves one file: it borrows the manager and the open FILE, so both must outlive it, and it
// neither opens nor closes the file. The caller prints the enclosing braces before the first and
// after the last material.
class MaterialFileWriter {
 public:
  MaterialFileWriter(QTV_IOManager& io, FILE* file, float diagonal, uint32_t seed)
      : io_(io), file_(file), diagonal_(diagonal), positions_(seed) {}

  void WriteMaterial(QTV_Material* material) {
    // Everything below tests these pointers instead of asking the material again, so a channel
    // that is left out loses its value, map line, surface input and image node together.
    const ExportedChannels c = Channels(material);
    QTV_fprintf(file_, "\tmaterial %s\n", QTV_HostFileText(material->GetName().c_str()).c_str());
    QTV_fprintf(file_, "\t{\n");
    if (c.color) QTV_fprintf(file_, "\t\tKdColor %.4f %.4f %.4f 1\n", c.color->color[0], c.color->color[1], c.color->color[2]);
    if (c.transparency) {
      // Both ends get the same Strength. LoadFigurioMaterialBlock takes the value back from tMax
      // alone, and LoadFigurioShaderTree likewise looks only for Transparency_Max.
      QTV_fprintf(file_, "\t\ttMin %.4f \n", c.transparency->Strength);
      QTV_fprintf(file_, "\t\ttMax %.4f \n", c.transparency->Strength);
    }
    if (c.bump) QTV_fprintf(file_, "\t\tbumpStrength %.4f \n", c.bump->Strength);
    // Only colour, bump and transparency have plain map lines; the maps of the other four channels
    // appear in the shader tree alone.
    WriteMapLine("textureMap", c.color);
    WriteMapLine("bumpMap", c.bump);
    WriteMapLine("transparencyMap", c.transparency);

    QTV_fprintf(file_, "\t\tshaderTree\n");
    QTV_fprintf(file_, "\t\t{\n");
    QTV_fprintf(file_, "\t\t\tnode \"figurio\" \"FigurioSurface\"\n");
    QTV_fprintf(file_, "\t\t\t{\n");
    if (c.bump) {
      WriteShaderNodeInput(file_, "Gradient_Bump", 0.15f, -1.0f, 1.0f, "QTV_Bump_Image_Map", "");
      Input("Bump", c.bump, c.bump->Strength, -10.0f, 10.0f, "QTV_Bump_Image_Map");
    }
    // A colour fills all three values of its input with its components, whereas a strength goes
    // into the first value and the other two are constants.
    if (c.color) Input("Diffuse_Color", c.color, c.color->color[0], c.color->color[1], c.color->color[2], "QTV_Color_Image_Map");
    if (c.transparency) {
      Input("Transparency_Max", c.transparency, c.transparency->Strength, 0.0f, 1.0f, "QTV_Trans_Image_Map");
      Input("Transparency_Min", c.transparency, c.transparency->Strength, 0.0f, 1.0f, "QTV_Trans_Image_Map");
    }
    if (c.specular)
      Input("Highlight_Color", c.specular, c.specular->color[0], c.specular->color[1], c.specular->color[2],
            "QTV_Specular_Image_Map");
    if (c.glossy) Input("Roughness", c.glossy, c.glossy->Strength, 0.0f, 1.0f, "QTV_Roughness_Image_Map");
    if (c.ambient)
      Input("Ambient_Color", c.ambient, c.ambient->color[0], c.ambient->color[1], c.ambient->color[2],
            "QTV_Ambient_Image_Map");
    if (c.displacement) {
      // Single precision, in this order: the host's displacement is in its own units.
      float value = c.displacement->Strength * 103.2f;
      // Scaling by the mesh's diagonal makes the written number grow with the object. A Strength
      // of 0.02 on a mesh with diagonal 1.5 gives 2.064 and then about 3.096.
      value *= diagonal_;
      Input("Displacement", c.displacement, value, 0.0f, 1.0f, "QTV_Displacement_Image_Map");
    }
    QTV_fprintf(file_, "\t\t\t}\n");
    // The surface node is closed by now, so the image nodes become its siblings inside shaderTree.
    // Inputs refer to them by name, so each name here must match the one passed to Input for the
    // same channel.
    ImageNode("QTV_Color_Image_Map", c.color);
    ImageNode("QTV_Bump_Image_Map", c.bump);
    ImageNode("QTV_Trans_Image_Map", c.transparency);
    ImageNode("QTV_Displacement_Image_Map", c.displacement);
    ImageNode("QTV_Specular_Image_Map", c.specular);
    ImageNode("QTV_Roughness_Image_Map", c.glossy);
    ImageNode("QTV_Ambient_Image_Map", c.ambient);
    QTV_fprintf(file_, "\t\t}\n");
    QTV_fprintf(file_, "\t}\n");
  }

 private:
  ExportedChannels Channels(QTV_Material* material) {
    ExportedChannels c;
    c.color = Exported(material->Color);
    c.bump = Exported(material->Bump);
    c.transparency = Exported(material->Transparency);
    c.displacement = Exported(material->Displacement);
    c.specular = Exported(material->Specular);
    c.glossy = Exported(material->Glossy);
    c.ambient = Exported(material->Ambient);
    return c;
  }
  QTV_MaterialChannel* Exported(QTV_MaterialChannel* channel) {
    channel = io_.GetChannelIfExported(channel);
    if (!channel) return nullptr;
    // Outside the tagged-only mode a channel takes part with or without a map.
    if (!io_.GetCustomPropertyBool("export/VK/exportTaggedMapsOnly")) return channel;
    return io_.IsMapIncludedInExport(channel->GetBinding()) ? channel : nullptr;
  }
  // The map's file name as the host's content names it, on one line.
  static std::string MapReference(QTV_MaterialChannel* channel) {
    std::string map = channel->GetMapFileName();
    // An empty name is handed back before any rewriting, and WriteMapLine turns it into NO_MAP.
    if (map.empty()) return map;
    MakeFileNameRuntimeRelative(map, ':');
    map = OneLineText(map.c_str());
    // WriteMapLine puts the name between double quotes, so a quote inside it would end the name
    // early.
    for (char& c : map)
      if (c == '"') c = ' ';
    return map;
  }
  void WriteMapLine(const char* key, QTV_MaterialChannel* channel) {
    // A channel that is left out writes nothing, while an exported channel without a map still
    // writes its key with NO_MAP. The line of two zeros follows in both of those written forms.
    if (!channel) return;
    const std::string map = MapReference(channel);
    if (map.empty())
      QTV_fprintf(file_, "\t\t%s NO_MAP\n", key);
    else
      QTV_fprintf(file_, "\t\t%s \"%s\"\n", key, map.c_str());
    QTV_fprintf(file_, " \t\t\t\t0 0 \n");
  }
  // The map's file name is passed only so that WriteShaderNodeInput can choose between a link to
  // the image node and NO_NODE; the path itself is printed by the image node.
  void Input(const char* name, QTV_MaterialChannel* channel, float a, float b, float c, const char* node) {
    WriteShaderNodeInput(file_, name, a, b, c, node, channel->GetMapFileName().c_str());
  }
  void ImageNode(const char* name, QTV_MaterialChannel* channel) {
    // Returning before the draws means that a channel without a map takes no numbers from the
    // generator; a channel that goes on takes two.
    if (!channel || channel->GetMapFileName().empty()) return;
    // Where the host's shader window shows the node: only the look of it.
    const int32_t x = 200 + static_cast<int32_t>(positions_() % 400u);
    const int32_t y = static_cast<int32_t>(positions_() % 400u);
    io_.WriteShaderImageMapNodeAt(file_, name, channel, x, y);
  }

  QTV_IOManager& io_;
  FILE* file_;
  float diagonal_;
  // Keeps its state from one material to the next, so the same seed with the same materials and
  // maps repeats the same positions.
  std::mt19937 positions_;
};

uint32_t FreshSeed() {
  std::random_device device;
  const uint32_t seed = device() ^ static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Zero is turned into 1 because a MaterialNodeSeed of zero means that no seed was set; the
  // result is thus never that special value.
  return seed ? seed : 1u;
}

}  // namespace

std::string QTV_HostFileText(const char* text) { return OneLineText(text); }

std::string QTV_PoseActorName(const char* groupName) {
  std::string name = QTV_HostFileText(groupName);
  const size_t colon = name.find(':');
  // WritePoseActor appends its own ":1", so a suffix in the group name has to go first: "Head:3"
  // becomes "Head" and is written as "Head:1". A name that starts with a colon gives an empty
  // text.
  if (colon != std::string::npos) name.resize(colon);
  return name;
}

bool QTV_CopyIconBeside(const std::string& path) {
  // The two texts are joined without a separator, so the data folder has to end with one.
  const std::string icon = std::string(QTV_OS::GetDataFolder().c_str()) + kIconName;
  std::string picture = path;
  const size_t dot = picture.rfind('.');
  // A dot followed by a separator belongs to a folder: "a.b/pose" becomes "a.b/pose.png", while
  // "a.b/pose.pz2" loses its extension first.
  if (dot != std::string::npos && picture.find_first_of("/\\", dot) == std::string::npos) picture.resize(dot);
  picture += ".png";
  // CopyFile takes the destination first and the source second.
  return QTV_OS::FileExists(icon.c_str()) && QTV_OS::CopyFile(picture.c_str(), icon.c_str());
}

bool QTV_IOManager::ExportMorphInjectionPose(const char* path, const char* channel, int32_t) {
  QTV_TRACE("QTV_IOManager::ExportMorphInjectionPose", 1);
  QTV_WaitCursor wait;
  const std::string channelName = QTV_HostFileText(channel);
  QTV_Engine* engine = QTV_Engine::GetInstance();
  QTV_Mesh* mesh = CurrentMesh();
  // This check and the one for the morph come before the writer is created, so a refused export
  // does not touch the target. The engine may be missing, in which case the user is not asked and
  // the call just fails.
  if (!mesh) {
    if (engine) engine->AskForObject(true);
    return false;
  }
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  QTV_Morph* morph = morphs.GetCurrentMorph();
  if (!morph) {
    if (engine) engine->AskForCurrentMorph(true);
    return false;
  }
  const std::string target = path ? path : "";
  const std::string morphName = QTV_HostFileText(morph->GetName().c_str());

  QTV_SafeFileWriter writer(target.c_str());
  FILE* file = writer.File();
  bool written = file != nullptr;
  if (written) {
    // Begin and End must stay paired, so nothing between them may return early. The delta pointer
    // is fetched after Begin and last used before End.
    morphs.BeginUsingMorph(morph);
    const float* deltas = morph->GetPointerToExpandedArray();
    // Without an expanded array the count is 0, which makes deltaAt refuse every index; the null
    // pointer is never offset, and the file then holds the dial without any actor targets.
    const int32_t vertexCount = deltas ? morph->GetVertexCount() : 0;
    WritePoseHeader(file, channelName, morphName);
    QTV_Group2List& groups = mesh->GetGroupContainer().GetGroupList();
    for (int32_t i = 0; i < groups.GetCount(); ++i)
      if (QTV_Group2* group = groups.GetItem(i))
        WritePoseActor(file, group, deltas, vertexCount, channelName, morphName);
    QTV_fprintf(file, "}\n");
    morphs.EndUsingMorph(morph);
    written = writer.Commit();
  }
  // Reached both when the file could not be opened and when Commit failed. The text table's entry
  // serves as the format string, so it must take exactly one %s, the path; the longer form adds a
  // second one for the reason.
  if (!written) {
    // The system's reason when there is one: a full disk, a missing folder.
    if (writer.Error().empty())
      QTV_OS::PrintWarning(Text(kCannotOpenText), target.c_str());
    else
      QTV_OS::PrintWarning((std::string(Text(kCannotOpenText)) + ": %s").c_str(), target.c_str(), writer.Error().c_str());
    return false;
  }
  // The result is ignored: a missing icon does not turn a written pose into a failure.
  QTV_CopyIconBeside(target);
  return true;
}

bool QTV_IOManager::WriteFigurioMaterialCollection(const char* path, int32_t kind) {
  QTV_TRACE("QTV_IOManager::WriteFigurioMaterialCollection", 1);
  QTV_WaitCursor wait;
  QTV_Mesh* mesh = CurrentMesh();
  if (!mesh) return false;
  const std::string target = path ? path : "";

  QTV_SafeFileWriter writer(target.c_str());
  FILE* file = writer.File();
  bool written = file != nullptr;
  if (written) {
    QTV_fprintf(file, "{\n");
    QTV_fprintf(file, "version\n");
    QTV_fprintf(file, "\t{\n");
    QTV_fprintf(file, "\tnumber 9\n");
    QTV_fprintf(file, "\t}\n");
    // Kind 15 gives "mtlCollection" and every other kind "figure"; the package export passes 14
    // and so gets "figure". LoadFigurioMaterialCollection accepts either block.
    QTV_fprintf(file, kind == kMaterialCollectionKind ? "mtlCollection\n" : "figure\n");
    QTV_fprintf(file, "\t{\n");
    // The node positions come from the writer's own generator: the
    // program-wide one is left to its other users.
    MaterialFileWriter materials(*this, file, mesh->GetBounds().diagonal,
                                 MaterialNodeSeed ? MaterialNodeSeed : FreshSeed());
    QTV_MaterialList& list = mesh->GetMaterialContainer().GetMaterialList();
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      QTV_Material* material = list.GetItem(i);
      // Only materials marked for export are written. With none marked, the file still gets its
      // version and an empty block, and counts as a success if it commits.
      if (material && material->GetCustomPropertyBool("export/Mat/doExport")) materials.WriteMaterial(material);
    }
    QTV_fprintf(file, "\t}\n");
    QTV_fprintf(file, "}\n");
    written = writer.Commit();
  }
  if (!written) {
    qtv_export::WarnCannotCreate(target, writer.Error());
    return false;
  }
  QTV_OS::PrintMessage(Text(kExportedMatText), target.c_str());
  QTV_CopyIconBeside(target);
  return true;
}
