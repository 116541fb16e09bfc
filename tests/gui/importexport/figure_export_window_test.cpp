// The figure-host exports through the main window: the hand-made figure
// imported through File > Import, a new morph sculpted on it with a chisel
// stroke in the first viewport, and the export window opened by the Export
// action. The CR2 panel with "Export Complete Package" writes the character
// file into a content folder, which the importer reads back with the morph;
// the DUF panel writes a material preset there, which the import window's
// DUF materials import applies back with the same map paths.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/importexport/import_export_scene.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_Object.h"
#include "programs/hand_made_figure.h"

using namespace QTV::GUI;

namespace {

namespace fs = std::filesystem;

class FigureExportWindowTest : public ImportExportWindowsScene {
 protected:
  void SetUp() override {
    ImportExportWindowsScene::SetUp();
    if (HasFatalFailure()) return;
    io_ = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
    ASSERT_NE(io_, nullptr) << "the program's own input/output manager";
    io_->SetDefaultExportProperties();
    ImportPanel_DUF::SetImportType(0);
    content_ = root_ + "/content";
  }
  void TearDown() override {
    ImportPanel_DUF::SetImportType(0);
    RestoreOverlays();
    if (viewports_) viewports_->RestoreViewportLayout(false);
    ImportExportWindowsScene::TearDown();
  }

  wxWindow* ExportContent() { return ExportWindow()->GetPanel(); }
  wxWindow* ImportContent() { return ImportWindow()->GetPanel(); }

  // A press on the panel's OK button, as the user's (the buttons act on the press).
  static void PressOk(Button* ok) {
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(ok->IsEnabled());
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(ok);
    ok->GetEventHandler()->ProcessEvent(press);
  }
  // The box ticked by a click on its label unless it is ticked already.
  static void Tick(wxWindow* root, const std::string& label, bool ticked) {
    CheckBox* box = Box(root, label);
    ASSERT_NE(box, nullptr) << label;
    if (box->GetValue() != ticked) Click(box);
    box = Box(root, label);  // the click may have rebuilt the panel
    ASSERT_NE(box, nullptr) << label;
    ASSERT_EQ(box->GetValue(), ticked) << label;
  }

  // File > Import of the file with "Import Morphs" and "Import Textures"
  // ticked and OK pressed; the current object afterwards.
  QTV_Object* ImportThroughTheWindow(const std::string& path) {
    script_.QueueFileAnswer(path);
    EXPECT_TRUE(actions_->RunActionByName("Import", -1));
    EXPECT_TRUE(ImportWindow()->IsShown()) << path;
    auto* panel = PanelOf<ImportPanel_CR2>(ImportWindow());
    EXPECT_NE(panel, nullptr) << path;
    if (!panel) return nullptr;
    Tick(ImportContent(), "Import Morphs", true);
    Tick(ImportContent(), "Import Textures", true);
    PressOk(PanelOf<ImportPanel_CR2>(ImportWindow())->GetOkButton());
    EXPECT_FALSE(ImportWindow()->IsShown());
    Settle();
    return objects_->GetCurrentObject();
  }

  // The export window opened by the Export action, on the kind whose chooser
  // item is `item`, chosen in its Type list; the panel shown for it.
  template <class P>
  P* ExportPanelFor(const std::string& item) {
    EXPECT_TRUE(actions_->RunActionByName("Export", -1));
    EXPECT_TRUE(ExportWindow()->IsShown());
    auto* first = PanelOf<ExportPanelBase>(ExportWindow());
    if (!first) return nullptr;
    const int position = first->GetTypeChooser()->GetItems().Index(wxString::FromUTF8(item));
    EXPECT_NE(position, wxNOT_FOUND) << item;
    if (position == wxNOT_FOUND) return nullptr;
    Choose(first->GetTypeChooser(), position);
    QTV_ProcessEvents();  // the window is rebuilt for the chosen kind
    P* panel = PanelOf<P>(ExportWindow());
    EXPECT_NE(panel, nullptr) << item;
    if (panel) { EXPECT_EQ(panel->GetTypeChooser()->GetValue(), item); }
    return panel;
  }

  // A new morph and a bulge stroke on the current object seen from the front
  // in the first viewport; the sculpted morph of the object's mesh.
  QTV_Morph* SculptNewMorph(QTV_Mesh* mesh) {
    EXPECT_TRUE(actions_->RunActionByName("CreateNewMorph", -1));
    Settle();
    QTV_Tool* chisel = Tool("Bulge Chisel");
    if (!chisel) return nullptr;
    EXPECT_TRUE(actions_->RunActionByName("SetCurrentTool", static_cast<int32_t>(chisel->GetID())));
    EXPECT_EQ(tools_->GetCurrentTool(), chisel);
    ShowFirstViewportAlone();
    QTV_Viewport* v = viewports_->GetViewport(0);
    viewports_->SetCurrentViewport(v);
    v->SetFrontView(false);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    v->MoveLookAt(origin);
    v->Zoom = 2.0f;
    viewports_->OnViewportChanged(v);
    EXPECT_TRUE(chisel->OnMouse(v, 0, 0, 0.0f, 0.1f));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(chisel->OnMotion(v, 0.0f, 0.1f));
    EXPECT_TRUE(chisel->OnMouse(v, 0, 1, 0.0f, 0.1f));
    return mesh->GetMorphContainer().GetCurrentMorph();
  }

  static std::vector<float> Deltas(QTV_Mesh* mesh, QTV_Morph* morph) {
    QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
    container.BeginUsingMorph(morph);
    const float* d = morph->GetPointerToExpandedArray();
    std::vector<float> out(d, d + 3 * static_cast<size_t>(morph->GetVertexCount()));
    container.EndUsingMorph(morph);
    return out;
  }
  static int Moved(const std::vector<float>& deltas) {
    int moved = 0;
    for (size_t i = 0; i + 2 < deltas.size(); i += 3)
      moved += std::sqrt(deltas[i] * deltas[i] + deltas[i + 1] * deltas[i + 1] + deltas[i + 2] * deltas[i + 2]) >
               1.1920929e-07f;
    return moved;
  }
  static QTV_MaterialChannel* ColorOf(QTV_Mesh* mesh) {
    QTV_Material* material = mesh->GetMaterialListCount() > 0 ? mesh->GetMaterialAt(0) : nullptr;
    return material ? static_cast<QTV_MaterialChannel*>(material->Color) : nullptr;
  }
  static std::string MapOf(QTV_MaterialChannel* channel) {
    QTV_MaterialMapSource* map = channel ? channel->GetBoundMapSource() : nullptr;
    return map ? map->GetMapFileName() : std::string("<no map>");
  }
  std::string FirstWarning() const { return log_.warnings.empty() ? std::string() : log_.warnings.front(); }
  // OK of the export window: the window goes and the export into a fresh
  // content folder warns of nothing and asks nothing.
  void ExportWithoutWarningOrQuestion(Button* ok) {
    log_.warnings.clear();
    const size_t boxes = script_.Boxes().size();
    PressOk(ok);
    EXPECT_FALSE(ExportWindow()->IsShown());
    EXPECT_TRUE(log_.warnings.empty()) << FirstWarning();
    EXPECT_EQ(script_.Boxes().size(), boxes) << "no question in a fresh content folder: " << script_.Boxes().back().text;
  }

  QTV_IOManager* io_ = nullptr;
  std::string content_;
};

}  // namespace

TEST_F(FigureExportWindowTest, TheCr2PanelsCompletePackageReadsBackWithTheSculptedMorph) {
  // The figure lies in the content folder the package goes to, as a
  // figure's files do in the host's library.
  QTV_Object* figure = ImportThroughTheWindow(WriteHandMadeFigure(content_, true));
  ASSERT_NE(figure, nullptr) << FirstWarning();
  QTV_Mesh* mesh = figure->GetMesh();
  const int32_t vertexCount = mesh->GetVertexCount();
  ASSERT_NE(QTV_MorphTreeGroup::FindMorphByName(mesh->GetMorphContainer().GetMorphGroup(), "Lift"), nullptr);

  QTV_Morph* sculpted = SculptNewMorph(mesh);
  ASSERT_NE(sculpted, nullptr) << "the stroke made the new morph's member on the figure";
  const std::string morphName = sculpted->GetName().c_str();
  EXPECT_EQ(morphName, "New Morph");
  const std::vector<float> deltas = Deltas(mesh, sculpted);
  ASSERT_GT(Moved(deltas), 0) << "the stroke moved Spot";

  // The package option off at first, so that the tick is the user's.
  io_->SetCustomPropertyBool("export/CR2/exportToContentFolder", false, 0);
  ASSERT_NE(ExportPanelFor<ExportPanel_CR2>("CR2 File"), nullptr);
  EXPECT_FALSE(Entry(ExportContent(), "Content Path")->IsEnabled());
  Tick(ExportContent(), "Export Complete Package", true);
  EXPECT_TRUE(io_->GetCustomPropertyBool("export/CR2/exportToContentFolder"));
  Tick(ExportContent(), "Auto-adjust joint parameters", false);
  Tick(ExportContent(), "Create New OBJ file", false);
  Tick(ExportContent(), "Export Morphs", true);
  auto* panel = PanelOf<ExportPanel_CR2>(ExportWindow());
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->GetPackageBox()->GetValue());
  Type(Entry(ExportContent(), "Content Path"), content_);
  ExportWithoutWarningOrQuestion(panel->GetOkButton());
  EXPECT_EQ(io_->GetCustomPropertyString("export/CR2/contentPath"), content_);

  const std::string character = content_ + "/Runtime/Libraries/Character/MyVendorName/MyProduct/MyCR2File.CR2";
  ASSERT_TRUE(fs::is_regular_file(character));
  const std::string exportedMap = MapOf(ColorOf(mesh));
  EXPECT_EQ(exportedMap.rfind(content_ + "/Runtime/Textures/MyVendorName/MyProduct/", 0), 0u) << exportedMap;
  EXPECT_TRUE(fs::is_regular_file(exportedMap)) << exportedMap;

  // The character file through File > Import into an empty scene.
  objects_->RemoveAllObjects();
  Settle();
  QTV_Object* back = ImportThroughTheWindow(character);
  ASSERT_NE(back, nullptr) << FirstWarning();
  QTV_Mesh* backMesh = back->GetMesh();
  ASSERT_EQ(backMesh->GetVertexCount(), vertexCount);
  QTV_Morph* readBack =
      QTV_MorphTreeGroup::FindMorphByName(backMesh->GetMorphContainer().GetMorphGroup(), morphName.c_str());
  ASSERT_NE(readBack, nullptr) << "the sculpted morph is in the character file";
  const std::vector<float> backDeltas = Deltas(backMesh, readBack);
  ASSERT_EQ(backDeltas.size(), deltas.size());
  for (size_t i = 0; i < deltas.size(); ++i) ASSERT_NEAR(backDeltas[i], deltas[i], 1e-6f) << i;
  EXPECT_NE(QTV_MorphTreeGroup::FindMorphByName(backMesh->GetMorphContainer().GetMorphGroup(), "Lift"), nullptr);
  EXPECT_EQ(MapOf(ColorOf(backMesh)), exportedMap) << "the material names the exported map";
}

TEST_F(FigureExportWindowTest, TheDufPanelsPresetAppliesBackWithTheSameMapPaths) {
  // The figure from a folder outside the content folder, its texture on Color.
  fs::create_directories(content_);
  QTV_Object* figure = ImportThroughTheWindow(WriteHandMadeFigure(root_ + "/figure", true));
  ASSERT_NE(figure, nullptr) << FirstWarning();
  QTV_Mesh* mesh = figure->GetMesh();
  QTV_MaterialChannel* color = ColorOf(mesh);
  ASSERT_NE(color, nullptr);
  ASSERT_EQ(MapOf(color), root_ + "/figure/spot_texture.png");
  QTV_Material* material = mesh->GetMaterialAt(0);
  material->Glossy->Strength = 0.5f;

  io_->SetCustomPropertyBool("export/DufMat/exportToContentFolder", false, 0);
  ASSERT_NE(ExportPanelFor<ExportPanel_DUF_MAT>("DUF File ( Materials )"), nullptr);
  Tick(ExportContent(), "Export Complete Package", true);
  auto* panel = PanelOf<ExportPanel_DUF_MAT>(ExportWindow());
  ASSERT_NE(panel, nullptr);
  Type(Entry(ExportContent(), "Content Path"), content_);
  ExportWithoutWarningOrQuestion(panel->GetOkButton());

  const std::string map = content_ + "/Runtime/Textures/MyVendorName/MyProduct/spot_texture.png";
  const std::string preset = content_ + "/People/MyVendorName/MyProduct/MyDufFile.DUF";
  ASSERT_TRUE(fs::is_regular_file(preset));
  EXPECT_TRUE(fs::is_regular_file(map));
  EXPECT_TRUE(fs::is_regular_file(content_ + "/People/MyVendorName/MyProduct/MyDufFile.png"));
  EXPECT_EQ(MapOf(color), map) << "the map source names the exported copy";

  // The preset through File > Import as DUF materials, onto the figure with
  // its Color channel unbound and its Glossy strength changed.
  color->bindingID = 0;
  ASSERT_EQ(color->GetBoundMapSource(), nullptr);
  material->Glossy->Strength = 1.0f;
  script_.QueueFileAnswer(preset);
  ASSERT_TRUE(actions_->RunActionByName("Import", -1));
  auto* duf = PanelOf<ImportPanel_DUF>(ImportWindow());
  ASSERT_NE(duf, nullptr);
  Choose(duf->GetFileTypeChooser(), 1);
  duf = PanelOf<ImportPanel_DUF>(ImportWindow());
  ASSERT_NE(duf, nullptr);
  ASSERT_EQ(duf->GetFileTypeChooser()->GetValue(), "Materials");
  PressOk(duf->GetOkButton());
  EXPECT_FALSE(ImportWindow()->IsShown());
  EXPECT_EQ(color->GetMapFileName(), map);
  EXPECT_EQ(MapOf(color), map);
  EXPECT_FLOAT_EQ(material->Glossy->Strength, 0.5f);
}
