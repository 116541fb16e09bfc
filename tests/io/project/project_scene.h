// The input/output manager's scene for the project tests: a small object
// imported from an OBJ file, map sources made by the map manager, and the
// files a test reads back and lists.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/manager/io_manager_scene.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_Object.h"
#include "texts/QTV_UITextTable.h"

class ProjectScene : public IOManagerScene {
 protected:
  explicit ProjectScene(const char* name) : IOManagerScene(name) {}

  // A quad with texture coordinates, imported as the program imports an OBJ.
  QTV_Object* ImportQuad(const std::string& name = "quad") {
    const std::string path = WriteFile(name + ".obj",
                                       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                       "f 1/1 2/2 3/3 4/4\n");
    return io_->ImportObjFile(path.c_str());
  }

  static std::string Text(int number) { return QTV_UITextTable::GetText(number); }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The names in a folder, sorted.
  static std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A message line, repeated or not.
  bool Messaged(const std::string& text) const {
    for (const auto* lines : {&log_.messages, &log_.repeats})
      for (const std::string& m : *lines)
        if (m.find(text) != std::string::npos) return true;
    return false;
  }
  std::string Messages() const {
    std::string all;
    for (const std::string& m : log_.messages) all += m + "\n";
    return all;
  }
};
