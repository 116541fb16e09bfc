// The conversion run of the Final page with a hand-made pack that maps Spot
// onto itself: the progress texts, master files, the outcome of a completed,
// failed or cancelled run, and the switches put back on every way out.
#include <wx/evtloop.h>
#include <wx/progdlg.h>

#include <functional>

#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "frame/QTV_ProgressDialog.h"
#include "gui/varnock/wizard_scene.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_MapManager.h"

namespace {

using namespace QTV::GUI;
using Option = QTV_IOManagerInterface::WindowOption;

// Watches the progress dialog through every event the toolkit handles while
// it is up: its title and each new message, with the tag switch of the
// export at that moment; presses Cancel once the message reads `cancelAt`,
// and calls `onMessage` once with the first message that reads `callAt`.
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
    if (!cancelAt.empty() && message == cancelAt && !cancelled) {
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
  bool cancelled = false;
  std::string callAt;
  std::function<void()> onMessage;

 private:
  bool inside_ = false;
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
  // texel of the source; without "a01.dat" when asked.
  void MakePack(bool withDestination = true) {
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
        {"_S2D_Body.raw", lookup, 0},
        {"source.obj", spot_},
    };
    if (withDestination) members.push_back({"a01.dat", spot_});
    WriteFile(root_ + "/VarnockData/Spot.VKPack", zip_fixture::Build(members));
    LoadConfigurations();
    ASSERT_NE(Job().currentConfiguration, nullptr);
  }

  // A material pose binding Spot's texture to Skin.
  std::string Pose(const std::string& name) {
    const std::string path = root_ + "/content/Runtime/Libraries/Pose/" + name + ".pz2";
    WriteFile(path, "{\nversion\n{\nnumber 4\n}\nfigure\n{\nmaterial Skin\n{\nKdColor 1 1 1 1\n"
                    "textureMap \":Runtime:Textures:spot_texture.png\"\n}\n}\n}\n");
    return path;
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

  std::string Written(const std::string& source) const {
    return root_ + "/out/Runtime/Textures/MyConversion/VK-" + source + "-Body-Color.png";
  }

  // Presses "Transform" on the shown Final page with distinctive import
  // options, then checks what every way out puts back.
  void Transform() {
    ShowOnly(final_);
    IO().SetWindowOption(Option::ImportMaps, false);
    IO().SetWindowOption(Option::ImportMorphs, true);
    handler_ = QTV_OS::GetHandlers().messageHandler;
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
    if (std::string(program) == "Varnock") EXPECT_TRUE(final_->IsShownOnScreen()) << "the program keeps a window";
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

}  // namespace
