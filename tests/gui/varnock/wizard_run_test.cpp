// The conversion run of the Final page with a hand-made pack that maps Spot
// onto itself: the progress texts, master files, the outcome of a completed,
// failed or cancelled run, and the switches put back on every way out.
#include <wx/evtloop.h>
#include <wx/progdlg.h>

#include <functional>

#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "frame/QTV_ProgressDialog.h"
#include "frame/QTV_UTF8.h"
#include "gui/varnock/wizard_scene.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_MapManager.h"

namespace {

using namespace QTV::GUI;
using Option = QTV_IOManagerInterface::WindowOption;

// Watches the progress dialog through every event the toolkit handles while
// it is up: its title and each new message, with the tag switch of the
// export at that moment; presses Cancel once the message reads `cancelAt`,
// presses Cancel once the file `cancelOnceExists` names is there; and calls
// `onMessage` once with the first message that reads `callAt`.
class ProgressWatch : public wxEventFilter {
 public:
  ProgressWatch() { wxEvtHandler::AddFilter(this); }
  ~ProgressWatch() override { wxEvtHandler::RemoveFilter(this); }
  int FilterEvent(wxEvent&) override {
    wxProgressDialog* dialog = Progress_GetDialog();
    if (!dialog || inside_) return Event_Skip;
    inside_ = true;
    title = dialog->GetTitle().utf8_string();
    const std::string message = dialog->GetMessage().utf8_string();
    if (messages.empty() || messages.back() != message) {
      messages.push_back(message);
      tagged.push_back(QTV_IOManagerInterface::Get().GetCustomPropertyBool("export/VK/exportTaggedMapsOnly"));
    }
    if (!callAt.empty() && message == callAt && onMessage) {
      auto call = std::move(onMessage);
      onMessage = nullptr;
      call();
    }
    if (!cancelled && ((!cancelAt.empty() && message == cancelAt) ||
                       (!cancelOnceExists.empty() && std::filesystem::exists(cancelOnceExists)))) {
      cancelled = true;
      if (wxWindow* cancel = dialog->FindWindow(wxID_CANCEL)) {
        wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
        click.SetEventObject(cancel);
        cancel->GetEventHandler()->ProcessEvent(click);
      }
    }
    inside_ = false;
    return Event_Skip;
  }
  std::string title;
  std::vector<std::string> messages;
  std::vector<bool> tagged;
  std::string cancelAt;
  std::string cancelOnceExists;
  bool cancelled = false;
  std::string callAt;
  std::function<void()> onMessage;

 private:
  bool inside_ = false;
};

// Records, for every box, its text and whether the progress dialog was
// still up when it was shown; the box then goes on to the handler before.
class BoxWatch {
 public:
  BoxWatch() : previous_(QTV_OS::GetBoxHandler()) {
    current_ = this;
    QTV_OS::SetBoxHandler(&OnBox);
  }
  ~BoxWatch() {
    QTV_OS::SetBoxHandler(previous_);
    current_ = nullptr;
  }
  bool ProgressWasUp(const std::string& text) const {
    for (const auto& [shown, up] : boxes)
      if (shown == text) return up;
    ADD_FAILURE() << "no box " << text;
    return true;
  }
  std::vector<std::pair<std::string, bool>> boxes;

 private:
  static long OnBox(const QTV_String& text, const char* caption, long style) {
    current_->boxes.emplace_back(text.GetData(), Progress_GetDialog() != nullptr);
    return current_->previous_(text, caption, style);
  }
  QTV_OS::BoxHandler previous_;
  static inline BoxWatch* current_ = nullptr;
};

class WizardRunTest : public WizardScene {
 protected:
  void SetUp() override {
    WizardScene::SetUp();
    if (HasFatalFailure()) return;
    final_ = Get<VarnockWizardWindow_Final>();
    std::ifstream in(QTV_TestDataFile("/models/spot/spot_triangulated.obj"), std::ios::binary);
    spot_ = "usemtl Skin\n" + std::string(std::istreambuf_iterator<char>(in), {});
    std::filesystem::create_directories(root_ + "/out/Runtime");
    std::filesystem::create_directories(root_ + "/content/Runtime/Textures");
    std::filesystem::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"),
                               root_ + "/content/Runtime/Textures/spot_texture.png");
  }

  // The pack: one 64 x 64 group over Skin whose every texel reads its own
  // texel of the source; without "a01.dat" when asked; with the lookup's
  // bytes replaced when given.
  void MakePack(bool withDestination = true, const std::string& source = std::string(),
                const std::string& lookupBytes = std::string()) {
    const int side = 64;
    std::string lookup(static_cast<size_t>(side) * side * sizeof(QTV_LookupEntry), '\0');
    auto* entries = reinterpret_cast<QTV_LookupEntry*>(lookup.data());
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) entries[y * side + x] = {(x + 0.5f) / side, (y + 0.5f) / side, 0};
    std::vector<zip_fixture::Entry> members = {
        {"settings.ini", "description Spot to spot\nsourceObj spot*\ndestObj spot*\n"},
        {"DestMapGroups.txt", "group Body 64 64\nmat Skin\nDISABLE_MANUAL_BLEED\n"},
        {"SourceBleedIndices.txt", "Skin 1\n"},
        {"DestBleedIndices.txt", "Skin 1\n"},
        {"_S2D_Body.raw", lookupBytes.empty() ? lookup : lookupBytes, 0},
        {"source.obj", source.empty() ? spot_ : source},
    };
    if (withDestination) members.push_back({"a01.dat", spot_});
    WriteFile(root_ + "/VarnockData/Spot.VKPack", zip_fixture::Build(members));
    LoadConfigurations();
    ASSERT_NE(Job().currentConfiguration, nullptr);
  }

  // A material pose binding Spot's texture (or the texture named) to Skin
  // (or the material named).
  std::string Pose(const std::string& name, const std::string& material = "Skin",
                   const std::string& texture = "spot_texture.png") {
    const std::string path = root_ + "/content/Runtime/Libraries/Pose/" + name + ".pz2";
    WriteFile(path, "{\nversion\n{\nnumber 4\n}\nfigure\n{\nmaterial " + material +
                        "\n{\nKdColor 1 1 1 1\ntextureMap \":Runtime:Textures:" + texture + "\"\n}\n}\n}\n");
    return path;
  }
  // A pack of two groups, Body over Skin and Eyes over Eyes, on a Spot whose
  // last face is the eyes', and a pose binding Spot's texture to both.
  std::string TwoGroupPackAndPose(const std::string& name) {
    const int side = 64;
    std::string lookup(static_cast<size_t>(side) * side * sizeof(QTV_LookupEntry), '\0');
    auto* entries = reinterpret_cast<QTV_LookupEntry*>(lookup.data());
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) entries[y * side + x] = {(x + 0.5f) / side, (y + 0.5f) / side, 0};
    std::string twoMaterials = spot_;
    twoMaterials.insert(twoMaterials.rfind("\nf ") + 1, "usemtl Eyes\n");
    WriteFile(root_ + "/VarnockData/Spot.VKPack",
              zip_fixture::Build({
                  {"settings.ini", "description Spot to spot\nsourceObj spot*\ndestObj spot*\n"},
                  {"DestMapGroups.txt", "group Body 64 64\nmat Skin\ngroup Eyes 64 64\nmat Eyes\nDISABLE_MANUAL_BLEED\n"},
                  {"SourceBleedIndices.txt", "Skin 1\nEyes 2\n"},
                  {"DestBleedIndices.txt", "Skin 1\nEyes 2\n"},
                  {"_S2D_Body.raw", lookup, 0},
                  {"_S2D_Eyes.raw", lookup, 0},
                  {"source.obj", twoMaterials},
                  {"a01.dat", twoMaterials},
              }));
    LoadConfigurations();
    EXPECT_NE(Job().currentConfiguration, nullptr);
    const std::string path = root_ + "/content/Runtime/Libraries/Pose/" + name + ".pz2";
    std::string materials;
    for (const char* material : {"Skin", "Eyes"})
      materials += std::string("material ") + material +
                   "\n{\nKdColor 1 1 1 1\ntextureMap \":Runtime:Textures:spot_texture.png\"\n}\n";
    WriteFile(path, "{\nversion\n{\nnumber 4\n}\nfigure\n{\n" + materials + "}\n}\n");
    return path;
  }
  std::string Preset(const std::string& source) const {
    return root_ + "/out/People/MyConversion/VK-" + source + ".DUF";
  }

  void FillJob(const std::vector<std::string>& files) {
    VarnockConversionJob& job = Job();
    job.sourceFiles = files;
    job.outputFolder = root_ + "/out/";
    job.materialFilePath = "MyConversion/VK-%SOURCE%";
    job.textureFilesPath = "MyConversion/VK-%SOURCE%-%GROUP%-%CHANNEL%";
    job.imageFormat = "PNG";
    job.outputSize = 2;
    job.enhancedFilterStrength = 0.0f;
    job.clientMode = true;
    job.destinationFile.clear();
  }

  std::string Written(const std::string& source, const std::string& group = "Body") const {
    return root_ + "/out/Runtime/Textures/MyConversion/VK-" + source + "-" + group + "-Color.png";
  }

  // Presses "Transform" on the shown Final page with distinctive import
  // options, then checks what every way out puts back.
  void Transform() {
    ShowOnly(final_);
    IO().SetWindowOption(Option::ImportMaps, false);
    IO().SetWindowOption(Option::ImportMorphs, true);
    handler_ = QTV_OS::GetHandlers().messageHandler;
    const std::string folders[] = {"/home/user/imports/", "/home/user/exports/", "/home/user/images/",
                                   "/home/user/projects/"};
    engine_->importFolder = folders[0].c_str();
    engine_->exportFolder = folders[1].c_str();
    engine_->imagesFolder = folders[2].c_str();
    engine_->projectsFolder = folders[3].c_str();
    Click(final_->GetTransformButton());
    const std::vector<int32_t> posted = PumpEvents({eEventResetAllViewports, eEventUpdateInterface});
    for (int32_t id : {eEventResetAllViewports, eEventUpdateInterface})
      EXPECT_NE(std::find(posted.begin(), posted.end(), id), posted.end()) << id;
    EXPECT_FALSE(engine_->GetCustomPropertyBool("autoWrapUVs"));
    EXPECT_FALSE(IO().GetCustomPropertyBool("utility/tagImportedMaps"));
    EXPECT_FALSE(IO().GetCustomPropertyBool("export/VK/exportTaggedMapsOnly"));
    EXPECT_FALSE(IO().GetWindowOption(Option::ImportMaps));
    EXPECT_TRUE(IO().GetWindowOption(Option::ImportMorphs));
    EXPECT_TRUE(QTV_GetMapManager()->IsOverlapTestEnabled());
    EXPECT_TRUE(QTV_GetMapManager()->GetTestForOverlapDefault());
    EXPECT_EQ(QTV_OS::GetHandlers().messageHandler, handler_) << "the message handler is back";
    // The run's imports read the pack's temporary copies: the user's folders stay as they were.
    EXPECT_STREQ(engine_->importFolder.GetData(), folders[0].c_str());
    EXPECT_STREQ(engine_->exportFolder.GetData(), folders[1].c_str());
    EXPECT_STREQ(engine_->imagesFolder.GetData(), folders[2].c_str());
    EXPECT_STREQ(engine_->projectsFolder.GetData(), folders[3].c_str());
    EXPECT_EQ(final_->GetEngine(), nullptr);
    EXPECT_EQ(Progress_GetDialog(), nullptr);
    EXPECT_TRUE(final_->IsShown());
  }

  static QTV_IOManagerInterface& IO() { return QTV_IOManagerInterface::Get(); }

  // The program's main loop: the progress dialog yields through it.
  wxGUIEventLoop loop_;
  wxEventLoopActivator activeLoop_{&loop_};
  VarnockWizardWindow_Final* final_ = nullptr;
  std::string spot_;
  QTV_OS::TextHandler handler_ = nullptr;
};

TEST_F(WizardRunTest, ACompletedRunConvertsEveryFileAndMovesOn) {
  MakePack();
  FillJob({Pose("s1"), Pose("s2"), Pose("s3")});
  ProgressWatch watch;
  Transform();
  EXPECT_EQ(watch.title, "Transforming...");
  EXPECT_EQ(watch.messages, (std::vector<std::string>{"Please wait while the textures are being transformed...",
                                                      "Transforming (1 of 3 )", "Transforming (2 of 3 )",
                                                      "Transforming (3 of 3 )"}));
  for (const char* source : {"s1", "s2", "s3"}) EXPECT_TRUE(std::filesystem::exists(Written(source))) << source;
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{
                             "The transformation has been completed.\n\nThe textures and the preset file have been "
                             "saved.\n\nThe character will not appear in the Ternvale viewport because a destination "
                             "file was not specified."});
  EXPECT_EQ(CountObjects(), 0) << "without a destination the scene is emptied";
  EXPECT_TRUE(final_->IsAdvancePending());
  EXPECT_TRUE(PumpUntil([&] { return Shown() == Get<VarnockWizardWindow_AfterTransformation>(); }, 2500));
  // The page keeps its text and says where the files went.
  const std::string shown = ToUTF8String(Get<VarnockWizardWindow_AfterTransformation>()->GetTextLabel()->GetLabel());
  EXPECT_EQ(shown.rfind("Click next to perform another transformation", 0), 0u) << shown;
  for (const char* source : {"s1", "s2", "s3"}) {
    const std::string folder = std::filesystem::path(Written(source)).parent_path().string() + "/";
    EXPECT_NE(shown.find("\n" + folder), std::string::npos) << folder << " in\n" << shown;
  }
  EXPECT_EQ(engine_->conversionContentFolder.GetData(), root_ + "/out/");
  EXPECT_STREQ(engine_->conversionOutputPattern.GetData(), "MyConversion/VK-%SOURCE%-%GROUP%-%CHANNEL%");
}

TEST_F(WizardRunTest, VarnockFinishesACompletedRunWithoutABox) {
  ProgramNameScope varnock("Varnock");
  MakePack();
  FillJob({Pose("s1")});
  Transform();
  EXPECT_TRUE(std::filesystem::exists(Written("s1")));
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_EQ(CountObjects(), 0);
  EXPECT_TRUE(PumpUntil([&] { return Shown() == Get<VarnockWizardWindow_AfterTransformation>(); }, 2500));
}

TEST_F(WizardRunTest, MasterWithSkipConvertsTheOtherFilesOnFreshMasterCopies) {
  MakePack();
  FillJob({Pose("master"), Pose("s2"), Pose("s3")});
  VarnockFirstFileIsMaster() = true;
  VarnockSkipMasterFile() = true;
  ProgressWatch watch;
  Transform();
  EXPECT_EQ(watch.messages, (std::vector<std::string>{"Please wait while the textures are being transformed...",
                                                      "Transforming (2 of 3 )", "Transforming (3 of 3 )"}));
  ASSERT_EQ(watch.tagged.size(), 3u);
  EXPECT_EQ(watch.tagged, (std::vector<bool>{false, false, true})) << "file 3's materials load with the switch on";
  EXPECT_FALSE(std::filesystem::exists(Written("master")));
  EXPECT_TRUE(std::filesystem::exists(Written("s2")));
  EXPECT_TRUE(std::filesystem::exists(Written("s3")));
  EXPECT_TRUE(PumpUntil([&] { return Shown() == Get<VarnockWizardWindow_AfterTransformation>(); }, 2500));
}

TEST_F(WizardRunTest, AnOutOfDatePackCancelsAndTheFinalPageStays) {
  MakePack(false);
  FillJob({Pose("s1")});
  Transform();
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{
                             "This transformation pack appears to be out of date.\n\nPlease download and install the "
                             "latest Texture Transformation package(s).\n\nError #1",
                             "Texture Transformation cancelled"}));
  EXPECT_EQ(CountObjects(), 0);
  EXPECT_FALSE(final_->IsAdvancePending());
  PumpFor(1300);
  EXPECT_EQ(Shown(), final_) << "a cancelled run shows the Final page again";
}

TEST_F(WizardRunTest, CancelInTheSecondFileLoadsNoFurtherFile) {
  MakePack();
  // A third file that would fail its load with a box of its own.
  FillJob({Pose("s1"), Pose("s2"), root_ + "/content/missing.pz2"});
  ProgressWatch watch;
  watch.cancelAt = "Transforming (2 of 3 )";
  Transform();
  EXPECT_TRUE(watch.cancelled);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Texture Transformation cancelled"});
  EXPECT_TRUE(std::filesystem::exists(Written("s1")));
  EXPECT_FALSE(std::filesystem::exists(Written("s2")));
  EXPECT_EQ(CountObjects(), 0);
  PumpFor(1300);
  EXPECT_EQ(Shown(), final_);
}

// In Ternvale and in Varnock, where the Final page is the only window the
// program keeps.
TEST_F(WizardRunTest, ARunThatCannotStartStillPutsEverythingBack) {
  for (const char* program : {"Ternvale", "Varnock"}) {
    SCOPED_TRACE(program);
    ProgramNameScope name(program);
    MakePack();
    FillJob({Pose("s1")});
    Job().currentConfiguration = nullptr;
    Transform();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Current configuration has not been set"});
    PumpFor(1300);
    EXPECT_EQ(Shown(), final_);
    if (std::string(program) == "Varnock") {
      EXPECT_TRUE(final_->IsShownOnScreen()) << "the program keeps a window";
    }
  }
}

// File 1 is converted (its load and the client mode changed the switches:
// autoWrapUVs on, the message handler off, overlap tests off, the import
// options set for the source), then file 2 cannot start: everything is put
// back, no further file is loaded, the scene is emptied and the Final page
// is shown again, in Ternvale and in Varnock, where that page is the only
// window the program has.
TEST_F(WizardRunTest, ARunThatStopsAfterChangingTheSwitchesPutsEveryOneBack) {
  for (const char* program : {"Ternvale", "Varnock"}) {
    SCOPED_TRACE(program);
    ProgramNameScope name(program);
    MakePack();
    FillJob({Pose("s1"), Pose("s2"), Pose("s3")});
    ProgressWatch watch;
    bool switched = false;
    watch.callAt = "Transforming (2 of 3 )";
    watch.onMessage = [&] {
      switched = engine_->GetCustomPropertyBool("autoWrapUVs") && QTV_OS::GetHandlers().messageHandler == nullptr &&
                 !QTV_GetMapManager()->IsOverlapTestEnabled() && IO().GetWindowOption(Option::ImportMaps) &&
                 !IO().GetWindowOption(Option::ImportMorphs);
      Job().currentConfiguration = nullptr;
    };
    Transform();
    EXPECT_TRUE(switched) << "file 1 ran with the switches changed";
    EXPECT_EQ(watch.messages.back(), "Transforming (2 of 3 )") << "no further file";
    EXPECT_TRUE(std::filesystem::exists(Written("s1")));
    EXPECT_FALSE(std::filesystem::exists(Written("s2")));
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Current configuration has not been set"});
    EXPECT_EQ(CountObjects(), 0) << "file 1's characters do not stay behind";
    EXPECT_FALSE(final_->IsAdvancePending());
    PumpFor(1300);
    EXPECT_EQ(Shown(), final_);
    EXPECT_TRUE(final_->IsShownOnScreen()) << "the program keeps a window";
    // A fresh output folder for the next program's run.
    std::filesystem::remove_all(root_ + "/out");
    std::filesystem::create_directories(root_ + "/out/Runtime");
  }
}

// A source that brings no readable map (its texture is missing and the
// question to find it is answered No), or whose materials match none of the
// pack's: nothing is converted, the run says so, writes no preset and stays
// on the Final page, in Ternvale and in Varnock.
TEST_F(WizardRunTest, ARunThatConvertsNoMapSaysSoAndWritesNoPreset) {
  const struct {
    const char* name;
    const char* material;
    const char* texture;
    std::vector<std::string> firstBoxes;
  } cases[] = {
      {"missing", "Skin", "gone.png", {"The file 'gone.png' cannot be found. Do you want to find it now?"}},
      {"unmatched", "Hat", "spot_texture.png", {}},
  };
  // A source of two materials, so that a pose's one material block applies
  // only to the material of its name (the last face is the eyes').
  std::string twoMaterials = spot_;
  twoMaterials.insert(twoMaterials.rfind("\nf ") + 1, "usemtl Eyes\n");
  for (const char* program : {"Ternvale", "Varnock"})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(program) + " " + c.name);
      ProgramNameScope name(program);
      MakePack(true, twoMaterials);
      const std::string pose = Pose(c.name, c.material, c.texture);
      FillJob({pose});
      BoxWatch boxes;
      Transform();
      std::vector<std::string> expected = c.firstBoxes;
      expected.push_back("Nothing was converted from the file " + pose +
                         ": none of its maps could be read, or none of its materials matches the materials of the "
                         "conversion.\n\nNo preset file was written for it.");
      expected.push_back("Texture Transformation cancelled");
      EXPECT_EQ(TakeBoxes(), expected);
      EXPECT_FALSE(std::filesystem::exists(Preset(c.name))) << "no preset that would take the maps off";
      EXPECT_FALSE(std::filesystem::exists(Written(c.name)));
      EXPECT_EQ(CountObjects(), 0);
      EXPECT_FALSE(final_->IsAdvancePending());
      PumpFor(1300);
      EXPECT_EQ(Shown(), final_) << "the Final page stays";
    }
}

// The outcome's boxes come once the progress dialog is gone: after Cancel in
// the dialog, after the overwrite question was answered No, and after a
// completed run in Ternvale.
TEST_F(WizardRunTest, TheOutcomeBoxesComeAfterTheProgressDialogIsGone) {
  MakePack();
  {
    SCOPED_TRACE("cancel");
    FillJob({Pose("s1"), Pose("s2")});
    ProgressWatch watch;
    watch.cancelAt = "Transforming (2 of 2 )";
    BoxWatch boxes;
    Transform();
    EXPECT_TRUE(watch.cancelled);
    EXPECT_FALSE(boxes.ProgressWasUp("Texture Transformation cancelled"));
  }
  {
    SCOPED_TRACE("overwrite refused");
    FillJob({Pose("s1")});
    ASSERT_TRUE(std::filesystem::exists(Written("s1")));
    const std::string before = ReadFile(Written("s1"));
    script_.QueueBoxAnswers({QTV_Box::No});
    BoxWatch boxes;
    Transform();
    ASSERT_EQ(boxes.boxes.size(), 2u) << "the question, then the outcome";
    EXPECT_TRUE(boxes.boxes[0].second) << "the question comes during the run";
    EXPECT_EQ(boxes.boxes[1].first, "Texture Transformation cancelled");
    EXPECT_FALSE(boxes.boxes[1].second);
    EXPECT_EQ(ReadFile(Written("s1")), before);
  }
  {
    SCOPED_TRACE("completed");
    std::filesystem::remove_all(root_ + "/out");
    std::filesystem::create_directories(root_ + "/out/Runtime");
    FillJob({Pose("s3")});
    BoxWatch boxes;
    Transform();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(boxes.boxes[0].second);
    EXPECT_TRUE(PumpUntil([&] { return Shown() == Get<VarnockWizardWindow_AfterTransformation>(); }, 2500));
  }
  TakeBoxes();
}

// The source's thumbnail, spelt in any case, becomes the preset's one
// thumbnail; without one the preset keeps the program's icon, also alone.
TEST_F(WizardRunTest, ThePresetHasOneThumbnailTheSourcesWhereThereIsOne) {
  ProgramNameScope varnock("Varnock");
  MakePack();
  const std::string picture = ReadFile(QTV_TestDataFile("/models/spot/spot_texture.png"));
  const struct {
    const char* source;
    const char* thumbnail;  // beside the pose; null: none
  } cases[] = {{"lower", "lower.png"}, {"upper", "upper.PNG"}, {"mixed", "mixed.pz2.Png"}, {"none", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string pose = Pose(c.source);
    if (c.thumbnail) WriteFile(root_ + "/content/Runtime/Libraries/Pose/" + c.thumbnail, picture);
    FillJob({pose});
    Transform();
    ASSERT_TRUE(std::filesystem::exists(Preset(c.source)));
    std::vector<std::string> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "/out/People/MyConversion")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(std::string("VK-") + c.source + ".", 0) == 0 && name != "VK-" + std::string(c.source) + ".DUF")
        pictures.push_back(name);
    }
    ASSERT_EQ(pictures.size(), 1u) << testing::PrintToString(pictures);
    EXPECT_EQ(pictures[0], "VK-" + std::string(c.source) + ".png");
    const std::string written = ReadFile(root_ + "/out/People/MyConversion/" + pictures[0]);
    if (c.thumbnail) {
      EXPECT_EQ(written, picture) << "the user's thumbnail";
    } else {
      EXPECT_NE(written, picture) << "the program's icon";
    }
    EXPECT_TRUE(PumpUntil([&] { return Shown() == Get<VarnockWizardWindow_AfterTransformation>(); }, 2500));
  }
  TakeBoxes();
}

// A map or the preset that cannot be written (a folder stands where the file
// should go, as a folder the user may not write to keeps it out) fails the
// run with a box naming the file: no preset names a map that was not
// written, the next source file is not converted and the Final page stays,
// in Ternvale and in Varnock.
TEST_F(WizardRunTest, AFileThatCannotBeWrittenFailsTheRunNamingIt) {
  for (const char* program : {"Ternvale", "Varnock"})
    for (const char* blocked : {"map", "preset"}) {
      SCOPED_TRACE(std::string(program) + " " + blocked);
      ProgramNameScope name(program);
      MakePack();
      const std::string first = std::string(blocked) + "1", second = std::string(blocked) + "2";
      FillJob({Pose(first), Pose(second)});
      const bool map = std::string(blocked) == "map";
      std::filesystem::create_directories(map ? Written(first) : Preset(first));
      Transform();
      const std::vector<std::string> expected =
          map ? std::vector<std::string>{"Error exporting the file...\n\n" + Written(first),
                                         "The material file " + Preset(first) +
                                             " was not written: it would name maps that could not be written:\n" +
                                             Written(first) + "\n\nError 8",
                                         "Texture Transformation cancelled"}
              : std::vector<std::string>{"Error exporting the file...\n\n" + Preset(first) + "\n\nError 8",
                                         "Texture Transformation cancelled"};
      EXPECT_EQ(TakeBoxes(), expected);
      EXPECT_FALSE(std::filesystem::is_regular_file(Preset(first)));
      EXPECT_EQ(std::filesystem::is_regular_file(Written(first)), !map) << "a written map stays";
      EXPECT_FALSE(std::filesystem::exists(Written(second))) << "no further file";
      EXPECT_FALSE(std::filesystem::exists(Preset(second)));
      EXPECT_EQ(CountObjects(), 0);
      EXPECT_FALSE(final_->IsAdvancePending());
      PumpFor(1300);
      EXPECT_EQ(Shown(), final_) << "the Final page stays";
      std::filesystem::remove_all(root_ + "/out");
      std::filesystem::create_directories(root_ + "/out/Runtime");
    }
}

// Cancel in the progress dialog once the first map of a file is written:
// the next map, the preset and the next file are not written, and the
// outcome says which files were.
TEST_F(WizardRunTest, CancelWhileTheFilesAreWrittenStopsBeforeTheNextOne) {
  const std::string pose = TwoGroupPackAndPose("c1");
  FillJob({pose, Pose("c2")});
  ProgressWatch watch;
  watch.cancelOnceExists = Written("c1");
  Transform();
  EXPECT_TRUE(watch.cancelled);
  EXPECT_TRUE(std::filesystem::is_regular_file(Written("c1")));
  EXPECT_FALSE(std::filesystem::exists(Written("c1", "Eyes")));
  EXPECT_FALSE(std::filesystem::exists(Preset("c1")));
  EXPECT_FALSE(std::filesystem::exists(Written("c2")));
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Texture Transformation cancelled\n\nThe files written for " + pose +
                                                  " before the cancel:\n" + Written("c1") +
                                                  "\n\nIts material file was not written."});
  EXPECT_EQ(CountObjects(), 0);
  EXPECT_FALSE(final_->IsAdvancePending());
  PumpFor(1300);
  EXPECT_EQ(Shown(), final_);
}

// A lookup of the right size whose entries name no polygon of the source
// (its bytes overwritten): the run says so of the lookup file, not that the
// source's maps could not be read.
TEST_F(WizardRunTest, ADamagedLookupIsNamedNotTheSourcesMaps) {
  std::string garbage;
  while (garbage.size() < 64u * 64u * sizeof(QTV_LookupEntry)) garbage += "overwritten ";
  garbage.resize(64u * 64u * sizeof(QTV_LookupEntry));
  MakePack(true, std::string(), garbage);
  FillJob({Pose("d1")});
  Transform();
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  const std::string head = "The lookup file " + root_ + "/VarnockData/Spot.VKPack/_S2D_Body.raw of the conversion "
                           "does not fit the source figure: ";
  EXPECT_EQ(boxes[0].substr(0, head.size()), head) << boxes[0];
  EXPECT_EQ(boxes[1], "Texture Transformation cancelled");
  EXPECT_FALSE(std::filesystem::exists(Preset("d1")));
  EXPECT_FALSE(std::filesystem::exists(Written("d1")));
  PumpFor(1300);
  EXPECT_EQ(Shown(), final_);
}

}  // namespace
