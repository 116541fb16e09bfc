// Figure-host files written from the current object: the morph-injection
// pose and the material file, line by line, with the names kept on their
// lines, the node positions drawn from the writer's own generator and a
// failed write reported without a success message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/QTV_Random.h"
#include "events/QTV_EventIds.h"
#include "figurio/QTV_FigurioExport.h"
#include "io/figurio/figure_export_scene.h"
#include "platform/QTV_OS.h"

namespace fs = std::filesystem;

namespace {

// Checks two writers by exporting from small objects built in memory and reading the resulting
// files back as text. Each test sets up the mesh, its morphs or its material channels through the
// scene, calls the writer on a path in the test's own folder, then compares the text, the log and
// the picture beside it. The pose tests put their expected text together from this header, one
// head and tail per actor with the delta lines between, and a closing brace. The header leaves its
// outermost brace open for that, and it fits only the target PBMCC_01 and a morph called Smile.
const char* kPoseHeader =
    "{\n\tversion\n\t{\n\t\tnumber 9\n\t}\n\tactor BODY:1\n\t{\n\t\tchannels\n\t\t{\n"
    "\t\t\tvalueParm PBMCC_01\n\t\t\t{\n\t\t\tname Smile\n\t\t\thidden 0\n\t\t\tkeys\n\t\t\t{\n"
    "\t\t\t\tstatic 0\n\t\t\t\tk 0  1\n\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n";

// The head of an actor's target in the pose, up to its delta lines.
std::string ActorHead(const std::string& actor, int moved, int count) {
  // Here `moved` is the number of delta lines that follow and `count` the number of vertices in
  // the whole group. Three moved vertices of a group of 500 give indexes 3 and numbDeltas 500.
  return "\t\tactor " + actor + ":1\n\t\t{\n\t\t\tchannels\n\t\t\t{\n\t\ttargetGeom PBMCC_01\n\t\t\t{\n"
         "\t\t\tname Smile\n\t\t\thidden 0\n\t\t\tinterpStyleLocked 0\n"
         "\t\t\tvalueOpDeltaAdd\n\t\t\t\t\t\t\tFigure\n\t\t\t\t\t\t\tBODY:1\n\t\t\t\t\t\t\tSmile\n"
         "\t\t\tindexes " + std::to_string(moved) + "\n\t\t\tdeltaAddDelta 1.000000\n"
         "\t\t\tnumbDeltas " + std::to_string(count) + "\n\t\t\tdeltas\n\t\t\t\t{\n";
}
// Closes four blocks in turn: deltas, targetGeom, channels and actor. The brace of the file itself
// stays open for the next actor.
const char* kActorTail = "\t\t\t\t}\n\t\t\t}\n\t\t\t}\n\t\t}\n";

// 500 vertices in the group lHand (a strip of triangles over all of them),
// then three in rHand.
std::string HandsObj() {
  std::string obj;
  // The x runs along the strip while y alternates between 0 and 1, so no triangle collapses into a
  // line.
  for (int i = 0; i < 503; ++i) obj += "v " + std::to_string(i) + " " + std::to_string(i % 2) + " 0\n";
  obj += "g lHand\n";
  // OBJ counts vertices from 1. The last triangle is 498 499 500, so the strip uses each of the
  // first 500 vertices and the group holds exactly that many.
  for (int i = 1; i + 2 <= 500; ++i)
    obj += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
  // Counted from 0 these are vertices 500 to 502, so morph vertex 501 is number 1 within rHand.
  obj += "g rHand\nf 501 502 503\n";
  return obj;
}

using PoseExport = FigureExportScene;

TEST_F(PoseExport, WithoutAMovedVertexThePoseIsItsHeaderAndTheIconGoesBesideIt) {
  QTV_Object* object = ImportObj(HandsObj());
  ASSERT_NE(object, nullptr);
  // The single delta equals the threshold, and a vertex must exceed it to count as moved. The
  // morph therefore exists and is current, yet no actor block is written.
  AddMorph(object->GetMesh(), "Smile", {{0, 0, 1.1920929e-07f}});
  const std::string path = dir_ + "/Smile.pz2";
  // Drops whatever the import logged, so that the last check sees only messages of the export.
  log_.messages.clear();
  ASSERT_TRUE(io_->ExportMorphInjectionPose(path.c_str(), "PBMCC_01", 0)) << Warnings();
  EXPECT_EQ(ReadAll(path), std::string(kPoseHeader) + "}\n");
  EXPECT_EQ(ReadAll(dir_ + "/Smile.png"), ReadAll(std::string(QTV_OS::GetDataFolder().c_str()) + "Ternvale-Icon-91-91.PNG"));
  // ReadAll answers an empty string for a file it cannot open, so the comparison above would also
  // hold if both pictures were absent.
  EXPECT_FALSE(ReadAll(dir_ + "/Smile.png").empty());
  EXPECT_TRUE(log_.warnings.empty()) << Warnings();
  EXPECT_TRUE(log_.messages.empty()) << "the pose reports nothing when it succeeds";
}

TEST_F(PoseExport, MovedVerticesAreWrittenPerActorByTheirPositionInTheGroup) {
  QTV_Object* object = ImportObj(HandsObj());
  ASSERT_NE(object, nullptr);
  // One entry for each of the 503 vertices, all at rest; the lines below move single ones.
  std::vector<std::vector<float>> deltas(503, {0, 0, 0});
  deltas[10] = {0, 0.5f, 0};
  deltas[20] = {1, 0, 0};
  deltas[30] = {0, 0, -2};
  deltas[40] = {1.1920929e-07f, 0, 0};  // exactly the threshold: not moved
  // Just above the threshold, and still visible in eight decimals as 0.00000030.
  deltas[501] = {0, 0, 3e-7f};
  AddMorph(object->GetMesh(), "Smile", deltas);
  const std::string path = dir_ + "/Hands.pz2";
  ASSERT_TRUE(io_->ExportMorphInjectionPose(path.c_str(), "PBMCC_01", 0)) << Warnings();
  // Vertex 40 has no line and is not counted, which leaves 3 for lHand. In rHand the line reads d
  // 1, because 501 less the 500 vertices of lHand is 1.
  const std::string expected = std::string(kPoseHeader) + ActorHead("lHand", 3, 500) +
                               "\t\t\t\td 10 0.00000000 0.50000000 0.00000000\n"
                               "\t\t\t\td 20 1.00000000 0.00000000 0.00000000\n"
                               "\t\t\t\td 30 0.00000000 0.00000000 -2.00000000\n" + kActorTail +
                               ActorHead("rHand", 1, 3) + "\t\t\t\td 1 0.00000000 0.00000000 0.00000030\n" +
                               kActorTail + "}\n";
  EXPECT_EQ(ReadAll(path), expected);
}

TEST_F(PoseExport, AGroupStandsForTheActorOfItsNameUpToItsColon) {
  struct Case {
    const char* group;
    const char* actor;
  };
  // The name is cut at its first colon, and the pose adds its own :1 after it. With nothing before
  // the colon the actor's name is empty. In the last case the line break becomes a blank and the
  // colon cuts off c, giving "a b".
  for (const Case& c : {Case{"hip", "hip"}, Case{"rHand:2", "rHand"}, Case{"lHand:1", "lHand"}, Case{":7", ""},
                        Case{"a\nb:c", "a b"}})
    EXPECT_EQ(QTV_PoseActorName(c.group), c.actor) << c.group;
}

TEST_F(PoseExport, ControlCharactersInNamesBecomeBlanks) {
  QTV_Object* object = ImportObj("v 0 0 0\nv 1 0 0\nv 0 1 0\ng hip\nf 1 2 3\n");
  ASSERT_NE(object, nullptr);
  AddMorph(object->GetMesh(), "Smile", {{0, 1, 0}});
  const std::string path = dir_ + "/Injected.pz2";
  // The line break inside the name would otherwise start a line of its own in the pose. Carriage
  // return and line feed turn into one blank each, hence the two blanks after A below, and the
  // final control character leaves a blank at the end of the line.
  ASSERT_TRUE(io_->ExportMorphInjectionPose(path.c_str(), "A\r\nactor x\x01", 0)) << Warnings();
  const std::string text = ReadAll(path);
  EXPECT_TRUE(HasLine(text, "\t\t\tvalueParm A  actor x ")) << text;
  EXPECT_TRUE(HasLine(text, "\t\ttargetGeom A  actor x ")) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_FALSE(HasLine(text, "actor x"));
}

TEST_F(PoseExport, WithoutAnObjectOrAMorphTheFileIsLeftAlone) {
  const std::string path = Put("Kept.pz2", "kept");
  // Neither an object nor a morph exists yet, and only the missing object is reported: the export
  // stops at the first thing it lacks.
  EXPECT_FALSE(io_->ExportMorphInjectionPose(path.c_str(), "PBMCC_01", 0));
  EXPECT_EQ(log_.warnings, std::vector<std::string>{"Please choose (or import) an object before proceeding."});
  // Besides the warning, the refusal queues the event that shows the manager page.
  EXPECT_EQ(PumpEvents({eEventShowManagerPage}), std::vector<int32_t>{eEventShowManagerPage});
  EXPECT_EQ(ReadAll(path), "kept");
  EXPECT_FALSE(fs::exists(dir_ + "/Kept.png"));

  QTV_Object* object = AddQuad();
  // With an object in place the export gets as far as looking for the current morph, which is
  // cleared here explicitly.
  object->GetMesh()->GetMorphContainer().SetCurrentMorph(nullptr);
  log_.warnings.clear();
  EXPECT_FALSE(io_->ExportMorphInjectionPose(path.c_str(), "PBMCC_01", 0));
  EXPECT_EQ(log_.warnings, std::vector<std::string>{"Please choose a 'current' morph target."});
  EXPECT_EQ(ReadAll(path), "kept");
}

TEST_F(PoseExport, AFileThatCannotBeWrittenIsNamedAndNoIconIsCopied) {
  QTV_Object* object = AddQuad();
  AddMorph(object->GetMesh(), "Smile", {{0, 1, 0}});
  // The parent of this path is an ordinary file, so the system refuses with "Not a directory"
  // whatever rights the user running the test has.
  const std::string path = Put("plain", "a file") + "/Smile.pz2";
  EXPECT_FALSE(io_->ExportMorphInjectionPose(path.c_str(), "PBMCC_01", 0));
  EXPECT_EQ(log_.warnings, std::vector<std::string>{"Cannot open the file " + path +
                                                    ": cannot create a temporary file beside it: Not a directory"});
  EXPECT_FALSE(fs::exists(dir_ + "/plain/Smile.png"));
}

// ---- Material file ----------------------------------------------------------------

class MaterialFileExport : public FigureExportScene {
 protected:
  // Every channel of the quad's material left out but those named.
  QTV_Material* QuadMaterial(std::initializer_list<const char*> exported) {
    QTV_Object* object = AddQuad();
    QTV_Material* material = object->GetMesh()->GetMaterialAt(0);
    material->SetName("skin");
    // The casts give the braced list a single element type, the base class of the channels.
    for (QTV_MaterialChannel* channel : {static_cast<QTV_MaterialChannel*>(material->Color),
                                         static_cast<QTV_MaterialChannel*>(material->Bump),
                                         static_cast<QTV_MaterialChannel*>(material->Transparency),
                                         static_cast<QTV_MaterialChannel*>(material->Displacement),
                                         static_cast<QTV_MaterialChannel*>(material->Specular),
                                         static_cast<QTV_MaterialChannel*>(material->Glossy),
                                         static_cast<QTV_MaterialChannel*>(material->Ambient)}) {
      bool on = false;
      for (const char* name : exported) on |= std::string(channel->GetName().c_str()) == name;
      // The switch is set on all seven channels, off as well as on, so the outcome does not hang
      // on its default.
      channel->SetCustomPropertyBool("export/Mat/doExport", on, 0);
    }
    return material;
  }
  std::string Write(int32_t kind = 14, const char* name = "skin.pz2") {
    const std::string path = dir_ + "/" + name;
    // An ASSERT would not compile in a function that returns a value, so a failed write is noted
    // here and the test carries on with whatever can be read.
    EXPECT_TRUE(io_->WriteFigurioMaterialCollection(path.c_str(), kind)) << Warnings();
    return ReadAll(path);
  }
  // The names of the surface node's inputs, in order.
  static std::vector<std::string> InputNames(const std::string& text) {
    std::vector<std::string> names;
    // The prefix is 15 characters long: four tabs, the word, a blank and the opening quote. Taking
    // 16 off the length also drops the closing quote, so a line of 20 characters naming "Bump"
    // yields 4.
    for (const std::string& line : Lines(text))
      if (line.rfind("\t\t\t\tnodeInput \"", 0) == 0) names.push_back(line.substr(15, line.size() - 16));
    return names;
  }
};

TEST_F(MaterialFileExport, WithNothingExportedTheFileIsNineLinesNamedByItsKind) {
  QTV_Material* material = QuadMaterial({"Color"});
  // Switches the one remaining channel off again, so the material has nothing to export.
  material->SetCustomPropertyBool("export/Mat/doExport", false, 0);
  struct Case {
    int32_t kind;
    const char* section;
  };
  // Of these kinds only 15 changes the section's name; 0 gives the same file as 14.
  for (const Case& c : {Case{14, "figure"}, Case{15, "mtlCollection"}, Case{0, "figure"}}) {
    SCOPED_TRACE(c.kind);
    log_.messages.clear();
    const std::string path = dir_ + "/My.Mat.pz2";
    EXPECT_EQ(Write(c.kind, "My.Mat.pz2"),
              std::string("{\nversion\n\t{\n\tnumber 9\n\t}\n") + c.section + "\n\t{\n\t}\n}\n");
    EXPECT_EQ(log_.messages, std::vector<std::string>{"Exported the MAT file " + path});
    // Only the last extension is replaced: My.Mat.pz2 gets My.Mat.png, not My.png.
    EXPECT_TRUE(fs::exists(dir_ + "/My.Mat.png"));
  }
}

TEST_F(MaterialFileExport, ChannelValuesGoIntoTheMaterialLinesAndTheSurfaceInputs) {
  QTV_Material* material = QuadMaterial({"Color", "Transparency", "Bump", "Displacement"});
  material->Color->color[0] = 1.0f;
  material->Color->color[1] = 0.5f;
  material->Color->color[2] = 0.25f;
  material->Transparency->Strength = 0.25f;
  material->Bump->Strength = 0.5f;
  material->Displacement->Strength = 0.5f;
  // The diagonal is set by hand, so the displacement input expected below is pinned to a strength
  // of 0.5 on a mesh of diagonal 2, apart from the quad's real size.
  objects_->GetCurrentMesh()->GetBounds().diagonal = 2.0f;
  const std::string text = Write();
  const std::string head =
      "\tmaterial skin\n\t{\n\t\tKdColor 1.0000 0.5000 0.2500 1\n\t\ttMin 0.2500 \n\t\ttMax 0.2500 \n"
      "\t\tbumpStrength 0.5000 \n\t\ttextureMap NO_MAP\n \t\t\t\t0 0 \n\t\tbumpMap NO_MAP\n \t\t\t\t0 0 \n"
      "\t\ttransparencyMap NO_MAP\n \t\t\t\t0 0 \n\t\tshaderTree\n\t\t{\n\t\t\tnode \"figurio\" \"FigurioSurface\"\n"
      "\t\t\t{\n\t\t\t\tnodeInput \"Gradient_Bump\"\n";
  EXPECT_NE(text.find(head), std::string::npos) << text;
  // The inputs come in an order of the writer's own, bump before colour, not in the order the
  // channels were named above.
  EXPECT_EQ(InputNames(text), (std::vector<std::string>{"Gradient_Bump", "Bump", "Diffuse_Color", "Transparency_Max",
                                                         "Transparency_Min", "Displacement"}));
  // Values are printed from single-precision floats with eight decimals: 0.15 shows as 0.15000001
  // and 103.2 as 103.19999695.
  for (const char* value : {"\t\t\t\t\tvalue 0.15000001 -1.00000000 1.00000000",
                            "\t\t\t\t\tvalue 0.50000000 -10.00000000 10.00000000",
                            "\t\t\t\t\tvalue 1.00000000 0.50000000 0.25000000",
                            "\t\t\t\t\tvalue 0.25000000 0.00000000 1.00000000",
                            "\t\t\t\t\tvalue 103.19999695 0.00000000 1.00000000"})
    EXPECT_TRUE(HasLine(text, value)) << value << "\n" << text;
  EXPECT_EQ(text.find("node \"image_map\""), std::string::npos) << "no map, no image node";
  EXPECT_EQ(text.find("\"QTV_Color_Image_Map\""), std::string::npos);
  // The length is tested first, because on a shorter text the unsigned subtraction would wrap
  // round and compare would throw.
  EXPECT_TRUE(text.size() > 12 && text.compare(text.size() - 12, 12, "\t\t}\n\t}\n\t}\n}\n") == 0) << text;
}

TEST_F(MaterialFileExport, MapsAreNamedFromTheirRuntimeFolderAndTaggedOnlyDropsTheRest) {
  QTV_Material* material = QuadMaterial({"Color", "Bump", "Transparency"});
  material->SetName("skin\r\ntMax 9");
  QTV_Mesh* mesh = objects_->GetCurrentMesh();
  // BindMap only records this path; no such picture is created. The written name starts at the
  // runtime folder, found in either spelling, and keeps the path's own letter case with colons for
  // slashes.
  BindMap(mesh, material->Color, "a.png", dir_ + "/Content/runtime/textures/a.png");
  QTV_MaterialMapSource* bump = BindMap(mesh, material->Bump, "b.png", dir_ + "/Content/Runtime/Textures/b.png");
  std::string text = Write();
  EXPECT_TRUE(HasLine(text, "\tmaterial skin  tMax 9")) << text;
  EXPECT_TRUE(HasLine(text, "\t\ttextureMap \":runtime:textures:a.png\"")) << text;
  EXPECT_TRUE(HasLine(text, "\t\t\t\t\tfile \":runtime:textures:a.png\"")) << text;
  EXPECT_TRUE(HasLine(text, "\t\t\t\t\tnode \"QTV_Color_Image_Map\"")) << text;
  EXPECT_TRUE(HasLine(text, "\t\tbumpMap \":Runtime:Textures:b.png\"")) << text;

  // Only channels whose map is tagged take part: Color's map is not, and
  // Transparency has none.
  material->SetName("skin");
  // The tag belongs to the map source, not to the channel or its binding.
  bump->SetCustomPropertyBool("utility/tagItem", true, 0);
  io_->SetCustomPropertyBool("export/VK/exportTaggedMapsOnly", true, 0);
  text = Write();
  // These words are searched for anywhere in the text, so the material had to be renamed first:
  // its earlier name contained tMax.
  for (const char* gone : {"KdColor", "textureMap", "Diffuse_Color", "QTV_Color_Image_Map", "tMin", "tMax",
                           "transparencyMap", "Transparency_Max", "QTV_Trans_Image_Map"})
    EXPECT_EQ(text.find(gone), std::string::npos) << gone << "\n" << text;
  EXPECT_TRUE(HasLine(text, "\t\tbumpStrength 1.0000 ")) << text;
  EXPECT_TRUE(HasLine(text, "\t\t\tnode \"image_map\" \"QTV_Bump_Image_Map\"")) << text;
}

TEST_F(MaterialFileExport, NodePositionsComeFromTheWritersOwnGenerator) {
  QTV_Material* material = QuadMaterial({"Color", "Bump"});
  QTV_Mesh* mesh = objects_->GetCurrentMesh();
  BindMap(mesh, material->Color, "a.png", dir_ + "/a.png");
  BindMap(mesh, material->Bump, "b.png", dir_ + "/b.png");
  // Each call takes eight numbers and so moves the program-wide generator on.
  auto draws = [] {
    std::vector<int32_t> values;
    for (int i = 0; i < 8; ++i) values.push_back(QTV_RandomInt(1000000));
    return values;
  };
  QTV_RandomSeed(4242);
  // The reference sequence, drawn with no export in between. Seeding with the same number again
  // below must lead to the same eight values after two exports.
  const std::vector<int32_t> untouched = draws();

  io_->MaterialNodeSeed = 7;
  QTV_RandomSeed(4242);
  // Read after the test's own seeding, so that a later difference could come only from the writer.
  const uint32_t seeds = QTV_RandomSeedCount();
  const std::string first = Write(14, "first.pz2");
  const std::string second = Write(14, "second.pz2");
  EXPECT_EQ(QTV_RandomSeedCount(), seeds) << "the program-wide generator is not reseeded";
  EXPECT_EQ(draws(), untouched) << "the program-wide generator's sequence goes on as if nothing drew from it";
  EXPECT_EQ(first, second) << "one seed, one file";
  int positions = 0;
  for (const std::string& line : Lines(first)) {
    int x = -1, y = -1;
    // Lines that do not yield both numbers are skipped. Blanks in the format match any run of
    // white space, so the depth of the tabs is not checked here.
    if (std::sscanf(line.c_str(), "\t\t\t\tpos %d %d", &x, &y) != 2) continue;
    ++positions;
    EXPECT_GE(x, 200);
    EXPECT_LE(x, 599);
    EXPECT_GE(y, 0);
    EXPECT_LE(y, 399);
  }
  // Two maps are bound and two positions expected. Without this count the loop would also pass on
  // a file with no position at all.
  EXPECT_EQ(positions, 2);
}

TEST_F(MaterialFileExport, AFileThatCannotBeWrittenIsNamedWithoutASuccessMessage) {
  QuadMaterial({"Color"});
  const std::string path = Put("plain", "a file") + "/skin.pz2";
  EXPECT_FALSE(io_->WriteFigurioMaterialCollection(path.c_str(), 14));
  EXPECT_EQ(log_.warnings, std::vector<std::string>{"Cannot create the file " + path +
                                                    ": cannot create a temporary file beside it: Not a directory"});
  // The streamed part is evaluated only when the check fails, and then the list has a first entry.
  EXPECT_TRUE(log_.messages.empty()) << log_.messages.front();
  EXPECT_EQ(ReadAll(dir_ + "/plain"), "a file");

  // A folder where the file would go is left as it is.
  const std::string folder = dir_ + "/taken.pz2";
  // The folder has something in it, so the test also shows that its contents survive the refused
  // write.
  fs::create_directories(folder + "/inside");
  log_.warnings.clear();
  EXPECT_FALSE(io_->WriteFigurioMaterialCollection(folder.c_str(), 14));
  EXPECT_EQ(log_.warnings, std::vector<std::string>{"Cannot create the file " + folder + ": it is not a file: Is a directory"});
  EXPECT_TRUE(fs::is_directory(folder + "/inside"));
  EXPECT_FALSE(fs::exists(dir_ + "/taken.png"));
}

TEST_F(MaterialFileExport, WithoutACurrentObjectNothingIsTouched) {
  const std::string path = Put("kept.pz2", "kept");
  // The scene creates no object by itself, so there is no current one here.
  EXPECT_FALSE(io_->WriteFigurioMaterialCollection(path.c_str(), 14));
  EXPECT_EQ(ReadAll(path), "kept");
  EXPECT_TRUE(log_.messages.empty());
}

}  // namespace
