// The figure-host export in the engine as the program assembles it: the
// hand-made figure imported from a content folder, a morph sculpted on it
// with a chisel stroke, and the character-file package the export window's
// CR2 panel asks for ("Export Complete Package") written into that content
// folder; the importer reads the character file back with the morph and the
// exported texture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "manager/QTV_IOManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "programs/hand_made_figure.h"
#include "programs/viewport_program.h"

namespace {

namespace fs = std::filesystem;

class FigureExportProgram : public ViewportProgram {
 protected:
  // A new current morph "Sculpted" of the object, empty, for the strokes.
  QTV_Morph* StartMorph(QTV_Object* object) {
    QTV_Mesh* mesh = object->GetMesh();
    QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
    QTV_Morph* morph = container.CreateMorph(container.GetMorphGroup());
    morph->SetName("%s", "Sculpted");
    morph->owningMeshID = static_cast<int32_t>(mesh->GetID());
    QTV_MorphManager* morphs = QTV_GetMorphManager();
    auto* morphUnion = new QTV_MorphUnion;
    morphUnion->SetName("%s", "Sculpted");
    morphUnion->members.push_back(morph->GetID());
    morphs->GetUnionTree()->AddMember(morphUnion);
    morphs->ActivateMorphUnion(morphUnion);
    morphUnion->Strength = 1.0f;
    container.SetCurrentMorph(morph);
    morph->Strength = 1.0f;
    container.ResolveMorphs(true);
    mesh->CalculateNormals(false);
    mesh->CalculateBounds();
    return morph;
  }
  static std::vector<float> Deltas(QTV_Mesh* mesh, QTV_Morph* morph) {
    QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
    container.BeginUsingMorph(morph);
    const float* d = morph->GetPointerToExpandedArray();
    std::vector<float> out(d, d + 3 * static_cast<size_t>(morph->GetVertexCount()));
    container.EndUsingMorph(morph);
    return out;
  }
};

TEST_F(FigureExportProgram, CharacterPackageOfASculptedFigureReadsBackWithItsMorph) {
  auto* io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
  ASSERT_NE(io, nullptr);
  io->SetDefaultExportProperties();
  io->ImportMorphs = true;
  io->ImportMaps = true;
  // The figure lies in the content folder the package goes to, as a
  // figure's files do in the host's library.
  const std::string content = root_ + "/content";
  io->ImportFileByKind(WriteHandMadeFigure(content, true).c_str());
  QTV_Object* figure = objects_->GetCurrentObject();
  ASSERT_NE(figure, nullptr) << (log_.warnings.empty() ? "" : log_.warnings.front());
  QTV_Mesh* mesh = figure->GetMesh();

  // A bulge stroke on Spot seen from the front.
  QTV_Morph* sculpted = StartMorph(figure);
  QTV_Tool* chisel = Tool("Bulge Chisel");
  ASSERT_NE(chisel, nullptr);
  Use(chisel);
  QTV_Viewport* v = FrontViewOnCanvas(200, 200);
  viewports_->OnViewportChanged(v);
  ASSERT_TRUE(chisel->OnMouse(v, 0, 0, 0.0f, 0.1f));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(chisel->OnMotion(v, 0.0f, 0.1f));
  ASSERT_TRUE(chisel->OnMouse(v, 0, 1, 0.0f, 0.1f));
  const std::vector<float> deltas = Deltas(mesh, sculpted);
  int moved = 0;
  for (size_t i = 0; i < deltas.size(); i += 3)
    moved += std::sqrt(deltas[i] * deltas[i] + deltas[i + 1] * deltas[i + 1] + deltas[i + 2] * deltas[i + 2]) >
             1.1920929e-07f;
  ASSERT_GT(moved, 0) << "the stroke moved Spot";

  // What the CR2 panel stores and calls with "Export Complete Package" on.
  io->CR2AutoRig = false;
  io->CR2SaveNewOBJ = false;
  io->ExportMorphs = true;
  io->CR2SetupFullBodyMorphs = true;
  io->SetCustomPropertyString("export/CR2/contentPath", content.c_str(), 0);
  io->SetCustomPropertyBool("export/CR2/exportToContentFolder", true, 0);
  log_.warnings.clear();
  ASSERT_TRUE(io->ExportFigurioMaterials("", "", 0)) << (log_.warnings.empty() ? "" : log_.warnings.front());
  const std::string character = content + "/Runtime/Libraries/Character/MyVendorName/MyProduct/MyCR2File.CR2";
  ASSERT_TRUE(fs::is_regular_file(character));
  const std::string textures = content + "/Runtime/Textures/MyVendorName/MyProduct/";
  auto* color = static_cast<QTV_MaterialChannel*>(mesh->GetMaterialAt(0)->Color);
  ASSERT_NE(color->GetBoundMapSource(), nullptr);
  const std::string exportedMap = color->GetBoundMapSource()->GetMapFileName();
  EXPECT_EQ(exportedMap.rfind(textures, 0), 0u) << exportedMap;
  EXPECT_TRUE(fs::is_regular_file(exportedMap));
  EXPECT_TRUE(log_.warnings.empty()) << log_.warnings.front();

  // Read back into an empty scene.
  const int32_t vertexCount = mesh->GetVertexCount();
  objects_->RemoveAllObjects();
  io->ImportFileByKind(character.c_str());
  QTV_Object* back = objects_->GetCurrentObject();
  ASSERT_NE(back, nullptr) << (log_.warnings.empty() ? "" : log_.warnings.front());
  QTV_Mesh* backMesh = back->GetMesh();
  ASSERT_EQ(backMesh->GetVertexCount(), vertexCount);
  QTV_Morph* readBack = QTV_MorphTreeGroup::FindMorphByName(backMesh->GetMorphContainer().GetMorphGroup(), "Sculpted");
  ASSERT_NE(readBack, nullptr) << "the sculpted morph is in the character file";
  const std::vector<float> backDeltas = Deltas(backMesh, readBack);
  ASSERT_EQ(backDeltas.size(), deltas.size());
  for (size_t i = 0; i < deltas.size(); ++i) ASSERT_NEAR(backDeltas[i], deltas[i], 1e-6f) << i;
  EXPECT_NE(QTV_MorphTreeGroup::FindMorphByName(backMesh->GetMorphContainer().GetMorphGroup(), "Lift"), nullptr);
  auto* backColor = static_cast<QTV_MaterialChannel*>(backMesh->GetMaterialAt(0)->Color);
  ASSERT_NE(backColor->GetBoundMapSource(), nullptr);
  EXPECT_EQ(backColor->GetBoundMapSource()->GetMapFileName(), exportedMap) << "the material names the exported map";
}

}  // namespace
