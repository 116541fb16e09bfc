// The whole-object OBJ writer.
#include "export/QTV_ObjExport.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "export/QTV_ExportText.h"
#include "files/QTV_SafeFileNames.h"
#include "files/QTV_SafeFileWriter.h"
#include "formats/QTV_MtlWriter.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Turns one mesh into a Wavefront OBJ file, with a material library and its maps beside it.
// ExportObjectFile drives the work: the library comes first, then its maps if the library
// succeeded, then the OBJ text. Library and OBJ both go through a safe writer whose Commit puts
// the finished file in place, so an early return leaves the previous file alone. A failed library
// or map brings a warning but does not stop the OBJ. The path and name helpers in qtv_export also
// serve the per-group export.
constexpr int kCannotCreateText = 1020;
constexpr const char* kProgramName = "Ternvale";
constexpr const char* kMapFileExistsQuestion = "The file %s exists.\n\nDo you want to overwrite it?";

bool UseInternalNames() {
  auto* io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
  // A manager of another type makes the cast yield null, which counts as the option being off.
  return io && io->UseInternalNameforGroups;
}

}  // namespace

namespace qtv_export {

std::string PathBase(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name: "a.b/model" comes back whole, while
  // "a.b/model.obj" gives "a.b/model".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string PathExtension(const std::string& path) {
  const std::string base = PathBase(path);
  // The + 1 steps over the dot: for "x/model.obj" the base has 7 characters, so the extension
  // starts at 8. A path ending in a dot gives an empty extension, since a substring may start at
  // the very end.
  return base.size() < path.size() ? path.substr(base.size() + 1) : std::string();
}

std::string MtllibName(const std::string& mtlPath) {
  const size_t slash = mtlPath.rfind('/');
  if (slash == std::string::npos || slash + 1 == mtlPath.size()) return mtlPath;
  return mtlPath.substr(slash + 1);
}

// Without a colon find returns npos and substr then keeps the whole name; "arm:2" becomes "arm".
std::string CutAtColon(const std::string& name) { return name.substr(0, name.find(':')); }

bool WriteMaterialLibrary(QTV_Mesh* mesh, const std::string& mtlPath, std::string* reason) {
  // A null mesh fails without touching reason, so the caller's string stays as it was.
  if (!mesh) return false;
  QTV_SafeFileWriter writer(mtlPath.c_str());
  if (!writer.File()) {
    if (reason) *reason = writer.Error();
    return false;
  }
  // The mesh writes its library under the temporary name, which then takes
  // the library's name only once it is complete.
  errno = 0;
  // errno is cleared just before this call and read straight after it, so that an older error is
  // not reported and later string work cannot overwrite the value. Returning here skips Commit.
  if (!mesh->SaveObj(writer.TemporaryPath().c_str())) {
    // The library's own stream met the failure: its errno is the reason.
    const int error = errno;
    if (reason) *reason = std::string("a write failed: ") + (error ? std::strerror(error) : "unknown error");
    return false;
  }
  if (writer.Commit()) return true;
  if (reason) *reason = writer.Error();
  return false;
}

// Relies on the library having been written first; both callers run it only after
// WriteMaterialLibrary succeeds. A map the user declines to overwrite is neither counted nor
// warned about.
int WriteLibraryMaps(QTV_Mesh* mesh, const std::string& mtlPath) {
  const size_t slash = mtlPath.rfind('/');
  // The folder keeps its trailing slash so a name can be appended directly: "out/a.mtl" gives
  // "out/". Without a slash it is empty and the maps go to the current folder.
  const std::string folder = slash == std::string::npos ? std::string() : mtlPath.substr(0, slash + 1);
  int written = 0;
  for (QTV_MaterialMapSource* source : QTV_MtlMapSources(mesh)) {
    const std::string name = source->GetName().c_str();
    const std::string path = folder + name;
    // A name that is no file name of this folder is not written.
    if (!QTV_IsSafeFileName(name.c_str())) {
      WarnCannotCreate(path, "the map's name is no file name");
      continue;
    }
    if (QTV_OS::FileExists(path.c_str()) && !QTV_OS::Confirm(kMapFileExistsQuestion, path.c_str())) continue;
    if (!QTV_IOManagerInterface::Get().SaveMapSourceToFile(source, path.c_str(), false)) {
      WarnCannotCreate(path);
      continue;
    }
    ++written;
  }
  return written;
}

void WarnCannotCreate(const std::string& path, const std::string& reason) {
  const std::string format = QTV_UITextTable::GetText(kCannotCreateText);
  // The reason is passed as an argument and not joined into the format, so a percent sign inside
  // it is printed as plain text.
  if (reason.empty())
    QTV_OS::PrintWarning(format.c_str(), path.c_str());
  else
    QTV_OS::PrintWarning((format + ": %s").c_str(), path.c_str(), reason.c_str());
}

}  // namespace qtv_export

bool ExportObjectFile(QTV_Mesh* mesh, const char* path, bool verticesOnly, bool writeGroups) {
  QTV_TRACE("ExportObjectFile", 1);
  if (!mesh || !path || !*path) return false;
  using namespace qtv_export;
  const std::string objPath = path;
  const std::string mtlPath = PathBase(objPath) + ".mtl";

  std::string reason;
  // The result is not kept: the OBJ is still written after a failed library, and its mtllib line
  // names the library all the same.
  if (WriteMaterialLibrary(mesh, mtlPath, &reason))
    WriteLibraryMaps(mesh, mtlPath);
  else
    WarnCannotCreate(mtlPath, reason);

  QTV_SafeFileWriter writer(path);
  if (!writer.File()) {
    WarnCannotCreate(objPath, writer.Error());
    return false;
  }
  const bool internalNames = UseInternalNames();
  {
    // Every corner names its own vertex while the file is written.
    QTV_WeldSuspension unwelded(mesh->GetWeldContainer());
    TextOut out(writer.File());
    out.Text("# This OBJ file was exported from ").Text(kProgramName).Char('\n');
    out.Text("mtllib ").Text(OneLineText(MtllibName(mtlPath).c_str())).Char('\n');
    const int32_t vertexCount = mesh->GetVertexCount();
    out.Text("# Vertex Count ").Int(vertexCount).Char('\n');

    // Positions back into the object's own coordinates, normals with them:
    // a normal follows the transpose of the placement's linear part (the
    // inverse transpose of the inverse's), then is made unit length again.
    const QTV_TransformMeshContainer& placement = mesh->GetTransformContainer();
    const bool placed = !placement.forwardIsIdentity;
    const float* m = placement.inverse;
    const float* f = placement.forward;
    const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
    const QTV_VertexMap3D& normals = mesh->GetVertexNormals();
    // The smaller count bounds the loop, so a position container shorter than the vertex count is
    // not read past its end.
    const int32_t positionCount = std::min(vertexCount, positions.GetCount());
    for (int32_t v = 0; v < positionCount; ++v) {
      const float* p = positions[v];
      float x = p[0], y = p[1], z = p[2];
      if (placed) {
        // The point is a row vector, so the translation sits in elements 12 to 14. With an inverse
        // that only shifts x by -5, a displayed x of 7 is written as 2.
        x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
        y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
        z = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
      }
      out.Text("v ").Fixed8(x).Char(' ').Fixed8(y).Char(' ').Fixed8(z).Char('\n');
    }
    const int32_t normalCount = std::min(vertexCount, normals.GetCount());
    for (int32_t v = 0; v < normalCount; ++v) {
      const float* n = normals[v];
      float x = n[0], y = n[1], z = n[2];
      if (placed) {
        // Only the linear part of the forward matrix is used, since a direction has no
        // translation. If forward doubles x, the normal (0.6, 0.8, 0) becomes (1.2, 0.8, 0) and,
        // after division by its length 1.442, about (0.832, 0.555, 0).
        const double a = double(f[0]) * n[0] + double(f[1]) * n[1] + double(f[2]) * n[2];
        const double b = double(f[4]) * n[0] + double(f[5]) * n[1] + double(f[6]) * n[2];
        const double c = double(f[8]) * n[0] + double(f[9]) * n[1] + double(f[10]) * n[2];
        const double length = std::sqrt(a * a + b * b + c * c);
        // A zero-length result cannot be normalised, so the normal is then written as the mesh
        // holds it.
        if (length > 0.0) {
          x = static_cast<float>(a / length);
          y = static_cast<float>(b / length);
          z = static_cast<float>(c / length);
        }
      }
      out.Text("vn ").Fixed8(x).Char(' ').Fixed8(y).Char(' ').Fixed8(z).Char('\n');
    }

    if (!verticesOnly) {
      const QTV_VertexMap2D& uvs = mesh->GetTextureVertices();
      const int32_t uvCount = std::min(mesh->GetTextureVertexCount(), uvs.GetCount());
      for (int32_t t = 0; t < uvCount; ++t)
        out.Text("vt ").Fixed8(uvs[t][0]).Char(' ').Fixed8(uvs[t][1]).Char('\n');

      // Groups are looked up for either option; internal names alone still produce their comment
      // lines without any "g" line.
      const bool trackGroups = writeGroups || internalNames;
      int32_t lastMaterial = -1;
      int32_t lastGroup = -1;
      const int32_t polygonCount = mesh->GetPolygonCount();
      for (int32_t p = 0; p < polygonCount; ++p) {
        const int32_t material = mesh->GetPolygonMaterial(p);
        // A usemtl line is written when the material changes from the previous polygon, and
        // polygons keep mesh order, so materials 0, 0, 1, 0 give three lines. The index is
        // remembered even if no material is found for it, which avoids asking again for each
        // polygon of the run.
        if (material != lastMaterial) {
          lastMaterial = material;
          if (QTV_Material* entry = mesh->GetMaterialAt(material))
            out.Text("usemtl ").Text(OneLineText(entry->GetName().c_str())).Char('\n');
        }
        if (trackGroups) {
          const int32_t group = mesh->GetPolygonGroup(p);
          if (group != lastGroup) {
            lastGroup = group;
            if (QTV_Group2* entry = mesh->GetGroup(group)) {
              const std::string name = OneLineText(CutAtColon(entry->GetName().c_str()).c_str());
              if (internalNames) out.Text("#  InternalName: ").Text(name).Char('\n');
              if (writeGroups) out.Text("g ").Text(name).Char('\n');
            }
          }
        }
        out.Char('f');
        const int32_t corners = mesh->GetPolygonCornerCount(p);
        for (int32_t c = 0; c < corners; ++c) {
          const int32_t v = mesh->GetPolygonCornerVertex(p, c);
          if (v == -1) continue;
          const int32_t t = mesh->GetPolygonCornerTextureVertex(p, c);
          // OBJ indices start at 1, and the normal shares the vertex's index because "v" and "vn"
          // lines follow the same vertex order. Vertex 4 with texture vertex 9 gives "5/10/5", and
          // without one "5//5". Widening to 64 bits first keeps the + 1 from overflowing.
          out.Char(' ').Int(int64_t(v) + 1).Char('/');
          if (t != -1) out.Int(int64_t(t) + 1);
          out.Char('/').Int(int64_t(v) + 1);
        }
        out.Char('\n');
      }
    }
    // The text must reach the writer's file before Commit puts that file in place.
    out.Flush();
  }
  if (!writer.Commit()) {
    WarnCannotCreate(objPath, writer.Error());
    return false;
  }
  return true;
}
