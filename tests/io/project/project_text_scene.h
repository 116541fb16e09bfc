// The engine with every engine library registered as the program registers
// them, for the tests of the project file's writer and reader: a project
// written as the save writes it, read back, and files of the tests' own.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "QTV_ToolsLibrary.h"
#include "QTV_UndoLibrary.h"
#include "io/manager/io_manager_scene.h"
#include "mesh/QTV_Mesh.h"
#include "object/QTV_BinaryDataBlock.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_Object.h"

class ProjectTextScene : public IOManagerScene {
 protected:
  ProjectTextScene() : IOManagerScene("project_text") {}
  void RegisterManagers() override {
    QTV_RegisterModelLibrary();
    QTV_RegisterRenderLibrary();
    QTV_RegisterUndoLibrary();
    QTV_RegisterToolsLibrary();
    QTV_RegisterIOLibrary();
  }

  // Writes the project to `name` in the test's folder as the save writes it:
  // the normal section switches, binary data blocks, the writer from depth 0
  // and the last "}" line. Answers the path.
  // `afterMarking` runs once the save has marked what it writes (a template's
  // own marks come in there).
  std::string Save(const std::string& name, const std::function<void()>& afterMarking = {}) {
    const std::string path = root_ + "/" + name;
    io_->SetNormalSaveFlags();
    io_->MarkItemsForSaving();
    if (afterMarking) afterMarking();
    FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    if (!file) return path;
    QTV_SetUseBinaryData(true);
    QTV_TextBlockDepth = 0;
    io_->SaveToStream_Text(file, true);
    --QTV_TextBlockDepth;
    QTV_WriteTextBlockIndent(file);
    std::fputs("}\n", file);
    std::fclose(file);
    QTV_SetUseBinaryData(false);
    io_->ClearTemporaryProperties();
    return path;
  }

  static std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // A project file of the given lines after the current header.
  std::string WriteProject(const std::string& name, const std::string& body,
                           const std::string& header = "Ternvale-8.0 Project File\nVersion 8.0.0.0\n") {
    return WriteFile(name, header + "---------------------------\n{\n" + body + "}\n");
  }

  // A quad with one material "skin", imported from a small OBJ file.
  QTV_Object* ImportQuad(const char* name) {
    const std::string path = WriteFile(std::string(name) + ".obj",
                                       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                       "usemtl skin\nf 1/1 2/2 3/3 4/4\n");
    const bool maps = io_->ImportMaps;
    io_->ImportMaps = false;
    QTV_Object* object = io_->ImportObjFile(path.c_str());
    io_->ImportMaps = maps;
    return object;
  }
};

// The process's numbers with a decimal comma for the length of a scope
// (a de_DE locale compiled into a folder of the test's own); `available`
// tells whether one could be had.
class CommaLocale {
 public:
  CommaLocale() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/ternvale_project_locale";
    const std::string command = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder +
                                "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    setenv("LOCPATH", folder.c_str(), 1);
    previous_ = std::setlocale(LC_NUMERIC, nullptr);
    available = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    char probe[16];
    std::snprintf(probe, sizeof(probe), "%.1f", 0.5);
    available = available && std::string(probe) == "0,5";
  }
  ~CommaLocale() {
    if (!previous_.empty()) std::setlocale(LC_NUMERIC, previous_.c_str());
    unsetenv("LOCPATH");
  }
  bool available = false;

 private:
  std::string previous_;
};
