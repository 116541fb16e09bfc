// DSF geometry and UV sets: the lists of a "geometry_library" entry into a
// new mesh, a "uv_set_library" entry onto a mesh. The arrays are read from
// the document's text at the positions of their "values" nodes.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "daz/QTV_DazImporters.h"
#include "daz/QTV_DazJson.h"
#include "daz/QTV_DazText.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"

namespace {

// The fewest bytes an element of each array can take in the document, its
// comma included ("[0,0,0]," for a vertex): a count that could not fit in
// the rest of the text is refused before anything is allocated.
constexpr int kShortestVertexElement = 8;
// The shortest polygon has a group, a material and three corners: "[0,0,0,1,2]," is 12 bytes.
constexpr int kShortestPolygonElement = 12;
// A texture vertex is at least "[0,0],", 6 bytes.
constexpr int kShortestUVElement = 6;
// LoadNames also takes a lone number as a name, so the shortest element is "0,", 2 bytes rather
// than the 3 of an empty string.
constexpr int kShortestNameElement = 2;

// A null node gives null, so lookups can be chained and one test at the end covers a missing
// parent too.
const QTV_CR2TreeNode* Child(const QTV_CR2TreeNode* node, const char* name) {
  return node ? QTV_CR2TreeNode::FindChild(node, name, nullptr, 0) : nullptr;
}

// The first `n` numbers of an element as T; false when it holds fewer or
// one is no such number.
template <class T>
bool ElementNumbers(const QTV_DazArrayReader::Element& element, T* out, int n) {
  // Numbers past the first `n` are ignored, so a longer element still passes.
  if (element.kind != QTV_DazArrayReader::Element::kNumbers || element.count < n) return false;
  // On failure `out` may be partly filled; the callers read into a local array and drop it.
  for (int i = 0; i < n; ++i)
    if (!QTV_DazNumber(element.items[i], out[i])) return false;
  return true;
}

// The entry of a library whose own "id" begins with `id` (without case);
// else, as files of other shapes have it, the entry holding the first such
// "id" anywhere below the library.
const QTV_CR2TreeNode* FindLibraryEntry(const QTV_CR2TreeNode* library, const std::string& id) {
  // The first match among the siblings wins: for the id "hip", an entry "HipLeft" listed before
  // "hip" is the one taken.
  for (const QTV_CR2TreeNode* entry = library->FirstChild(); entry; entry = entry->NextSibling())
    if (const QTV_CR2TreeNode* own = Child(entry, "id"); own && StrNCmpNoCase(own->GetValue(), id.c_str(), id.size()) == 0)
      return entry;
  // The search yields the "id" node itself; the entry is the node that holds it.
  const QTV_CR2TreeNode* idNode = QTV_CR2TreeNode::FindInSubtree(library, "id", id.c_str(), 0);
  return idNode ? idNode->Parent() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Geometry

bool DsfFileImporter::LoadGeometry(const char* path, const char* geometryId, QTV_Object* object) {
  QTV_TRACE("DAZFileImporter::LoadGeometry", 1);
  // Cleared before anything can fail, so a failed load never shows the UV set of an earlier file.
  defaultUVSet_.clear();
  if (!ImportTree(path)) return false;
  const std::string file = path ? path : "";
  const std::string id = geometryId ? geometryId : "";
  const QTV_CR2TreeNode* library = Child(GetRoot(), "geometry_library");
  if (!library) return ReportError(kDazText.noGeometryLibrary, file.c_str());
  const QTV_CR2TreeNode* entry = FindLibraryEntry(library, id);
  if (!entry) return ReportError(kDazText.noGeometryNode, id.c_str(), file.c_str());
  const QTV_CR2TreeNode* vertices = Child(entry, "vertices");
  const QTV_CR2TreeNode* polygonGroups = Child(entry, "polygon_groups");
  const QTV_CR2TreeNode* materialGroups = Child(entry, "polygon_material_groups");
  const QTV_CR2TreeNode* polylist = Child(entry, "polylist");
  const QTV_CR2TreeNode* defaultUVSet = Child(entry, "default_uv_set");
  // Only these two are required. Without group or material lists LoadNames succeeds and the
  // defaults are added at the end.
  if (!vertices || !polylist) return ReportError(kDazText.noVerticesOrPolygons, file.c_str(), id.c_str());

  // Both arrays and their counts are checked before the mesh takes a size.
  const QTV_CR2TreeNode* vertexValues = Child(vertices, "values");
  const QTV_CR2TreeNode* polygonValues = Child(polylist, "values");
  if (!vertexValues || !polygonValues) return ReportError(kDazText.missingValues, file.c_str(), id.c_str());
  int32_t vertexCount = 0, polygonCount = 0;
  // The offset of each "values" array bounds its count: 1000 vertices need at least 8000 bytes of
  // text after it, 1000 polygons 12000.
  if (!ReadCheckedCount(vertices, "vertices", vertexValues->GetOffset(), kShortestVertexElement, vertexCount) ||
      !ReadCheckedCount(polylist, "polylist", polygonValues->GetOffset(), kShortestPolygonElement, polygonCount))
    return false;
  // Tested after the document, so the errors of a bad file are reported even when there is no
  // object to load onto.
  if (!object) return false;

  if (defaultUVSet) {
    // The escapes are decoded in place in a null-terminated buffer, so the text is copied into one
    // first; "Base%20UVs" becomes "Base UVs".
    std::string text = defaultUVSet->GetValue();
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    DecodePercentEscapes(buffer.data());
    defaultUVSet_ = buffer.data();
  }
  // The mesh is attached before it is filled: when a loader below fails, the object is left
  // holding a partly loaded mesh.
  auto* mesh = new QTV_Mesh(object);
  object->SetMesh(mesh);
  // The sizes must be set before the loaders run: LoadVertices and LoadPolygons take the number of
  // elements to expect from the mesh, not from their nodes.
  mesh->SetCounts(vertexCount, 0, polygonCount);
  // Materials and groups come before the polygons, because LoadPolygons checks each polygon's
  // indices against the lengths of those two lists.
  if (!LoadPolygonMaterialGroups(mesh, materialGroups) || !LoadPolygonGroups(mesh, polygonGroups) ||
      !LoadVertices(mesh, vertices) || !LoadPolygons(mesh, polylist))
    return false;
  // Must follow the polygons: with an empty list LoadPolygons gave each of them index 0, which is
  // where the default entry then stands.
  EnsureDefaultGroupAndMaterial(mesh);
  return true;
}

bool DsfFileImporter::LoadPolygonMaterialGroups(QTV_Mesh* mesh, const QTV_CR2TreeNode* node) {
  return LoadNames(node, "polygon_material_groups", false, mesh);
}

bool DsfFileImporter::LoadPolygonGroups(QTV_Mesh* mesh, const QTV_CR2TreeNode* node) {
  return LoadNames(node, "polygon_groups", true, mesh);
}

bool DsfFileImporter::LoadNames(const QTV_CR2TreeNode* node, const char* key, bool groups, QTV_Mesh* mesh) {
  // A missing list is no error; only one that is present but incomplete fails.
  if (!node) return true;
  const QTV_CR2TreeNode* values = Child(node, "values");
  const QTV_CR2TreeNode* entry = node->Parent();
  const char* id = entry ? entry->GetName() : "";
  const auto missing = [&] {
    return groups ? ReportError(kDazText.missingValues, GetFileName().c_str(), id)
                  : ReportError("%s", kDazText.noMaterialValues);
  };
  if (!values) return missing();
  int32_t count = 0;
  if (!ReadCheckedCount(node, key, values->GetOffset(), kShortestNameElement, count)) return false;
  // The array has no child nodes in the tree; its node only gives the position in the text where
  // reading starts.
  QTV_DazArrayReader names(GetText(), values->GetOffset());
  if (!names.Ok()) return missing();
  QTV_DazArrayReader::Element element;
  int32_t taken = 0;
  // Each name a string (or a lone number, as written); anything else ends the list.
  const auto isName = [&] {
    // `element` is captured by reference, so this judges the one that Next has just filled and
    // must be called after it.
    return element.kind == QTV_DazArrayReader::Element::kString ||
           (element.kind == QTV_DazArrayReader::Element::kNumbers && !element.text.empty());
  };
  // The count is tested before Next, so names beyond the declared count are not read and do not
  // fail the load.
  while (taken < count && names.Next(element) && isName()) {
    if (groups) {
      auto* group = new QTV_Group2();
      // The name goes through "%s" because SetName takes a format: a '%' in a name from the
      // document must stay plain text.
      group->SetName("%s", element.text.c_str());
      mesh->GetGroupContainer().GetGroupList().AddMember(group);
    } else {
      auto* material = new QTV_Material();
      material->SetName("%s", element.text.c_str());
      mesh->GetMaterialContainer().AppendMaterial(material);
    }
    ++taken;
  }
  // A count of 5 with three names ends with 3 taken and fails; the three stay in the mesh's list.
  if (taken != count)
    return ReportError(groups ? kDazText.wrongGroupCount : kDazText.wrongMaterialCount, taken, count);
  return true;
}

bool DsfFileImporter::LoadVertices(QTV_Mesh* mesh, const QTV_CR2TreeNode* node) {
  if (!node) return false;
  const QTV_CR2TreeNode* values = Child(node, "values");
  const QTV_CR2TreeNode* entry = node->Parent();
  // Position -1 stands for a missing "values" node, which the test below reports together with an
  // unreadable array.
  QTV_DazArrayReader rows(GetText(), values ? values->GetOffset() : -1);
  if (!values || !rows.Ok())
    return ReportError(kDazText.missingValues, GetFileName().c_str(), entry ? entry->GetName() : "");
  const int32_t count = mesh->GetVertexCount();
  // Positions lie flat, three floats to a vertex: vertex 2 fills floats 6 to 8.
  float* positions = mesh->GetBasePositions().GetData();
  QTV_DazArrayReader::Element element;
  int32_t taken = 0;
  while (taken < count && rows.Next(element)) {
    float xyz[3];
    // Read into a local first, so a bad element leaves the mesh's position untouched.
    if (!ElementNumbers(element, xyz, 3)) return ReportError("%s", kDazText.invalidVertex);
    // The index is widened before the multiplication, since three times a large 32-bit vertex
    // number can overflow.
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
  QTV_DazArrayReader rows(GetText(), values ? values->GetOffset() : -1);
  if (!values || !rows.Ok())
    return ReportError(kDazText.missingValues, GetFileName().c_str(), entry ? entry->GetName() : "");
  // The polygon records keep 16-bit indices: entries past them are not addressable.
  constexpr int32_t kIndexLimit = 0x8000;
  // With 40000 groups the limit is 32768: index 32767 is kept, while 32768 falls back to group 0
  // below.
  const int32_t groupCount = std::min(mesh->GetGroupContainer().GetGroupCount(), kIndexLimit);
  const int32_t materialCount = std::min(mesh->GetMaterialContainer().GetMaterialListCount(), kIndexLimit);
  const int32_t vertexCount = mesh->GetVertexCount();
  const int32_t count = mesh->GetPolygonCount();
  QTV_DazArrayReader::Element element;
  int32_t taken = 0;
  while (taken < count && rows.Next(element)) {
    // The group, the material and three or four corners (more are not read).
    int numbers[6];
    // Five numbers make a triangle, six a quad; an element of eight is cut to its first four
    // corners.
    const int n = std::min(element.count, 6);
    if (n < 5 || !ElementNumbers(element, numbers, n)) return ReportError("%s", kDazText.badPolygon);
    const int corners = n - 2;
    // A bad vertex index fails the load before this polygon is written, whereas a bad group or
    // material index merely becomes 0.
    for (int j = 0; j < corners; ++j)
      if (numbers[j + 2] < 0 || numbers[j + 2] >= vertexCount) return ReportError("%s", kDazText.polygonVertexOutOfRange);
    const int32_t group = numbers[0] >= 0 && numbers[0] < groupCount ? numbers[0] : 0;
    const int32_t material = numbers[1] >= 0 && numbers[1] < materialCount ? numbers[1] : 0;
    // The corner count is set before the corner array is fetched and filled.
    mesh->SetPolygonCornerCount(taken, corners);
    mesh->SetPolygonMaterial(taken, material);
    mesh->SetPolygonGroup(taken, group);
    QTV_Polygon* polygon = mesh->GetPolygon(taken);
    for (int j = 0; j < corners && polygon->corners; ++j) {
      polygon->corners[j].vertex = numbers[j + 2];
      // Normals are indexed like the vertices, one per vertex. The texture vertex stays -1 until a
      // UV set is loaded.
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
  // Looked up by the name of the child node, not by an "id" below it as geometry entries are.
  const QTV_CR2TreeNode* entry = QTV_CR2TreeNode::FindChild(library, id.c_str(), nullptr, 0);
  if (!entry) return ReportError(kDazText.noUVSetEntry, file.c_str(), id.c_str());
  const QTV_CR2TreeNode* uvs = Child(entry, "uvs");
  if (!uvs) return ReportError(kDazText.noUVs, file.c_str(), id.c_str());
  const QTV_CR2TreeNode* values = Child(uvs, "values");
  if (!values) return ReportError(kDazText.noUVValues, file.c_str(), id.c_str());
  int32_t uvCount = 0;
  if (!ReadCheckedCount(uvs, "uvs", values->GetOffset(), kShortestUVElement, uvCount)) return false;
  QTV_DazArrayReader rows(GetText(), values->GetOffset());
  if (!rows.Ok()) return ReportError(kDazText.noUVValues, file.c_str(), id.c_str());
  // The checks above leave the mesh as it was; from here on a failure leaves it with partly
  // replaced UVs.
  mesh->SetTextureVertexCount(uvCount);
  const int32_t vertexCount = mesh->GetVertexCount();
  const int32_t polygonCount = mesh->GetPolygonCount();

  // Taken only after the count is set, so that it points to the resized array.
  float* texture = mesh->GetTextureVertices().GetData();
  QTV_DazArrayReader::Element element;
  int32_t taken = 0;
  while (taken < uvCount && rows.Next(element)) {
    float uv[2];
    if (!ElementNumbers(element, uv, 2)) return ReportError(kDazText.invalidUV, file.c_str(), id.c_str());
    // Two floats to a texture vertex: number 5 fills floats 10 and 11.
    texture[2 * static_cast<int64_t>(taken)] = uv[0];
    texture[2 * static_cast<int64_t>(taken) + 1] = uv[1];
    ++taken;
  }
  if (taken != uvCount) return ReportError(kDazText.uvCountOutOfSync, file.c_str(), id.c_str(), taken, uvCount);

  // Default mapping: each corner the texture vertex of its own vertex, where
  // the set has one.
  for (int32_t p = 0; p < polygonCount; ++p)
    for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
      // With 100 vertices and 120 texture vertices, vertex 7 maps to 7, and 100 to 119 are reached
      // only through overrides. With just 40, vertex 50 gets -1.
      const int32_t v = mesh->GetPolygonCornerVertex(p, c);
      mesh->SetPolygonCornerTextureVertex(p, c, v >= 0 && v < uvCount ? v : -1);
    }

  const QTV_CR2TreeNode* overrides = Child(entry, "polygon_vertex_indices");
  // The key is required: without it the call fails, though the default mapping is already in
  // place.
  if (!overrides) return ReportError(kDazText.noCornerOverrides, file.c_str(), id.c_str());
  // Each override: the polygon, its corner's vertex and the texture vertex.
  QTV_DazArrayReader corners(GetText(), overrides->GetOffset());
  // There is no declared count here, so elements are read until the reader ends. This has to
  // follow the default mapping, which would overwrite the overrides.
  while (corners.Next(element)) {
    int pvt[3];
    if (!ElementNumbers(element, pvt, 3)) return ReportError(kDazText.invalidCornerOverride, file.c_str(), id.c_str());
    // All three indices are checked before use; overrides applied before a bad one remain.
    if (pvt[0] < 0 || pvt[0] >= polygonCount)
      return ReportError(kDazText.overridePolygonOutOfRange, file.c_str(), id.c_str());
    if (pvt[1] < 0 || pvt[1] >= vertexCount)
      return ReportError(kDazText.overrideVertexOutOfRange, file.c_str(), id.c_str());
    if (pvt[2] < 0 || pvt[2] >= uvCount) return ReportError(kDazText.overrideUVOutOfRange, file.c_str(), id.c_str());
    // The corner is found by its vertex, not by its position. [12,40,105] gives polygon 12's
    // corner at vertex 40 texture vertex 105, while other polygons sharing vertex 40 keep theirs,
    // which makes a seam. A vertex the polygon does not use changes nothing, and the last override
    // of a corner wins.
    for (int32_t c = 0; c < mesh->GetPolygonCornerCount(pvt[0]); ++c)
      if (mesh->GetPolygonCornerVertex(pvt[0], c) == pvt[1]) mesh->SetPolygonCornerTextureVertex(pvt[0], c, pvt[2]);
  }
  return true;
}
