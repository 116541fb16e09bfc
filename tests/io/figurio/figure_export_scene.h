// The scene of the figure-host export tests: the input/output manager with
// its export defaults, a folder of the test's own, objects made from OBJ text
// or a quad, morphs and bound maps.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "io/manager/io_manager_scene.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"

class FigureExportScene : public IOManagerScene {
 protected:
  FigureExportScene() : IOManagerScene("figure_export") {}
  void SetUp() override {
    IOManagerScene::SetUp();
    if (HasFatalFailure()) return;
    io_->SetDefaultExportProperties();
    io_->MaterialNodeSeed = 0;
    char pattern[] = "/tmp/qtv_figure_exportXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir_, ignored);
    IOManagerScene::TearDown();
  }

  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static bool HasLine(const std::string& text, const std::string& line) {
    for (const std::string& l : Lines(text))
      if (l == line) return true;
    return false;
  }
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // An object read from OBJ text; it becomes the current object.
  QTV_Object* ImportObj(const std::string& text) {
    QTV_Object* object = io_->ImportObjFile(Put("object.obj", text).c_str());
    EXPECT_NE(object, nullptr) << Warnings();
    if (object) object->GetMesh()->GetGroupContainer().ResolveGroupVertexMaps();
    return object;
  }
  // A quad (side 1) with one material, current.
  QTV_Object* AddQuad(const char* name = "quad") {
    auto* object = new QTV_Object();
    object->SetName(name);
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildMesh(mesh, UnitQuad());
    objects_->GetObjectTree()->AddMember(object);
    objects_->SetCurrentObject(object);
    return object;
  }
  // A new morph of the mesh with the deltas given for the first vertices;
  // with current, it becomes the mesh's current morph.
  QTV_Morph* AddMorph(QTV_Mesh* mesh, const char* name, const std::vector<std::vector<float>>& deltas,
                      bool current = true, float strength = 1.0f) {
    QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
    QTV_Morph* morph = morphs.CreateMorph(morphs.GetMorphGroup());
    morph->SetName("%s", name);
    morph->Strength = strength;
    morphs.BeginUsingMorph(morph);
    for (size_t v = 0; v < deltas.size(); ++v)
      for (int a = 0; a < 3; ++a) morph->GetVertex(static_cast<int32_t>(v))[a] = deltas[v][a];
    morph->MarkDeltasChanged();
    morphs.EndUsingMorph(morph);
    if (current) morphs.SetCurrentMorph(morph);
    return morph;
  }
  // A map source named `name` (4 x 4, one colour) recorded at `file`, bound
  // to the channel through a binding of its own.
  QTV_MaterialMapSource* BindMap(QTV_Mesh* mesh, QTV_MaterialChannel* channel, const char* name,
                                 const std::string& file, QTV_MaterialMapSource* source = nullptr) {
    if (!source) {
      source = new QTV_MaterialMapSource();
      source->SetName("%s", name);
      source->SetDimensions(4, 4, 3);
      if (uint8_t* pixels = source->GetPixels())
        for (int i = 0; i < 4 * 4 * 3; ++i) pixels[i] = static_cast<uint8_t>(40 * (i % 3) + 10);
      source->SetMapFileName(file.c_str());
    }
    QTV_MaterialMapBinding* binding = mesh->CreateMapBinding(source);
    channel->bindingID = static_cast<int32_t>(binding->GetID());
    return source;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : script_.Boxes()) texts.push_back(box.text);
    return texts;
  }

  std::string dir_;
};
