// Wavefront OBJ files of one mesh: the whole object in its own coordinates
// (ExportObjectFile), and the small shared helpers the per-group and morph
// exports use. Every file is written through a temporary file beside the
// target that replaces it only once it is complete.
#pragma once

#include <cstdint>
#include <string>

class QTV_Mesh;

// Writes the mesh as an OBJ file at `path` and has the mesh write its
// material library beside it ("<path without extension>.mtl"). The "v" lines
// hold the displayed positions carried back through the inverse placement,
// the "vn" lines the normals carried back with them (renormalised).
// verticesOnly: only the header, "v" and "vn" lines. writeGroups: a "g" line
// wherever the group changes. False (warning 1020 naming the file and the
// system's reason, the previous file kept) when the OBJ file could not be written; false for a
// null mesh.
bool ExportObjectFile(QTV_Mesh* mesh, const char* path, bool verticesOnly, bool writeGroups);

namespace qtv_export {

// The path without its extension: the extension is the text after the last
// '.' that follows the last '/'; a path without one is its own base.
std::string PathBase(const std::string& path);
// The extension as PathBase splits it (empty without one).
std::string PathExtension(const std::string& path);
// The part after the last '/', or the whole path when that part is empty.
std::string MtllibName(const std::string& mtlPath);
// A group's name up to its first ':'.
std::string CutAtColon(const std::string& name);
// Has the mesh write its material library to `mtlPath` through the safe
// writer; false (the previous file kept) when it could not, with the
// system's reason in `reason` when given.
bool WriteMaterialLibrary(QTV_Mesh* mesh, const std::string& mtlPath, std::string* reason = nullptr);
// Writes each map the library names beside it, under the name the library
// gives it; a file there already is replaced only when the user agrees. A
// map that cannot be written is reported by its path. The number written.
int WriteLibraryMaps(QTV_Mesh* mesh, const std::string& mtlPath);
// Warning 1020 "Cannot create the file %s" with the path, followed by ": "
// and the reason when there is one (a full disk, a missing folder, ...).
void WarnCannotCreate(const std::string& path, const std::string& reason = std::string());

}  // namespace qtv_export
