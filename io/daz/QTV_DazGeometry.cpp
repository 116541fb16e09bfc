// DSF geometry and UV sets: the lists of a "geometry_library" entry into a
// new mesh, a "uv_set_library" entry onto a mesh. The arrays are read from
// the file at the position of their "values" lines, one element a line.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "daz/QTV_DazImporters.h"
#include "daz/QTV_DazLineSource.h"
#include "daz/QTV_DazNumbers.h"
#include "daz/QTV_DazText.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"

namespace {

// The fewest bytes an element line of each array can take, its line end
// included ("x 0,0,0" and a line feed for a vertex): a count that could not
// fit in the rest of the file is refused before anything is allocated.
constexpr int kShortestVertexLine = 8;
constexpr int kShortestPolygonLine = 12;
constexpr int kShortestUVLine = 6;
constexpr int kShortestNameLine = 2;

const QTV_CR2TreeNode* Child(const QTV_CR2TreeNode* node, const char* name) {
  return node ? QTV_CR2TreeNode::FindChild(node, name, nullptr, 0) : nullptr;
}

}  // namespace

bool DsfFileImporter::SeekToValues(const QTV_CR2TreeNode* values) {
  if (!values || !GetFile() || !GetLineReader() || SeekTo(values->GetOffset()) != 0) return false;
  GetLineReader()->ReadLine();
  return true;
}

bool DsfFileImporter::NextName() {
  TextFileReadLineBuffer* reader = GetLineReader();
  while (GetFile() && !feof(GetFile())) {
    reader->ReadLine();
    if (*reader->GetName().c_str()) return true;
  }
  return false;
}

namespace {

// The array lines of a "values" node: a source positioned after the node's
// own line, or none (not ok) when the file cannot be read there.
bool OpenValues(DSFFileReadLineBuffer* reader, QTV_LineSource& source, const QTV_CR2TreeNode* values) {
  DazElement line;
  return reader && values && source.Seek(values->GetOffset()) && reader->Take(source, line);
}

}  // namespace

// ---------------------------------------------------------------------------
// Geometry

bool DsfFileImporter::LoadGeometry(const char* path, const char* geometryId, QTV_Object* object) {
  QTV_TRACE("DAZFileImporter::LoadGeometry", 1);
  defaultUVSet_.clear();
  if (!ImportTree(path)) return false;
  const std::string file = path ? path : "";
  const std::string id = geometryId ? geometryId : "";
  const QTV_CR2TreeNode* library = Child(GetRoot(), "geometry_library");
  if (!library) return ReportError(kDazText.noGeometryLibrary, file.c_str());
  const QTV_CR2TreeNode* idNode = QTV_CR2TreeNode::FindInSubtree(library, "id", id.c_str(), 0);
  if (!idNode || !idNode->Parent()) return ReportError(kDazText.noGeometryNode, id.c_str(), file.c_str());
  const QTV_CR2TreeNode* entry = idNode->Parent();
  const QTV_CR2TreeNode* vertices = Child(entry, "vertices");
  const QTV_CR2TreeNode* polygonGroups = Child(entry, "polygon_groups");
  const QTV_CR2TreeNode* materialGroups = Child(entry, "polygon_material_groups");
  const QTV_CR2TreeNode* polylist = Child(entry, "polylist");
  const QTV_CR2TreeNode* defaultUVSet = Child(entry, "default_uv_set");
  if (!vertices || !polylist) return ReportError(kDazText.noVerticesOrPolygons, file.c_str(), id.c_str());

  // Both arrays and their counts are checked before the mesh takes a size.
  const QTV_CR2TreeNode* vertexValues = Child(vertices, "values");
  const QTV_CR2TreeNode* polygonValues = Child(polylist, "values");
  if (!vertexValues || !polygonValues) return ReportError(kDazText.missingValues, file.c_str(), id.c_str());
  int32_t vertexCount = 0, polygonCount = 0;
  if (!ReadCheckedCount(vertices, "vertices", vertexValues->GetOffset(), kShortestVertexLine, vertexCount) ||
      !ReadCheckedCount(polylist, "polylist", polygonValues->GetOffset(), kShortestPolygonLine, polygonCount))
    return false;
  if (!object) return false;

  if (defaultUVSet) {
    std::string text = defaultUVSet->GetValue();
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    DecodePercentEscapes(buffer.data());
    defaultUVSet_ = buffer.data();
  }
  auto* mesh = new QTV_Mesh(object);
  object->SetMesh(mesh);
  mesh->SetCounts(vertexCount, 0, polygonCount);
  if (!LoadPolygonMaterialGroups(mesh, materialGroups) || !LoadPolygonGroups(mesh, polygonGroups) ||
      !LoadVertices(mesh, vertices) || !LoadPolygons(mesh, polylist))
    return false;
  EnsureDefaultGroupAndMaterial(mesh);
  return true;
}

bool DsfFileImporter::LoadPolygonMaterialGroups(QTV_Mesh* mesh, const QTV_CR2TreeNode* node) {
  if (!node) return true;
  const QTV_CR2TreeNode* values = Child(node, "values");
  if (!values) return ReportError("%s", kDazText.noMaterialValues);
  int32_t count = 0;
  if (!ReadCheckedCount(node, "polygon_material_groups", values->GetOffset(), kShortestNameLine, count)) return false;
  if (!SeekToValues(values)) return ReportError("%s", kDazText.noMaterialValues);
  int32_t taken = 0;
  while (taken < count && NextName()) {
    auto* material = new QTV_Material();
    material->SetName("%s", GetLineReader()->GetName().c_str());
    mesh->GetMaterialContainer().AppendMaterial(material);
    ++taken;
  }
  if (taken != count) return ReportError(kDazText.wrongMaterialCount, taken, count);
  return true;
}

bool DsfFileImporter::LoadPolygonGroups(QTV_Mesh* mesh, const QTV_CR2TreeNode* node) {
  if (!node) return true;
  const QTV_CR2TreeNode* values = Child(node, "values");
  const QTV_CR2TreeNode* entry = node->Parent();
  const char* id = entry ? entry->GetName() : "";
  if (!values) return ReportError(kDazText.missingValues, GetFileName().c_str(), id);
  int32_t count = 0;
  if (!ReadCheckedCount(node, "polygon_groups", values->GetOffset(), kShortestNameLine, count)) return false;
  if (!SeekToValues(values)) return ReportError(kDazText.missingValues, GetFileName().c_str(), id);
  int32_t taken = 0;
  while (taken < count && NextName()) {
    auto* group = new QTV_Group2();
    group->SetName("%s", GetLineReader()->GetName().c_str());
    mesh->GetGroupContainer().GetGroupList().AddMember(group);
    ++taken;
  }
  if (taken != count) return ReportError(kDazText.wrongGroupCount, taken, count);
  return true;
}

bool DsfFileImporter::LoadVertices(QTV_Mesh* mesh, const QTV_CR2TreeNode* node) {
  if (!node) return false;
  const QTV_CR2TreeNode* values = Child(node, "values");
  const QTV_CR2TreeNode* entry = node->Parent();
  QTV_LineSource source(GetFile(), 0);
  if (!OpenValues(DazReader(), source, values))
    return ReportError(kDazText.missingValues, GetFileName().c_str(), entry ? entry->GetName() : "");
  const int32_t count = mesh->GetVertexCount();
  float* positions = mesh->GetBasePositions().GetData();
  DSFFileReadLineBuffer* reader = DazReader();
  DazElement line;
  int32_t taken = 0;
  while (taken < count && reader->TakeValue(source, line)) {
    float xyz[3];
    if (qtv_daz::ParseNumbers(line.begin, line.end, xyz, 3) != 3) return ReportError("%s", kDazText.invalidVertex);
    std::memcpy(positions + 3 * static_cast<int64_t>(taken), xyz, sizeof(xyz));
    ++taken;
  }
  if (taken != count) return ReportError(kDazText.wrongVertexCount, taken, count);
  return true;
}

bool DsfFileImporter::LoadPolygons(QTV_Mesh* mesh, const QTV_CR2TreeNode* node) {
  if (!node) return ReportError("%s", kDazText.noPolygons);
  const QTV_CR2TreeNode* values = Child(node, "values");
  const QTV_CR2TreeNode* entry = node->Parent();
  QTV_LineSource source(GetFile(), 0);
  if (!OpenValues(DazReader(), source, values))
    return ReportError(kDazText.missingValues, GetFileName().c_str(), entry ? entry->GetName() : "");
  // The polygon records keep 16-bit indices: entries past them are not addressable.
  constexpr int32_t kIndexLimit = 0x8000;
  const int32_t groupCount = std::min(mesh->GetGroupContainer().GetGroupCount(), kIndexLimit);
  const int32_t materialCount = std::min(mesh->GetMaterialContainer().GetMaterialListCount(), kIndexLimit);
  const int32_t vertexCount = mesh->GetVertexCount();
  const int32_t count = mesh->GetPolygonCount();
  DSFFileReadLineBuffer* reader = DazReader();
  DazElement line;
  int32_t taken = 0;
  while (taken < count && reader->TakeValue(source, line)) {
    int numbers[6];
    const int n = qtv_daz::ParseNumbers(line.begin, line.end, numbers, 6);
    if (n < 5) return ReportError("%s", kDazText.badPolygon);
    const int corners = n - 2;
    for (int j = 0; j < corners; ++j)
      if (numbers[j + 2] < 0 || numbers[j + 2] >= vertexCount) return ReportError("%s", kDazText.polygonVertexOutOfRange);
    const int32_t group = numbers[0] >= 0 && numbers[0] < groupCount ? numbers[0] : 0;
    const int32_t material = numbers[1] >= 0 && numbers[1] < materialCount ? numbers[1] : 0;
    mesh->SetPolygonCornerCount(taken, corners);
    mesh->SetPolygonMaterial(taken, material);
    mesh->SetPolygonGroup(taken, group);
    QTV_Polygon* polygon = mesh->GetPolygon(taken);
    for (int j = 0; j < corners && polygon->corners; ++j) {
      polygon->corners[j].vertex = numbers[j + 2];
      polygon->corners[j].normal = numbers[j + 2];
      polygon->corners[j].textureVertex = -1;
    }
    ++taken;
  }
  if (taken != count) return ReportError(kDazText.wrongPolygonCount, taken, count);
  return true;
}

// ---------------------------------------------------------------------------
// UV sets

bool DsfFileImporter::LoadUVSet(QTV_Mesh* mesh, const char* path, const char* uvSetId) {
  QTV_TRACE("DAZFileImporter::LoadUVSet", 1);
  if (!mesh || !ImportTree(path)) return false;
  const std::string file = path ? path : "";
  const std::string id = uvSetId ? uvSetId : "";
  const QTV_CR2TreeNode* library = Child(GetRoot(), "uv_set_library");
  if (!library) return ReportError(kDazText.noUVSetLibrary, file.c_str(), id.c_str());
  const QTV_CR2TreeNode* entry = QTV_CR2TreeNode::FindChild(library, id.c_str(), nullptr, 0);
  if (!entry) return ReportError(kDazText.noUVSetEntry, file.c_str(), id.c_str());
  const QTV_CR2TreeNode* uvs = Child(entry, "uvs");
  if (!uvs) return ReportError(kDazText.noUVs, file.c_str(), id.c_str());
  const QTV_CR2TreeNode* values = Child(uvs, "values");
  if (!values) return ReportError(kDazText.noUVValues, file.c_str(), id.c_str());
  int32_t uvCount = 0;
  if (!ReadCheckedCount(uvs, "uvs", values->GetOffset(), kShortestUVLine, uvCount)) return false;
  DSFFileReadLineBuffer* reader = DazReader();
  QTV_LineSource source(GetFile(), 0);
  if (!OpenValues(reader, source, values)) return ReportError(kDazText.noUVValues, file.c_str(), id.c_str());
  mesh->SetTextureVertexCount(uvCount);
  const int32_t vertexCount = mesh->GetVertexCount();
  const int32_t polygonCount = mesh->GetPolygonCount();

  float* texture = mesh->GetTextureVertices().GetData();
  DazElement line;
  int32_t taken = 0;
  while (taken < uvCount && reader->TakeValue(source, line)) {
    float uv[2];
    if (qtv_daz::ParseNumbers(line.begin, line.end, uv, 2) != 2)
      return ReportError(kDazText.invalidUV, file.c_str(), id.c_str());
    texture[2 * static_cast<int64_t>(taken)] = uv[0];
    texture[2 * static_cast<int64_t>(taken) + 1] = uv[1];
    ++taken;
  }
  if (taken != uvCount) return ReportError(kDazText.uvCountOutOfSync, file.c_str(), id.c_str(), taken, uvCount);

  // Default mapping: each corner the texture vertex of its own vertex, where
  // the set has one.
  for (int32_t p = 0; p < polygonCount; ++p)
    for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
      const int32_t v = mesh->GetPolygonCornerVertex(p, c);
      mesh->SetPolygonCornerTextureVertex(p, c, v >= 0 && v < uvCount ? v : -1);
    }

  const QTV_CR2TreeNode* overrides = Child(entry, "polygon_vertex_indices");
  if (!overrides) return ReportError(kDazText.noCornerOverrides, file.c_str(), id.c_str());
  if (!source.Seek(overrides->GetOffset()) || !reader->Take(source, line)) return true;
  while (reader->Take(source, line)) {
    if (line.blank && source.AtEnd()) return true;
    if (line.closes && !line.opens) return true;
    int pvt[3];
    if (qtv_daz::ParseNumbers(line.begin, line.end, pvt, 3) != 3)
      return ReportError(kDazText.invalidCornerOverride, file.c_str(), id.c_str());
    if (pvt[0] < 0 || pvt[0] >= polygonCount)
      return ReportError(kDazText.overridePolygonOutOfRange, file.c_str(), id.c_str());
    if (pvt[1] < 0 || pvt[1] >= vertexCount)
      return ReportError(kDazText.overrideVertexOutOfRange, file.c_str(), id.c_str());
    if (pvt[2] < 0 || pvt[2] >= uvCount) return ReportError(kDazText.overrideUVOutOfRange, file.c_str(), id.c_str());
    for (int32_t c = 0; c < mesh->GetPolygonCornerCount(pvt[0]); ++c)
      if (mesh->GetPolygonCornerVertex(pvt[0], c) == pvt[1]) mesh->SetPolygonCornerTextureVertex(pvt[0], c, pvt[2]);
  }
  return true;
}
