// The scene of the export tests: objects imported from small OBJ texts, the
// files an export writes read back line by line, and a run in a child
// process whose files may grow only to a limit, so that a write fails half
// way as on a full disk.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "export/QTV_ObjExport.h"
#include "io/project/project_scene.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "qtv_os_script.h"
#include "qtv_test_data.h"
#include "qtv_file_size_limit.h"

#ifdef TERNVALE_HAS_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

class ExportScene : public ProjectScene {
 protected:
  explicit ExportScene(const char* name) : ProjectScene(name) {}

  // An object read from the OBJ text as the program imports a file.
  QTV_Object* ImportText(const std::string& name, const std::string& text) {
    const std::string path = WriteFile(name + ".obj", text);
    return io_->ImportObjFile(path.c_str());
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(text))
      if (line.rfind(start, 0) == 0) found.push_back(line);
    return found;
  }
  static std::string Fixed8(float value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.8f", static_cast<double>(value));
    return text;
  }
  bool WarnedCannotCreate(const std::string& path) const {
    const std::string line = QTV_String::Format(Text(1020).c_str(), path.c_str()).c_str();
    for (const std::string& w : log_.warnings)
      if (w == line) return true;
    return false;
  }
  // Warning 1020 naming the file, followed by a reason (whichever the system gave).
  bool WarnedCannotCreateWithAReason(const std::string& path) const {
    const std::string line = QTV_String::Format(Text(1020).c_str(), path.c_str()).c_str() + std::string(": ");
    for (const std::string& w : log_.warnings)
      if (w.size() > line.size() && w.compare(0, line.size(), line) == 0) return true;
    return false;
  }
  // Warning 1020 naming the file, followed by the system's reason.
  bool WarnedCannotCreateBecause(const std::string& path, const std::string& reason) const {
    const std::string line = QTV_String::Format(Text(1020).c_str(), path.c_str()).c_str() + std::string(": ") + reason;
    for (const std::string& w : log_.warnings)
      if (w == line) return true;
    return false;
  }

  // Runs `body` while files may not grow beyond `limit` bytes, with a fresh
  // log; answers what `body` answers.
  template <class Body>
  int RunWithFileSizeLimit(rlim_t limit, Body&& body) {
    return qtv_test::RunWithFileSizeLimit(limit, [&] {
      log_ = LineReportLog();
      return body();
    });
  }

#ifdef TERNVALE_HAS_ASSIMP
  // Vertices and faces of every mesh assimp reads from the file; false when it cannot read it.
  static bool ReadWithAssimp(const std::string& path, size_t& faces, std::string& error) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene) {
      error = importer.GetErrorString();
      return false;
    }
    faces = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) faces += scene->mMeshes[m]->mNumFaces;
    return true;
  }
#endif
};
