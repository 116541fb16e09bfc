// Morph targets written back into a copy of a character file: targets in the
// actors whose vertices a morph moves, the BODY dial, the change threshold,
// the order of several morphs, a second export, the preview picture beside
// the file and the cases where nothing can be written.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/manager/io_manager_scene.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "platform/QTV_OS.h"
#include "qtv_file_size_limit.h"

namespace fs = std::filesystem;

namespace {

// Actors BODY:1 and hip:1, each twice; the figure's name a stock reference.
const char* kCharacter =
    "{\nversion\n\t{\n\tnumber 4.01\n\t}\nfigureResFile figure.obj\n"
    "actor BODY:1\n\t{\n\tname BODY\n\t}\nactor hip:1\n\t{\n\tname hip\n\t}\n"
    "figure\n\t{\n\tname GetStringRes(1024,1)\n\troot hip:1\n\t}\n"
    "actor BODY:1\n\t{\n\tchannels\n\t\t{\n\t\txTran xtran\n\t\t\t{\n\t\t\t}\n\t\t}\n\t}\n"
    "actor hip:1\n\t{\n\tchannels\n\t\t{\n\t\tyrot yrot\n\t\t\t{\n\t\t\t}\n\t\t}\n\t}\n}\n";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class CR2InjectionScene : public IOManagerScene {
 protected:
  CR2InjectionScene() : IOManagerScene("cr2_injection") {}
  void SetUp() override {
    IOManagerScene::SetUp();
    if (HasFatalFailure()) return;
    io_->ExportMorphs = true;
    io_->CR2SetupFullBodyMorphs = true;
    io_->CR2SaveNewOBJ = false;
    io_->CR2AutoRig = false;
    // The group hip: a triangle of three vertices.
    object_ = io_->ImportObjFile(WriteFile("figure.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng hip\nf 1 2 3\n").c_str());
    ASSERT_NE(object_, nullptr);
    source_ = WriteFile("figure.cr2", kCharacter);
  }
  // A morph of the object moving its vertices by the deltas given.
  void AddMorph(const char* name, const std::vector<std::vector<float>>& deltas) {
    QTV_Mesh* mesh = object_->GetMesh();
    QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
    QTV_Morph* morph = morphs.CreateMorph(morphs.GetMorphGroup());
    morph->SetName("%s", name);
    morphs.BeginUsingMorph(morph);
    for (size_t v = 0; v < deltas.size(); ++v)
      for (int a = 0; a < 3; ++a) morph->GetVertex(static_cast<int32_t>(v))[a] = deltas[v][a];
    morph->MarkDeltasChanged();
    morphs.EndUsingMorph(morph);
  }
  // The lines of the written file, each without its leading tabs.
  static std::string Flattened(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
      if (lineStart && c == '\t') continue;
      lineStart = c == '\n';
      out += c;
    }
    return out;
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

  QTV_Object* object_ = nullptr;
  std::string source_;
};

TEST_F(CR2InjectionScene, AMorphBecomesATargetOfItsActorAndADialOfTheBody) {
  AddMorph("Lift", {{0, 0, 1}, {0, 0, 1.1920929e-7f}, {0, 0, 2e-7f}});
  const std::string out = root_ + "/Out.cr2";
  ASSERT_TRUE(io_->InjectMorphsIntoCR2File(source_.c_str(), out.c_str())) << Warnings();
  const std::string text = Flattened(ReadAll(out));
  const std::string target =
      "targetGeom Lift\n{\nname Lift\ninitValue 0\nhidden 0\nforceLimits 4\nmin -100000\nmax 100000\n"
      "trackingScale 0.0196772\nkeys \n{\nstatic 0\nk 0 0\n}\ninterpStyleLocked 0\nvalueOpDeltaAdd \nBody \n"
      "hip:1 \nLift \ndeltaAddDelta 1.0\nindexes 2\nnumbDeltas 3\ndeltas \n{\n"
      "d 0 0.00000000 0.00000000 1.00000000\nd 2 0.00000000 0.00000000 0.00000020\n}\n}\nyrot yrot\n";
  EXPECT_NE(text.find("actor hip:1\n{\nchannels \n{\n" + target), std::string::npos) << text;
  const std::string dial =
      "actor BODY:1\n{\nchannels \n{\nvalueParm Lift\n{\nname Lift\ninitValue 0\nhidden 0\nforceLimits 4\n"
      "min -10000\nmax 10000\ntrackingScale 0.02\nkeys \n{\nstatic 0\nk 0 0\n}\ninterpStyleLocked 0\n}\nxTran xtran\n";
  EXPECT_NE(text.find(dial), std::string::npos) << text;
  EXPECT_EQ(Occurrences(text, "targetGeom"), 1) << "no target in the body";
  // The preview beside it is the program's icon.
  const std::string icon = ReadAll(std::string(QTV_OS::GetDataFolder().c_str()) + "Ternvale-Icon-91-91.PNG");
  ASSERT_FALSE(icon.empty()) << "the icon ships in the Data folder";
  EXPECT_EQ(ReadAll(root_ + "/Out.png"), icon);
}

TEST_F(CR2InjectionScene, SeveralMorphsAndASecondExport) {
  AddMorph("A", {{0, 0, 1}});
  AddMorph("B", {{0, 1, 0}});
  const std::string out = root_ + "/Twice.cr2";
  ASSERT_TRUE(io_->InjectMorphsIntoCR2File(source_.c_str(), out.c_str()));
  std::string text = Flattened(ReadAll(out));
  EXPECT_LT(text.find("targetGeom B"), text.find("targetGeom A")) << "the later morph comes first";
  EXPECT_LT(text.find("valueParm B"), text.find("valueParm A"));
  // Into the written file again, in place: one dial and one target a name.
  ASSERT_TRUE(io_->InjectMorphsIntoCR2File(out.c_str(), out.c_str()));
  text = Flattened(ReadAll(out));
  EXPECT_EQ(Occurrences(text, "valueParm A\n"), 1) << text;
  EXPECT_EQ(Occurrences(text, "valueParm B\n"), 1);
  EXPECT_EQ(Occurrences(text, "targetGeom A\n"), 1);
  EXPECT_EQ(Occurrences(text, "targetGeom B\n"), 1);
}

TEST_F(CR2InjectionScene, ADifferentPreviewIsKept) {
  AddMorph("Lift", {{0, 0, 1}});
  WriteFile("Kept.png", "a picture of its own");
  ASSERT_TRUE(io_->InjectMorphsIntoCR2File(source_.c_str(), (root_ + "/Kept.cr2").c_str()));
  EXPECT_EQ(ReadAll(root_ + "/Kept.png"), "a picture of its own");
}

TEST_F(CR2InjectionScene, NothingWrittenIsReported) {
  AddMorph("Lift", {{0, 0, 1}});
  // Actors that appear once take no morph: the user hears of it.
  const std::string once = WriteFile("once.cr2",
                                     "{\nfigureResFile figure.obj\nactor BODY:1\n\t{\n\tchannels\n\t\t{\n\t\t}\n\t}\n"
                                     "actor hip:1\n\t{\n\tchannels\n\t\t{\n\t\t}\n\t}\nfigure\n\t{\n\t}\n}\n");
  ASSERT_TRUE(io_->InjectMorphsIntoCR2File(once.c_str(), (root_ + "/Once.cr2").c_str()));
  EXPECT_TRUE(WarnedWith("No morph target could be written")) << Warnings();
  EXPECT_EQ(Occurrences(ReadAll(root_ + "/Once.cr2"), "targetGeom"), 0);

  // A file that cannot be written: false, named, the source as it was.
  log_.warnings.clear();
  const std::string before = ReadAll(source_);
  EXPECT_FALSE(io_->InjectMorphsIntoCR2File(source_.c_str(), (root_ + "/missing/Out.cr2").c_str()));
  EXPECT_TRUE(WarnedWith(root_ + "/missing/Out.cr2")) << Warnings();
  EXPECT_FALSE(fs::exists(root_ + "/missing/Out.png"));
  EXPECT_EQ(ReadAll(source_), before);
}

TEST_F(CR2InjectionScene, AFailedWriteIntoTheSourceKeepsItWhole) {
  AddMorph("Lift", {{0, 0, 1}});
  const std::string before = ReadAll(source_);
  // The written file outgrows what may be written.
  const int report = RunWithFileSizeLimit(64, [&] {
    int bits = 0;
    if (io_->InjectMorphsIntoCR2File(source_.c_str(), source_.c_str())) bits |= 1;
    if (!WarnedWith("The file " + source_ + " could not be written")) bits |= 2;
    return bits;
  });
  EXPECT_EQ(report, 0) << "1: answered success, 2: not reported naming the file";
  EXPECT_EQ(ReadAll(source_), before);
  for (const auto& entry : fs::directory_iterator(root_))
    EXPECT_EQ(entry.path().filename().string().find("figure.cr2."), std::string::npos) << entry.path();
}

TEST_F(CR2InjectionScene, AFigureWithoutNameOrRootLinesLeavesThoseLinesEmpty) {
  AddMorph("Lift", {{0, 0, 1}});
  // The first file states both; the second neither, and must not take the first's.
  ASSERT_TRUE(io_->InjectMorphsIntoCR2File(source_.c_str(), (root_ + "/Named.cr2").c_str()));
  EXPECT_NE(Flattened(ReadAll(root_ + "/Named.cr2")).find("valueOpDeltaAdd \nBody \nhip:1 \nLift \n"),
            std::string::npos);
  std::string bare = kCharacter;
  for (const char* line : {"\tname GetStringRes(1024,1)\n", "\troot hip:1\n"}) bare.erase(bare.find(line), std::strlen(line));
  const std::string unnamed = WriteFile("unnamed.cr2", bare);
  const std::string out = root_ + "/Unnamed.cr2";
  ASSERT_TRUE(io_->InjectMorphsIntoCR2File(unnamed.c_str(), out.c_str())) << Warnings();
  const std::string text = Flattened(ReadAll(out));
  const size_t op = text.find("valueOpDeltaAdd \n");
  ASSERT_NE(op, std::string::npos) << text;
  const std::string driver = text.substr(op, text.find("deltaAddDelta", op) - op);
  EXPECT_EQ(driver.find("Body"), std::string::npos) << driver;
  EXPECT_EQ(driver.find("hip:1"), std::string::npos) << driver;
  EXPECT_NE(driver.find("\nLift \n"), std::string::npos) << driver;
}

}  // namespace
