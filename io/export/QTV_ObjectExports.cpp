// The OBJ export of the user's objects: the driver that asks for a file per
// object, the whole-object export and the export of one file per group.
#include <cmath>
#include <cstring>
#include <string>

#include "base/QTV_Memory.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "export/QTV_ExportText.h"
#include "export/QTV_ObjExport.h"
#include "files/QTV_SafeFileNames.h"
#include "files/QTV_SafeFileWriter.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Lets the user choose an OBJ path per object, then exports the object either whole or as one file
// per group. ExportObjectsDialog picks the objects and hands each chosen path to
// ExportSingleObject or ExportGroupsAsSeparateObjects, depending on an option. The whole export
// refreshes the mesh and delegates to ExportObjectFile. The group export writes one shared
// material library, then renumbers vertices and texture vertices for each group through two tables
// that are reset every time. It borrows a polygon flag of the mesh as a working mark and clears it
// before returning.
constexpr int kExportingGroupsText = 1053;
constexpr int kExportingFileText = 1054;
constexpr int kNoObjectsText = 1753;
constexpr size_t kPathCapacity = 1000;


// The group's part of a file name: its name up to the first ':', with folder
// separators and control characters made '_', so that the file stays in the
// chosen folder.
std::string GroupFilePart(const char* groupName) {
  // A null name is treated as empty, so the result can be empty too. "arm/left:2" becomes
  // "arm_left".
  std::string part = qtv_export::CutAtColon(groupName ? groupName : "");
  for (char& c : part)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  return part;
}

// Working tables of one per-group export, allocated once for every group.
class IndexTable {
 public:
  // A count of zero or less still allocates one entry, so a null pointer means just one thing, a
  // failed allocation. The entries hold no defined value until Reset.
  explicit IndexTable(int32_t count)
      : size_(count > 0 ? static_cast<size_t>(count) : 0),
        data_(static_cast<int32_t*>(QTV_Malloc(static_cast<uint64_t>(size_ ? size_ : 1) * sizeof(int32_t)))) {}
  ~IndexTable() { QTV_Free(data_); }
  // The table owns its block, and a copy would free the same block a second time.
  IndexTable(const IndexTable&) = delete;
  IndexTable& operator=(const IndexTable&) = delete;
  bool IsOk() const { return data_ != nullptr; }
  void Reset() {
    if (size_) std::memset(data_, 0xff, size_ * sizeof(int32_t));  // every entry -1
  }
  // No range check is made here; callers compare the index with the vertex or texture vertex count
  // first.
  int32_t& operator[](int32_t i) { return data_[i]; }
  size_t Size() const { return size_; }

 private:
  size_t size_;
  int32_t* data_;
};

}  // namespace

bool QTV_IOManager::ExportObjectsDialog() {
  QTV_TRACE("QTV_IOManager::ExportObjectsDialog", 1);
  QTV_WaitCursor wait;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return false;
  int32_t visited = 0;
  bool anyHighlighted = false;
  // A first pass over the queue settles two questions: whether there are objects at all, and
  // whether any is highlighted. It stops at the first highlighted one, so visited is good only for
  // the comparison with zero.
  for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    ++visited;
    QTV_Object* object = queue;
    if (object && object->IsHighlighted()) {
      anyHighlighted = true;
      break;
    }
  }
  if (visited == 0) {
    QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(kNoObjectsText));
    return false;
  }

  QTV_Object* current = objects->GetCurrentObject();
  int32_t exported = 0;
  for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_SafePtr<QTV_Object> object = static_cast<QTV_Object*>(queue);
    if (!object) continue;
    // If anything is highlighted, exactly the highlighted objects are exported; otherwise just the
    // current one.
    if (anyHighlighted ? !object->IsHighlighted() : object.Raw() != current) continue;

    char chosen[kPathCapacity] = "";
    char folder[kPathCapacity] = "";
    QTV_Engine* engine = QTV_Engine::GetInstance();
    // The folder is copied only if it fits with its terminating zero, so up to 999 characters. A
    // longer one leaves the dialog with an empty start folder.
    if (engine && static_cast<size_t>(engine->exportFolder.Length()) < kPathCapacity)
      std::strcpy(folder, engine->exportFolder.c_str());
    const bool confirmed =
        QTV_OS::SaveFileDialogForExtension(chosen, folder, "Object Files", "OBJ", object->GetName().c_str(), true);
    if (engine && confirmed) engine->exportFolder = folder;
    // The object is checked again after the dialog, because it may have gone away while the dialog
    // was open. Cancelling skips this object and the loop goes on to the next.
    if (!confirmed || !QTV_IsLive(object.Raw())) continue;

    bool done;
    if (ExportGroupsAsSeparateFiles) {
      QTV_OS::PrintMessage("%s", QTV_UITextTable::GetText(kExportingGroupsText));
      done = ExportGroupsAsSeparateObjects(object.Raw(), chosen);
    } else {
      QTV_OS::PrintMessage(QTV_UITextTable::GetText(kExportingFileText), chosen);
      done = ExportSingleObject(object.Raw(), chosen);
    }
    if (done) ++exported;
  }
  // One successful export is enough for true, even if others failed or were cancelled.
  return exported > 0;
}

bool QTV_IOManager::ExportSingleObject(QTV_Object* object, const char* path) {
  QTV_TRACE("QTV_IOManager::ExportSingleObject", 1);
  QTV_WaitCursor wait;
  if (!object) return false;
  QTV_Mesh* mesh = object->GetMesh();
  if (!mesh) return false;
  // These three refreshes come before the writing so that the export reads up-to-date merged
  // vertices, polygons and shape.
  mesh->GetWeldContainer().SyncMergedVertices();
  mesh->GetLookupsContainer().BuildVisiblePolygons(false);
  object->UpdateShape(true);
  const bool written = ExportObjectFile(mesh, path, ExportVerticesOnly, ExportGroups);
  // Runs whether or not the file was written, since the refresh above may have changed the shape
  // either way.
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
    objects->CalculateBounds();
    objects->OnShapeChanged(object, false, true, true);
  }
  return written;
}

bool QTV_IOManager::ExportGroupsAsSeparateObjects(QTV_Object* object, const char* path) {
  QTV_WaitCursor wait;
  if (!object) return false;
  QTV_TRACE("QTV_IOManager::ExportGroupsAsSeparateObjects", 1);
  QTV_Mesh* mesh = object->GetMesh();
  if (!mesh || !path) return false;
  using namespace qtv_export;

  // Held until the function returns, because group membership, the vertex-to-polygon rows and the
  // face corners must all speak of the same vertex indices.
  QTV_WeldSuspension unwelded(mesh->GetWeldContainer());
  const std::string base = PathBase(path);
  const std::string mtlPath = base + ".mtl";
  std::string reason;
  // One library serves all the group files. Its failure is warned about but does not make the
  // result false.
  if (WriteMaterialLibrary(mesh, mtlPath, &reason))
    WriteLibraryMaps(mesh, mtlPath);
  else
    WarnCannotCreate(mtlPath, reason);
  const std::string mtllib = OneLineText(MtllibName(mtlPath).c_str());

  const int32_t vertexCount = mesh->GetVertexCount();
  const int32_t uvCount = mesh->GetTextureVertexCount();
  const int32_t polygonCount = mesh->GetPolygonCount();
  IndexTable vertexTable(vertexCount);
  IndexTable uvTable(uvCount);
  if (!vertexTable.IsOk() || !uvTable.IsOk()) {
    WarnCannotCreate(path);
    return false;
  }
  bool allWritten = true;

  const QTV_VertexMap3D& current = mesh->GetDisplayedPositions();
  const QTV_VertexMap3D& basePositions = mesh->GetBasePositions();
  const QTV_VertexMap2D& uvs = mesh->GetTextureVertices();
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  // The rows are used only if there is one per vertex. Otherwise the group files still get their
  // vertices, but no polygon is marked and so no face is written.
  const bool rowsValid = vertexPolygons.GetRowCount() == vertexCount;
  // Both position sets are read for each member, so an index must lie inside the shorter one as
  // well as inside the mesh.
  const int32_t positionCount = std::min({vertexCount, current.GetCount(), basePositions.GetCount()});
  const QTV_MeshBounds& bounds = mesh->GetBounds();
  double diagonalSquared = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double d = double(bounds.maximum[k]) - double(bounds.minimum[k]);
    diagonalSquared += d * d;
  }
  // A vertex counts as moved beyond one millionth of the bounding box diagonal, which makes the
  // test independent of the model's size. A 3 x 4 x 12 box has a diagonal of 13 and a threshold of
  // 0.000013.
  const float threshold = static_cast<float>(std::sqrt(diagonalSquared) * 1e-6);
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const int32_t flaggedPolygons = std::min(polygonCount, flags.GetPolygonFlagCount());
  // Reads the vertex table of the group being processed, so it is meaningful only after that table
  // is filled. A polygon crossing a group border is left out, and so is one without corners. The
  // range test here also lets the face loop index the table without checking again.
  auto allCornersInGroup = [&](int32_t p) {
    const int32_t corners = mesh->GetPolygonCornerCount(p);
    if (corners <= 0) return false;
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t v = mesh->GetPolygonCornerVertex(p, c);
      if (v < 0 || v >= vertexCount || vertexTable[v] == -1) return false;
    }
    return true;
  };

  QTV_Group2List& groups = mesh->GetGroupList();
  for (int32_t g = 0, groupCount = groups.GetCount(); g < groupCount; ++g) {
    QTV_Group2* group = groups.GetItem(g);
    if (!group) continue;
    // Each file numbers its vertices and texture vertices from the start, so nothing may carry
    // over from the previous group.
    vertexTable.Reset();
    uvTable.Reset();

    // Members outside the mesh are reported once per group and passed over everywhere.
    bool changed = false;
    bool invalidReported = false;
    int32_t validMembers = 0;
    const int32_t members = group->GetVertexCount();
    for (int32_t k = 0; k < members; ++k) {
      const int32_t v = group->GetVertex(k);
      if (v < 0 || v >= positionCount) {
        if (!invalidReported)
          QTV_OS::PrintWarning("The group \"%s\" contains an invalid vertex index", group->GetName().c_str());
        invalidReported = true;
        continue;
      }
      // Stores the zero-based line position the vertex will have in this file. Members 7, -1, 9
      // give 7 the value 0 and 9 the value 1. A member listed twice gets two "v" lines and faces
      // use the later one, so the numbering still matches.
      vertexTable[v] = validMembers++;
      const float* a = current[v];
      const float* b = basePositions[v];
      const double dx = double(a[0]) - b[0], dy = double(a[1]) - b[1], dz = double(a[2]) - b[2];
      if (std::sqrt(dx * dx + dy * dy + dz * dz) > threshold) changed = true;
    }
    // Skipping an unchanged group is not a failure; allWritten stays as it was.
    if (ExportChangedGroups && !changed) continue;

    const std::string part = GroupFilePart(group->GetName().c_str());
    // Base "out/body" and part "arm" give "out/body_arm.OBJ".
    const std::string fileName = base + "_" + part + ".OBJ";
    // Just the last path component is checked, since the folder was chosen by the user. A rejected
    // group is reported and the remaining groups are still tried.
    if (part == "." || part == ".." || !QTV_IsSafeFileName(fileName.substr(fileName.rfind('/') + 1).c_str())) {
      WarnCannotCreate(fileName);
      allWritten = false;
      continue;
    }
    QTV_SafeFileWriter writer(fileName.c_str());
    if (!writer.File()) {
      WarnCannotCreate(fileName, writer.Error());
      allWritten = false;
      continue;
    }
    {
      TextOut out(writer.File());
      out.Text("mtllib ").Text(mtllib).Char('\n');
      out.Text("# Vertex Count ").Int(validMembers).Char('\n');
      if (!ExportVerticesOnly)
        for (int32_t p = 0; p < flaggedPolygons; ++p) flags.ClearPolygonFlag(p, ePolygonFlag_WorkingMark);
      for (int32_t k = 0; k < members; ++k) {
        const int32_t v = group->GetVertex(k);
        // Must skip exactly the members the first loop skipped, or the "v" lines would no longer
        // match the positions in the table.
        if (v < 0 || v >= positionCount) continue;
        const float* p = current[v];
        out.Text("v ").Fixed8(p[0]).Char(' ').Fixed8(p[1]).Char(' ').Fixed8(p[2]).Char('\n');
        if (ExportVerticesOnly || !rowsValid) continue;
        const int32_t* row = vertexPolygons[v];
        // Entry 0 of a row is its length and the polygon indices follow it. A polygon is met once
        // per vertex, and setting a flag repeatedly is harmless, so each one is written once.
        for (int32_t i = 1; i <= row[0]; ++i) {
          const int32_t polygon = row[i];
          if (polygon >= 0 && polygon < flaggedPolygons && allCornersInGroup(polygon))
            flags.SetPolygonFlag(polygon, ePolygonFlag_WorkingMark);
        }
      }
      if (!ExportVerticesOnly) {
        int32_t nextUv = 0;
        for (int32_t p = 0; p < flaggedPolygons; ++p) {
          if (!flags.IsPolygonFlagSet(p, ePolygonFlag_WorkingMark)) continue;
          for (int32_t c = 0, corners = mesh->GetPolygonCornerCount(p); c < corners; ++c) {
            const int32_t t = mesh->GetPolygonCornerTextureVertex(p, c);
            if (t < 0 || t >= uvCount || t >= uvs.GetCount() || uvTable[t] != -1) continue;
            // Texture vertices are numbered in order of first use, and an entry other than -1
            // means the "vt" line is already out. This pass must finish before the faces, which
            // look their numbers up here.
            uvTable[t] = nextUv++;
            out.Text("vt ").Fixed8(uvs[t][0]).Char(' ').Fixed8(uvs[t][1]).Char('\n');
          }
        }
        int32_t lastMaterial = -1;
        for (int32_t p = 0; p < flaggedPolygons; ++p) {
          if (!flags.IsPolygonFlagSet(p, ePolygonFlag_WorkingMark)) continue;
          const int32_t material = mesh->GetPolygonMaterial(p);
          if (material != lastMaterial) {
            lastMaterial = material;
            if (QTV_Material* entry = mesh->GetMaterialAt(material))
              out.Text("usemtl ").Text(OneLineText(entry->GetName().c_str())).Char('\n');
          }
          out.Text("f ");
          for (int32_t c = 0, corners = mesh->GetPolygonCornerCount(p); c < corners; ++c) {
            const int32_t v = mesh->GetPolygonCornerVertex(p, c);
            out.Char(' ').Int(int64_t(vertexTable[v]) + 1);
            const int32_t t = mesh->GetPolygonCornerTextureVertex(p, c);
            // A corner without a usable texture vertex is written as the vertex number alone.
            if (t >= 0 && t < uvCount && uvTable[t] != -1) out.Char('/').Int(int64_t(uvTable[t]) + 1);
          }
          out.Char('\n');
        }
      }
      out.Flush();
    }
    if (!writer.Commit()) {
      WarnCannotCreate(fileName, writer.Error());
      allWritten = false;
    }
  }
  // The working mark is the mesh's to lend: nothing stays marked.
  if (!ExportVerticesOnly)
    for (int32_t p = 0; p < flaggedPolygons; ++p) flags.ClearPolygonFlag(p, ePolygonFlag_WorkingMark);
  // Also true when there were no groups or all were skipped as unchanged.
  return allWritten;
}
