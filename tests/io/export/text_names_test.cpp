// Names with line breaks, tabs and other control characters through every
// writer of text lines and back through its reader: the file keeps the
// structure it was written with (no line, vertex, face or block more or
// less), and the name comes back with the characters blanked (OBJ, MTL,
// character files, the text blocks of projects and set files) or as it was
// (JSON strings, which escape them).
#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "daz/QTV_DazWriters.h"
#include "export/QTV_ObjExport.h"
#include "io/export/export_scene.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"

namespace {

constexpr const char* kTriangle =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl Mat\ng Body\nf 1/1 2/2 3/3\n";

// The characters that may not stand raw inside a line, each with a label.
struct Breaker {
  const char* label;
  const char* text;
};
const Breaker kBreakers[] = {{"line feed", "\n"}, {"carriage return", "\r"}, {"tab", "\t"}, {"control", "\x01"}};

// tinyobjloader's reading of a file and the library beside it.
struct TinyObj {
  bool read = false;
  std::string error;
  size_t vertices = 0, textureVertices = 0, faces = 0;
  std::vector<std::string> materials;
};

TinyObj ReadWithTinyObj(const std::string& path) {
  TinyObj result;
  tinyobj::ObjReader reader;
  tinyobj::ObjReaderConfig config;
  config.triangulate = false;
  result.read = reader.ParseFromFile(path, config);
  result.error = reader.Error();
  if (!result.read) return result;
  result.vertices = reader.GetAttrib().vertices.size() / 3;
  result.textureVertices = reader.GetAttrib().texcoords.size() / 2;
  for (const tinyobj::shape_t& shape : reader.GetShapes()) result.faces += shape.mesh.num_face_vertices.size();
  for (const tinyobj::material_t& material : reader.GetMaterials()) result.materials.push_back(material.name);
  return result;
}

class TextNamesTest : public ExportScene {
 protected:
  TextNamesTest() : ExportScene("text_names") {}
  void TearDown() override {
    if (io_) io_->UseInternalNameforGroups = false;
    ExportScene::TearDown();
  }
  // A textured triangle whose material and group have the names given.
  QTV_Object* NamedTriangle(const std::string& file, const std::string& material, const std::string& group) {
    QTV_Object* object = ImportText(file, kTriangle);
    if (!object) return nullptr;
    object->GetMesh()->GetMaterialAt(0)->SetName("%s", material.c_str());
    object->GetMesh()->GetGroup(0)->SetName("%s", group.c_str());
    return object;
  }
  static std::string Blanked(const std::string& text) {
    std::string out = text;
    for (char& c : out)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return out;
  }
};

// A material "Skin<c>v 9 9 9" and a group "Arm<c>f 1 2 3" give no vertex
// and no face more, with the group's internal-name comment too; the names
// read back with the character blanked, in our reader and tinyobjloader's.
TEST_F(TextNamesTest, ObjAndMtlLinesKeepTheirStructure) {
  io_->UseInternalNameforGroups = true;
  int n = 0;
  for (const Breaker& b : kBreakers) {
    SCOPED_TRACE(b.label);
    const std::string material = std::string("Skin") + b.text + "v 9 9 9";
    const std::string group = std::string("Arm") + b.text + "f 1 2 3";
    QTV_Object* object = NamedTriangle("tri" + std::to_string(n), material, group);
    ASSERT_NE(object, nullptr) << Warnings();
    const std::string path = Path("Named" + std::to_string(n++) + ".OBJ");
    ASSERT_TRUE(ExportObjectFile(object->GetMesh(), path.c_str(), false, true)) << Warnings();

    const std::string text = ReadFile(path);
    EXPECT_EQ(LinesStartingWith(text, "usemtl "), std::vector<std::string>{"usemtl " + Blanked(material)}) << text;
    EXPECT_EQ(LinesStartingWith(text, "g "), std::vector<std::string>{"g " + Blanked(group)}) << text;
    EXPECT_EQ(LinesStartingWith(text, "#  InternalName: "),
              std::vector<std::string>{"#  InternalName: " + Blanked(group)});
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\x01'), std::string::npos);
    const std::string mtl = ReadFile(qtv_export::PathBase(path) + ".mtl");
    EXPECT_EQ(LinesStartingWith(mtl, "newmtl "), std::vector<std::string>{"newmtl " + Blanked(material)}) << mtl;

    io_->UseInternalNameforGroups = false;
    QTV_Object* again = io_->ImportObjFile(path.c_str());
    io_->UseInternalNameforGroups = true;
    ASSERT_NE(again, nullptr) << Warnings();
    QTV_Mesh* mesh = again->GetMesh();
    EXPECT_EQ(mesh->GetVertexCount(), 3);
    EXPECT_EQ(mesh->GetPolygonCount(), 1);
    ASSERT_EQ(mesh->GetMaterialCount(), 1);
    EXPECT_EQ(std::string(mesh->GetMaterialAt(0)->GetName().c_str()), Blanked(material));
    ASSERT_EQ(mesh->GetGroupCount(), 1);
    EXPECT_EQ(std::string(mesh->GetGroup(0)->GetName().c_str()), Blanked(group));

    const TinyObj tiny = ReadWithTinyObj(path);
    ASSERT_TRUE(tiny.read) << tiny.error;
    EXPECT_EQ(tiny.vertices, 3u);
    EXPECT_EQ(tiny.textureVertices, 3u);
    EXPECT_EQ(tiny.faces, 1u);
    EXPECT_EQ(tiny.materials, std::vector<std::string>{Blanked(material)});
  }
}

// One file per group: the group's file keeps its lines and names its
// material on one line.
TEST_F(TextNamesTest, GroupFilesKeepTheirStructure) {
  io_->ExportChangedGroups = false;
  int n = 0;
  for (const Breaker& b : kBreakers) {
    SCOPED_TRACE(b.label);
    const std::string material = std::string("Skin") + b.text + "v 9 9 9";
    QTV_Object* object = NamedTriangle("group" + std::to_string(n), material, "Body");
    ASSERT_NE(object, nullptr) << Warnings();
    const std::string chosen = Path("Split" + std::to_string(n++) + ".OBJ");
    ASSERT_TRUE(io_->ExportGroupsAsSeparateObjects(object, chosen.c_str())) << Warnings();
    const std::string groupFile = qtv_export::PathBase(chosen) + "_Body.OBJ";
    const std::string text = ReadFile(groupFile);
    EXPECT_EQ(LinesStartingWith(text, "usemtl "), std::vector<std::string>{"usemtl " + Blanked(material)}) << text;

    QTV_Object* again = io_->ImportObjFile(groupFile.c_str());
    ASSERT_NE(again, nullptr) << Warnings();
    EXPECT_EQ(again->GetMesh()->GetVertexCount(), 3);
    EXPECT_EQ(again->GetMesh()->GetPolygonCount(), 1);
    EXPECT_EQ(std::string(again->GetMesh()->GetMaterialAt(0)->GetName().c_str()), Blanked(material));

    const TinyObj tiny = ReadWithTinyObj(groupFile);
    ASSERT_TRUE(tiny.read) << tiny.error;
    EXPECT_EQ(tiny.vertices, 3u);
    EXPECT_EQ(tiny.faces, 1u);
    EXPECT_EQ(tiny.materials, std::vector<std::string>{Blanked(material)});
  }
}

// The text blocks of a morph set and of a project: a line break, a tab or
// another control character becomes a blank, as in the OBJ files; no block
// or key line more, and the name reads back as one name.
TEST_F(TextNamesTest, SetFilesAndProjectsKeepTheirBlocks) {
  int n = 0;
  for (const Breaker& b : kBreakers) {
    SCOPED_TRACE(b.label);
    const std::string name = std::string("Smile") + b.text + "}";
    const std::string expected = Blanked(name);

    // A morph set read back onto an object of the same counts.
    QTV_Object* source = ImportText("source" + std::to_string(n), kTriangle);
    ASSERT_NE(source, nullptr);
    objects_->SetCurrentObject(source);
    QTV_MeshMorphContainer& morphs = source->GetMesh()->GetMorphContainer();
    QTV_Morph* morph = morphs.CreateMorph(morphs.GetMorphGroup());
    morph->SetName("%s", name.c_str());
    const std::string set = Path("Named" + std::to_string(n) + ".MorSet");
    ASSERT_TRUE(io_->ExportMorphSet(set.c_str())) << Warnings();
    QTV_Object* target = ImportText("target" + std::to_string(n), kTriangle);
    ASSERT_NE(target, nullptr);
    objects_->SetCurrentObject(target);
    log_ = LineReportLog();
    io_->ImportMorphSet(set.c_str(), false);
    EXPECT_TRUE(log_.warnings.empty()) << Warnings();
    std::vector<std::string> names;
    for (auto queue = target->GetMesh()->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front())
      names.push_back(static_cast<QTV_Morph*>(queue)->GetName().c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"Default Morph", expected}));

    // A project with a material of that name, saved and opened again.
    objects_->RemoveAllObjects();
    QTV_Object* object = NamedTriangle("project" + std::to_string(n), name, name);
    ASSERT_NE(object, nullptr);
    const std::string project = Path("Named" + std::to_string(n++) + ".ternvale");
    ASSERT_TRUE(io_->SaveProjectToFile(project.c_str())) << Warnings();
    objects_->RemoveAllObjects();
    log_ = LineReportLog();
    ASSERT_TRUE(io_->LoadProjectFromFile(project.c_str())) << Warnings();
    EXPECT_TRUE(log_.warnings.empty()) << Warnings();
    ASSERT_EQ(CountObjects(), 1);
    QTV_Object* loaded = nullptr;
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) loaded = queue;
    ASSERT_NE(loaded, nullptr);
    QTV_Mesh* mesh = loaded->GetMesh();
    EXPECT_EQ(mesh->GetVertexCount(), 3);
    EXPECT_EQ(mesh->GetPolygonCount(), 1);
    ASSERT_EQ(mesh->GetMaterialCount(), 1);
    EXPECT_EQ(std::string(mesh->GetMaterialAt(0)->GetName().c_str()), expected);
    ASSERT_EQ(mesh->GetGroupCount(), 1);
    EXPECT_EQ(std::string(mesh->GetGroup(0)->GetName().c_str()), expected);
    objects_->RemoveAllObjects();
  }
}

// A morph injected into a character file: its target and dial lines hold the
// name on one line, and no line of the name stands on its own.
TEST_F(TextNamesTest, CharacterFileTargetsStayOnTheirLines) {
  io_->ExportMorphs = true;
  io_->CR2SetupFullBodyMorphs = true;
  io_->CR2SaveNewOBJ = false;
  io_->CR2AutoRig = false;
  const std::string character =
      "{\nversion\n\t{\n\tnumber 4.01\n\t}\nfigureResFile figure.obj\n"
      "actor BODY:1\n\t{\n\tname BODY\n\t}\nactor hip:1\n\t{\n\tname hip\n\t}\n"
      "figure\n\t{\n\tname Figure\n\troot hip:1\n\t}\n"
      "actor BODY:1\n\t{\n\tchannels\n\t\t{\n\t\t}\n\t}\n"
      "actor hip:1\n\t{\n\tchannels\n\t\t{\n\t\t}\n\t}\n}\n";
  int n = 0;
  for (const Breaker& b : kBreakers) {
    SCOPED_TRACE(b.label);
    objects_->RemoveAllObjects();
    QTV_Object* object = io_->ImportObjFile(WriteFile("figure.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng hip\nf 1 2 3\n").c_str());
    ASSERT_NE(object, nullptr);
    objects_->SetCurrentObject(object);
    QTV_MeshMorphContainer& morphs = object->GetMesh()->GetMorphContainer();
    QTV_Morph* morph = morphs.CreateMorph(morphs.GetMorphGroup());
    const std::string name = std::string("Lift") + b.text + "actor x";
    morph->SetName("%s", name.c_str());
    morphs.BeginUsingMorph(morph);
    morph->GetVertex(0)[2] = 1.0f;
    morph->MarkDeltasChanged();
    morphs.EndUsingMorph(morph);
    const std::string source = WriteFile("figure.cr2", character);
    const std::string out = Path("Out" + std::to_string(n++) + ".cr2");
    ASSERT_TRUE(io_->InjectMorphsIntoCR2File(source.c_str(), out.c_str())) << Warnings();

    const std::string text = ReadFile(out);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\x01'), std::string::npos);
    int actors = 0, targets = 0, dials = 0;
    for (std::string line : Lines(text)) {
      line.erase(0, line.find_first_not_of('\t'));
      if (line.rfind("actor ", 0) == 0) ++actors;
      if (line == "targetGeom Lift actor x") ++targets;
      if (line == "valueParm Lift actor x") ++dials;
      EXPECT_NE(line, "actor x") << text;
    }
    EXPECT_EQ(actors, 4) << text;
    EXPECT_EQ(targets, 1) << text;
    EXPECT_EQ(dials, 1) << text;
  }
}

// JSON strings of the DAZ Studio files escape the characters: an
// independent parser gives the name back as it was.
TEST(TextNamesJson, DazStringsAreEscaped) {
  for (const Breaker& b : kBreakers) {
    SCOPED_TRACE(b.label);
    const std::string name = std::string("Skin") + b.text + "\"x\" : 1";
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("{\n", file);
    WriteDazJsonKeyValue(file, QTV_String(name.c_str()), QTV_String(name.c_str()), 1, kDazJsonQuoted | kDazJsonComma);
    WriteDazJsonKeyValue(file, "last", "1", 1, 0);
    std::fputs("}\n", file);
    std::rewind(file);
    std::string text;
    char buffer[256];
    for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, got);
    std::fclose(file);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
    rapidjson::Document document;
    document.Parse(text.c_str());
    ASSERT_FALSE(document.HasParseError()) << text;
    ASSERT_TRUE(document.HasMember(name.c_str())) << text;
    EXPECT_EQ(std::string(document[name.c_str()].GetString()), name);
    EXPECT_EQ(document.MemberCount(), 2u);
  }
}

}  // namespace
