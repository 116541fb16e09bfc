// The import window: the panel of the file's kind, its options as the user
// sets them, what OK imports, and images placed as reference objects.
#include <gtest/gtest.h>
#include <wx/image.h>

#include "events/QTV_EventIds.h"
#include "frame/QTV_MainWindow.h"
#include "gui/importexport/import_export_scene.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "panels/QTV_PanelSupport.h"
#include "qtv_test_data.h"

using namespace QTV::GUI;

namespace {

// Fixture for the import window over the recording manager. A test shows the window for a path,
// works the panel's controls through the events a user would cause, calls OnOK and compares
// io_->calls with the operations it should have started. Geometry paths may be made up, because
// ImportGeometryFile only records its call unless realGeometryImport is set. A panel pointer holds
// only until the window is rebuilt, so tests fetch it again with PanelOf after a rebuild.
class ImportWindowTest : public ImportExportScene {
 protected:
  wxWindow* Content() { return ImportWindow()->GetPanel(); }
  // Takes the first static text that begins with "Import...". The placeholder returned otherwise
  // makes a failed comparison say that no heading was there.
  std::string Heading() {
    for (wxWindow* text : FindAll<wxStaticText>(Content())) {
      const std::string label = text->GetLabel().utf8_string();
      if (label.rfind("Import...", 0) == 0) return label;
    }
    return "<no heading>";
  }
  // The six geometry option controls of the OBJ panel, by label.
  std::vector<wxWindow*> GeometryOptions(ImportPanel_OBJ* panel) {
    std::vector<wxWindow*> out;
    // The labels come from the UI text table by number, so the lookup follows the wording the
    // panel shows. A box that isn't found goes in as null and the list keeps its length, so check
    // an entry before dereferencing it.
    for (int text : {1213, 1411, 1412, 210, 1696}) out.push_back(Box(Content(), UIText(text)));
    out.push_back(panel->GetScaleSpin());
    return out;
  }
  std::string Spot() { return QTV_TestDataFile("/models/spot/spot_triangulated.obj"); }
};

}  // namespace

TEST_F(ImportWindowTest, TheHeadingNamesTheFilesKind) {
  struct Case {
    const char* file;
    // The second case gets the OBJ panel too, but its extension is not exactly "obj", so the
    // heading stays without a kind name.
    const char* heading;
  } cases[] = {{"/files/spot.obj", "Import... OBJ File"}, {"/files/spot.objz", "Import..."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_NE(ShowImport<ImportPanel_OBJ>(c.file), nullptr);
    EXPECT_EQ(Heading(), c.heading);
    // Window lists and the window manager name the window by its heading.
    EXPECT_EQ(ImportWindow()->GetTitle(), c.heading);
    // OK is not pressed in this test, so the window has to be hidden before the next file is
    // shown.
    HideWindow(ImportWindow());
  }
}

TEST_F(ImportWindowTest, AsMorphTargetDisablesTheGeometryOptionsAndImportsAMorph) {
  auto* panel = ShowImport<ImportPanel_OBJ>("/files/target.obj");
  ASSERT_NE(panel, nullptr);
  for (wxWindow* option : GeometryOptions(panel)) {
    ASSERT_NE(option, nullptr);
    EXPECT_TRUE(option->IsEnabled());
  }
  Click(panel->GetMorphTargetBox());
  for (wxWindow* option : GeometryOptions(panel)) EXPECT_FALSE(option->IsEnabled());
  EXPECT_FALSE(panel->GetMeshFixedAssetBox()->IsEnabled());
  EXPECT_TRUE(panel->OnOK());
  // The tick changes the operation itself: the path goes to ImportMorphFile, and comparing the
  // whole list also proves that no geometry import ran beside it.
  EXPECT_EQ(io_->calls, std::vector<std::string>{"ImportMorph /files/target.obj"});
  EXPECT_FALSE(ImportWindow()->IsShown());
}

TEST_F(ImportWindowTest, AFixedAssetMeshDisablesTheGeometryOptionsButNotTheMorphTarget) {
  auto* panel = ShowImport<ImportPanel_OBJ>("/files/asset.obj");
  ASSERT_NE(panel, nullptr);
  Click(panel->GetMeshFixedAssetBox());
  for (wxWindow* option : GeometryOptions(panel)) EXPECT_FALSE(option->IsEnabled());
  EXPECT_TRUE(panel->GetMorphTargetBox()->IsEnabled());
  EXPECT_TRUE(panel->OnOK());
  EXPECT_TRUE(io_->GetCustomPropertyBool("INPUT_MESH_FIXED_ASSET"));
  // The file still goes through ImportGeometryFile, here with kind 2; the fixed-asset choice
  // travels separately, as a custom property on the manager.
  EXPECT_EQ(io_->calls, std::vector<std::string>{"ImportGeometryFile 2 /files/asset.obj"});
}

TEST_F(ImportWindowTest, TheScaleIsStoredAsAFactorAndSwitchesScalingOnOnlyWhenItDiffers) {
  // The entry is a percentage and the manager stores typed / 100: "200" gives 2.0 and "100.0001"
  // gives 1.000001. The middle case pins down that any difference a float can hold switches
  // scaling on, with no rounding back to 1.
  struct Case {
    const char* typed;
    float factor;
    bool scale;
  } cases[] = {{"100", 1.0f, false}, {"100.0001", 1.000001f, true}, {"200", 2.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto* panel = ShowImport<ImportPanel_OBJ>("/files/scaled.obj");
    ASSERT_NE(panel, nullptr);
    // Only the text is set, with no Enter key or focus change, so the typed value must already
    // count when OnOK reads the scale.
    Type(panel->GetScaleSpin()->GetTextCtrl(), c.typed);
    EXPECT_TRUE(panel->OnOK());
    EXPECT_FLOAT_EQ(io_->ScaleFactor, c.factor);
    EXPECT_EQ(io_->ScaleOnImport, c.scale);
  }
}

TEST_F(ImportWindowTest, TheFbxPanelHasItsOwnOptionsAndNoFixedAssets) {
  ASSERT_NE(ShowImport<ImportPanel_FBX>("/files/scene.fbx"), nullptr);
  for (const char* label : {"Import Morphs", "Import Textures", "Use TransparencyColor"})
    EXPECT_NE(Box(Content(), label), nullptr) << label;
  // The missing "Mesh" label stands for the absent fixed-asset options.
  EXPECT_EQ(FindLabel(Content(), "Mesh"), nullptr);
  Click(Box(Content(), "Use TransparencyColor"));
  EXPECT_TRUE(PanelOf<ImportPanel_FBX>(ImportWindow())->OnOK());
  EXPECT_TRUE(io_->UseTransparencyColor);
  EXPECT_EQ(io_->calls, std::vector<std::string>{"ImportGeometryFile 3 /files/scene.fbx"});
}

TEST_F(ImportWindowTest, DufMaterialsHideTheGeometryRowsAndApplyTheMaterials) {
  auto* panel = ShowImport<ImportPanel_DUF>("/files/look.duf");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetFileTypeChooser()->GetValue(), "Scene");
  EXPECT_NE(Box(Content(), "Import Textures"), nullptr);
  Choose(panel->GetFileTypeChooser(), 1);
  // Choosing a type rebuilds the window's content, so the old pointer must not be used after
  // Choose.
  panel = PanelOf<ImportPanel_DUF>(ImportWindow());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetFileTypeChooser()->GetValue(), "Materials");
  EXPECT_EQ(Box(Content(), "Import Textures"), nullptr);
  EXPECT_EQ(Box(Content(), "Import Morphs"), nullptr);
  EXPECT_TRUE(panel->OnOK());
  EXPECT_EQ(io_->calls, std::vector<std::string>{"ImportDufMaterials /files/look.duf"});
}

TEST_F(ImportWindowTest, HairAndPropFilesShareOnePanel) {
  for (const char* file : {"/files/hair.hr2", "/files/prop.pp2"}) {
    SCOPED_TRACE(file);
    auto* panel = ShowImport<ImportPanel_PP2>(file);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->OnOK());
  }
  // The calls are not cleared between the rounds, so this one comparison covers both files and
  // their order.
  EXPECT_EQ(io_->calls,
            (std::vector<std::string>{"ImportGeometryFile 4 /files/hair.hr2", "ImportGeometryFile 4 /files/prop.pp2"}));
}

TEST_F(ImportWindowTest, AGeometryImportPostsTheUpdatesAndOpensTheObjectTree) {
  // Collapsed beforehand, so that finding the tree open at the end can only come from the import.
  objects_->GetObjectTree()->SetCollapsed(true);
  auto* panel = ShowImport<ImportPanel_CR2>("/files/figure.cr2");
  ASSERT_NE(panel, nullptr);
  // Showing the window may itself post updates. Emptying the queues here makes the pending events
  // below the work of OnOK.
  QTV_ClearEventQueues();
  EXPECT_TRUE(panel->OnOK());
  EXPECT_TRUE(QTV_IsEventPending(eEventResetAllViewports));
  EXPECT_TRUE(QTV_IsEventPending(eEventUpdateInterface));
  EXPECT_FALSE(objects_->GetObjectTree()->IsCollapsed());
  EXPECT_EQ(io_->calls, std::vector<std::string>{"ImportGeometryFile 1 /files/figure.cr2"});
}

TEST_F(ImportWindowTest, AFileChosenWhileTheWindowShowsDoesNotChangeWhatOkImports) {
  ASSERT_NE(ShowImport<ImportPanel_OBJ>("/files/first.obj"), nullptr);
  // The manager's pending path now differs from the one the panel was shown for. The rebuild makes
  // the panel anew, which must keep the first path and not pick up the pending one.
  io_->SetImportFilePath("/files/second.obj");
  ImportWindow()->Rebuild();  // an interface update meanwhile
  auto* panel = PanelOf<ImportPanel_OBJ>(ImportWindow());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetPath(), "/files/first.obj");
  EXPECT_TRUE(panel->OnOK());
  EXPECT_EQ(io_->calls, std::vector<std::string>{"ImportGeometryFile 2 /files/first.obj"});
}

TEST_F(ImportWindowTest, KindsWithoutOptionsAreImportedOnceAndNeverByARebuild) {
  struct Case {
    const char* file;
    const char* call;
  } cases[] = {{"/files/a.qtvTemplate", "ImportTemplate /files/a.qtvTemplate"},
               {"/files/a.DisplayGroupSet", "ImportDisplayGroupSet /files/a.DisplayGroupSet"},
               {"/files/a.dsf", "ImportDsfMorphs /files/a.dsf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    io_->calls.clear();
    io_->SetImportFilePath(c.file);
    // Called directly because ShowImport would look for a panel, and these kinds import at once
    // without showing the window.
    ImportWindow()->ShowForPendingImport();
    EXPECT_FALSE(ImportWindow()->IsShown());
    // Rebuilt once directly and once through the posted event. A repeated import on either path
    // would add a second entry and fail the comparison with a one-element list.
    ImportWindow()->Rebuild();
    QTV_PostEvent(eEventRebuildImportWindow);
    QTV_ProcessEvents();
    EXPECT_EQ(io_->calls, std::vector<std::string>{c.call});
  }
}

TEST_F(ImportWindowTest, TheImportActionShowsTheChosenFilesOptions) {
  // The file dialog is answered from the script's queue, so the answer must be queued before the
  // action runs.
  script_.QueueFileAnswer(Spot());
  ASSERT_TRUE(actions_->RunActionByName("Import", -1));
  EXPECT_TRUE(ImportWindow()->IsShown());
  auto* panel = PanelOf<ImportPanel_OBJ>(ImportWindow());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetPath(), Spot());
  EXPECT_EQ(Heading(), "Import... OBJ File");
  EXPECT_TRUE(io_->calls.empty());
  // A cancelled dialog shows nothing.
  HideWindow(ImportWindow());
  // An empty optional is the cancelled dialog. The window was hidden first, so IsShown below tells
  // only of this second action.
  script_.QueueFileAnswer(std::nullopt);
  ASSERT_TRUE(actions_->RunActionByName("Import", -1));
  EXPECT_FALSE(ImportWindow()->IsShown());
}

// A file dropped on the viewports comes to the import window as one chosen
// by File > Import does (the application's windows are made, so the window
// exists): nothing is imported before its OK, which imports the dropped file.
TEST_F(ImportWindowTest, AFileDroppedOnTheViewportsShowsTheImportWindowWhoseOkImportsIt) {
  // The recorded call now goes on to the real reader, which the object count and name below depend
  // on.
  io_->realGeometryImport = true;
  auto* target = dynamic_cast<ViewportDropTarget*>(canvas()->GetDropTarget());
  ASSERT_NE(target, nullptr);
  const int32_t objectsBefore = objects_->GetObjectCount();
  EXPECT_TRUE(target->OnDropFiles(10, 10, wxArrayString(1, wxString::FromUTF8(Spot()))));
  EXPECT_TRUE(io_->calls.empty());
  // The drop only posts an event; the window appears when the events are processed.
  EXPECT_TRUE(QTV_IsEventPending(eEventShowImportWindowModal));
  QTV_ProcessEvents();
  EXPECT_TRUE(ImportWindow()->IsShown());
  EXPECT_EQ(Heading(), "Import... OBJ File");
  auto* panel = PanelOf<ImportPanel_OBJ>(ImportWindow());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetPath(), Spot());
  EXPECT_EQ(objects_->GetObjectCount(), objectsBefore) << "nothing imported before OK";
  EXPECT_TRUE(panel->OnOK());
  EXPECT_EQ(io_->calls, std::vector<std::string>{"ImportGeometryFile 2 " + Spot()});
  EXPECT_FALSE(ImportWindow()->IsShown());
  EXPECT_EQ(objects_->GetObjectCount(), objectsBefore + 1);
  QTV_Object* object = objects_->GetCurrentObject();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetName(), "spot_triangulated.obj");
}

TEST_F(ImportWindowTest, AnOkImportReadsTheFileWithTheScaleChosen) {
  io_->realGeometryImport = true;
  double heights[2] = {};
  for (int run = 0; run < 2; ++run) {
    auto* panel = ShowImport<ImportPanel_OBJ>(Spot());
    ASSERT_NE(panel, nullptr);
    Type(panel->GetScaleSpin()->GetTextCtrl(), run == 0 ? "100" : "200");
    EXPECT_TRUE(panel->OnOK());
    QTV_Object* object = objects_->GetCurrentObject();
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->GetMesh(), nullptr);
    const QTV_MeshBounds& bounds = object->GetMesh()->GetBounds();
    heights[run] = bounds.maximum[1] - bounds.minimum[1];
  }
  // Both runs measure the extent along the second axis of the object just imported. The tolerance
  // is relative: a height of 1.5 at 100 must become 3.0 at 200, within 0.0015.
  EXPECT_NEAR(heights[1], 2.0 * heights[0], 1e-3 * heights[0]);
}

TEST_F(ImportWindowTest, AnImageAsReferenceObjectIsPlacedAtItsProportionsAndFramed) {
  const std::string path = root_ + "/wide.png";
  // Twice as wide as high, so lost proportions would show: the width becomes 1 (-0.5 to 0.5) and
  // the height 512 / 1024 = 0.5 (-0.25 to 0.25).
  wxImage picture(1024, 512);
  picture.SetRGB(wxRect(0, 0, 1024, 512), 200, 120, 40);
  ASSERT_TRUE(picture.SaveFile(path, wxBITMAP_TYPE_PNG));
  ShowFourViewports();
  for (int32_t i = 0; i < 4; ++i) {
    // Every viewport looks far away from the image at first, so that framing it has to move the
    // look-at point.
    float away[3] = {50.0f, 50.0f, 50.0f};
    viewports_->GetViewport(i)->MoveLookAt(away);
  }
  auto* panel = ShowImport<ImportPanel_ImageMap>(path);
  ASSERT_NE(panel, nullptr);
  Click(panel->GetReferenceBox());
  EXPECT_TRUE(panel->OnOK());
  EXPECT_TRUE(io_->ImportImageAsReferenceObject);
  QTV_Object* object = nullptr;
  // Walks the queue to its end and keeps the last object; an empty queue leaves null for the
  // assertion below.
  for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) object = static_cast<QTV_Object*>(queue);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetName(), "wide");
  const QTV_MeshBounds& bounds = object->GetMesh()->GetBounds();
  EXPECT_NEAR(bounds.minimum[0], -0.5f, 1e-4f);
  EXPECT_NEAR(bounds.maximum[0], 0.5f, 1e-4f);
  EXPECT_NEAR(bounds.minimum[1], -0.25f, 1e-4f);
  EXPECT_NEAR(bounds.maximum[1], 0.25f, 1e-4f);
  for (int32_t i = 0; i < 4; ++i) {
    const float* at = viewports_->GetViewport(i)->GetLookAt();
    // Sum of the distances along the three axes: a look-at point at the origin gives 150, an
    // unmoved one 0.
    EXPECT_GT(std::fabs(at[0] - 50.0f) + std::fabs(at[1] - 50.0f) + std::fabs(at[2] - 50.0f), 10.0f)
        << "viewport " << i << " still looks where it did";
  }
}

TEST_F(ImportWindowTest, AKindThatCannotBeImportedYetShowsItsPanelWithOkGreyed) {
  // Availability now comes from the program's own manager, except for morph import, which the
  // recording manager reports as unavailable.
  io_->everyKindAvailable = false;
  // An OBJ file can be read, but not yet added as a morph target.
  auto* obj = ShowImport<ImportPanel_OBJ>("/files/target.obj");
  ASSERT_NE(obj, nullptr);
  EXPECT_TRUE(obj->GetOkButton()->IsEnabled());
  Click(obj->GetMorphTargetBox());
  EXPECT_FALSE(obj->GetOkButton()->IsEnabled());
  // OnOK is called past the greyed button on purpose: it must refuse by itself and return false.
  EXPECT_FALSE(obj->OnOK());
  Click(obj->GetMorphTargetBox());
  EXPECT_TRUE(obj->GetOkButton()->IsEnabled());
  HideWindow(ImportWindow());
  // This number is in the numbering of IsImportKindAvailable, which differs from the kind passed
  // to ImportGeometryFile: the same panel records a 1 there.
  io_->unavailableImportKind = 6;  // character files, as if they could not be read
  auto* panel = ShowImport<ImportPanel_CR2>("/files/figure.cr2");
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->GetOkButton()->IsEnabled());
  EXPECT_FALSE(panel->OnOK());
  // Covers both refused attempts, since the list was never cleared in this test.
  EXPECT_TRUE(io_->calls.empty());
}
