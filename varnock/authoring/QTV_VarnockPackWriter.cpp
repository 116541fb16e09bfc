/*
 * Writes a configuration's client pack, a zip placed beside the configuration's folder. First come
 * two dummy OBJ files with random coordinates: source.obj keeps the source mesh's face indices and
 * material names, and a01.dat holds one triangle per destination material. The fixed members and
 * then each map group's lookup file go into a partial archive, which takes the pack's name only
 * after it has closed without error. A required file that cannot be added abandons the archive and
 * leaves an earlier pack in place.
 */
#include "authoring/QTV_VarnockPackWriter.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/QTV_Random.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "files/QTV_Compression.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_PathResolver.h"
#include "files/QTV_SafeFileWriter.h"
#include "files/QTV_ZipWriter.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "platform/QTV_OS.h"

namespace {

// 0.0000 .. 0.9999, printed with six decimals.
double RandomCoordinate() { return QTV_RandomInt(10000) / 10000.0; }

// The file goes through a temporary one: a write that fails leaves the
// configuration's file of an earlier pack as it was.
FILE* CreateObjFile(QTV_SafeFileWriter& writer, const char* path) {
  FILE* file = writer.File();
  if (!file) QTV_OS::ShowError("Cannot create file %s", path ? path : "");
  return file;
}

// The counts must match the indices the caller's face lines use, as a face may refer only to
// vertices that exist in the file.
void WriteRandomVertices(FILE* file, int32_t vertices, int32_t textureVertices) {
  for (int32_t i = 0; i < vertices; ++i)
    QTV_fprintf(file, "v %.6f %.6f %.6f\n", RandomCoordinate(), RandomCoordinate(), RandomCoordinate());
  for (int32_t i = 0; i < textureVertices; ++i) QTV_fprintf(file, "vt %.6f %.6f\n", RandomCoordinate(), RandomCoordinate());
}

// An index outside the material list, or an empty slot in it, gives an empty name, so the caller
// still writes a "usemtl" line.
const char* MaterialName(QTV_Mesh* mesh, int32_t index) {
  QTV_Material* material = index >= 0 && index < mesh->GetMaterialListCount() ? mesh->GetMaterialAt(index) : nullptr;
  return material ? material->GetName().c_str() : "";
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// A null mesh gives an empty file and still counts as success if the commit works.
bool QTV_WriteDummySourceObj(QTV_Mesh* mesh, const char* path) {
  QTV_SafeFileWriter writer(path ? path : "");
  FILE* file = CreateObjFile(writer, path);
  if (!file) return false;
  if (mesh) {
    WriteRandomVertices(file, mesh->GetVertexCount(), mesh->GetTextureVertexCount());
    int32_t previousMaterial = -1;
    std::string line;
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
      const int32_t material = mesh->GetPolygonMaterial(p);
      // A material line is written only where the material changes: polygons with materials 2, 2,
      // 5 get two of them, before the first and the third.
      if (material != previousMaterial) QTV_fprintf(file, "usemtl %s\n", MaterialName(mesh, material));
      previousMaterial = material;
      line = "f ";
      char corner[32];
      for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
        // OBJ indices start at 1, hence the + 1: corners with vertices 0, 4, 7 and texture
        // vertices 0, 1, 2 become "f 1/1, 5/2, 8/3". Two 32-bit numbers with their separators take
        // at most 26 bytes with the terminator, so the buffer holds any corner.
        std::snprintf(corner, sizeof(corner), c ? ", %d/%d" : "%d/%d", mesh->GetPolygonCornerVertex(p, c) + 1,
                      mesh->GetPolygonCornerTextureVertex(p, c) + 1);
        line += corner;
      }
      line += '\n';
      std::fputs(line.c_str(), file);
    }
  }
  return writer.Commit();
}

// Triangle i carries the name of material i, so the file keeps the order of the material list.
// Material 1 uses vertices 4, 5 and 6, which is why three vertices per material are written first.
bool QTV_WriteDummyMaterialObj(QTV_Mesh* mesh, const char* path) {
  QTV_SafeFileWriter writer(path ? path : "");
  FILE* file = CreateObjFile(writer, path);
  if (!file) return false;
  const int32_t materials = mesh ? mesh->GetMaterialListCount() : 0;
  WriteRandomVertices(file, 3 * materials, 3 * materials);
  for (int32_t i = 0; i < materials; ++i) {
    QTV_fprintf(file, "usemtl %s\n", MaterialName(mesh, i));
    QTV_fprintf(file, "f %d/%d, %d/%d, %d/%d\n", 3 * i + 1, 3 * i + 1, 3 * i + 2, 3 * i + 2, 3 * i + 3, 3 * i + 3);
  }
  return writer.Commit();
}

bool QTV_AddFileToZip(QTV_ZipWriter& zip, const char* path, bool reportMissing) {
  const std::string wanted = path ? path : "";
  // The folder may spell the file in another case; the member keeps the name asked for.
  const std::string stored = QTV_ResolvePathOrKeep(wanted);
  if (wanted.empty() || !QTV_OS::FileExists(stored.c_str())) {
    if (reportMissing) QTV_OS::PrintWarning("Cannot add the file %s to the package ( file missing? )", wanted.c_str());
    return false;
  }
  if (zip.AddFile(FileNameOf(wanted).c_str(), stored.c_str())) return true;
  // With the zip no longer open, the failure is not put down to a missing file and no warning is
  // printed.
  if (zip.IsOpen() && reportMissing)
    QTV_OS::PrintWarning("Cannot add the file %s to the package ( file missing? )", wanted.c_str());
  return false;
}

bool QTV_WriteVarnockPack(VarnockConfiguration* configuration, QTV_Mesh* source, QTV_Mesh* dest) {
  if (!configuration || configuration->folder.empty()) return false;
  const std::string folder = configuration->folder;  // F, ends with '/'
  // Relies on the folder ending with '/': "/packs/Head/" gives the name "Head" and the parent
  // "/packs/", so the pack becomes "/packs/Head.VKPack". Without that slash the name would lose
  // its last letter.
  std::string trimmed = folder.substr(0, folder.size() - 1);
  const size_t slash = trimmed.find_last_of('/');
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);  // N
  const std::string parent = slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);  // P

  // Both OBJ files are written before the replace question, so they are renewed in the folder even
  // when the user then declines.
  const std::string sourceObjPath = folder + "source.obj";
  if (!QTV_WriteDummySourceObj(source, sourceObjPath.c_str())) {
    QTV_OS::PrintWarning("Error creating the file %s", sourceObjPath.c_str());
    return false;
  }
  const std::string materialObjPath = folder + "a01.dat";
  if (!QTV_WriteDummyMaterialObj(dest, materialObjPath.c_str())) {
    QTV_OS::PrintWarning("Error creating the file %s", materialObjPath.c_str());
    return false;
  }

  const std::string packPath = parent + name + ".VKPack";
  if (QTV_OS::FileExists(packPath.c_str()) && !QTV_OS::Confirm("Replace the existing file?\n\n%s", packPath.c_str()))
    return false;

  // The old pack stays until the new one is complete; the temporary name does
  // not end in ".VKPack", so no client takes a partial pack for a pack.
  const std::string partialPath = packPath + ".partial";
  QTV_ZipWriter zip;
  if (!zip.Open(partialPath.c_str())) {
    QTV_OS::ShowError("Error Creating the file %s ( file in use?)", packPath.c_str());
    return false;
  }
  const auto fail = [&]() {
    zip.Abandon();
    unlink(partialPath.c_str());
    return false;
  };

  for (const char* member : {"DestMapGroups.txt", "settings.ini", "SourceBleedIndices.txt", "DestBleedIndices.txt",
                             "a01.dat", "source.obj"})
    if (!QTV_AddFileToZip(zip, (folder + member).c_str(), true)) return fail();

  {
    // This engine is never set up or run; it only reads the map groups and derives their file
    // names. The name mode and configuration are set before the first name is asked for.
    QTV_VarnockTransferEngine engine;
    engine.simpleFileNames = true;
    engine.configuration = configuration;
    engine.ReadMapGroups(nullptr, "DestMapGroups.txt");
    for (int g = 0; g < engine.GetMapGroupCount(); ++g) {
      MapGroupInfo* group = engine.GetMapGroup(g);
      const std::string lookup = engine.GetLookupFileName(group);
      const std::string compressed = engine.GetCompressedLookupPath(group);
      // Unpacks only when the plain lookup file is absent and a compressed one exists. A failed
      // unpacking does not return here; adding the lookup file below decides whether the pack goes
      // on.
      if (!QTV_OS::FileExists(QTV_ResolvePathOrKeep(lookup).c_str()) && QTV_OS::FileExists(compressed.c_str()) &&
          !QTV_DecompressFileToFile(compressed.c_str(), lookup.c_str()))
        QTV_OS::ShowError("Error decompressing file %s", compressed.c_str());
      if (!QTV_AddFileToZip(zip, lookup.c_str(), true)) return fail();
      // The blur map is optional: its result is ignored and its absence brings no warning.
      QTV_AddFileToZip(zip, (folder + engine.GetMapGroupName(group) + "_BlurMap.png").c_str(), false);
    }
  }

  if (!zip.Close()) {
    unlink(partialPath.c_str());
    QTV_OS::ShowError("Error Creating the file %s ( file in use?)", packPath.c_str());
    return false;
  }
  // The partial file lies in the same folder as the pack, so the rename stays on one file system
  // and replaces an existing pack in a single step.
  if (std::rename(partialPath.c_str(), packPath.c_str()) != 0) {
    unlink(partialPath.c_str());
    QTV_OS::ShowError("Error Creating the file %s ( file in use?)", packPath.c_str());
    return false;
  }
  QTV_OS::PrintMessage("Package export complete");
  return true;
}
