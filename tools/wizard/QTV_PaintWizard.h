// The paint setup wizard: lays out new UVs for the scene's objects, creates
// one new image map per chosen channel and binds it to the qualifying
// materials, in one irreversible step. The touched-cell grid the touch-up
// brush marks for a stroke's undo (QTV_PrepareTouchedCells and its kin) lives
// below the tools, in render/rasterizer/QTV_AffectedCells.h, so that the
// render manager can free it at the engine's end.
#pragma once

#include "framework/QTV_Tools.h"

class QTV_Mesh;
struct QTVEvent;

class QTV_PaintWizard : public QTV_Tool {
 public:
  QTV_PaintWizard();  // "Paint Setup Wizard", "PaintWizard"

  void AddToolParameters() override;
  // While display UV mapping is on: the UV layout of the scene over the
  // current viewport (the unit square fills 0.85 of the view on each side).
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  // The preview's viewport: the current one, only while display UV mapping is on.
  bool IsActiveViewport(QTV_Viewport* viewport) override;
  // The Execute button: sets up every object with a visible, enabled polygon.
  bool OnExecute(int32_t parameter);
  void SetupMesh();
  void NameMapSource(class QTV_MaterialMapSource* source, const char* fileName);

  // The size the maps get: halves rounded away from zero.
  static int RoundSize(float size);
  // Writes the colour grid into a 3-byte-per-pixel buffer.
  static void WriteGrid(uint8_t* pixels, int width, int height);

  bool autoUVMap = true;
  bool clearExistingMaps = false;
  bool color = true, bump = false, transparency = false, displacement = false, specular = false, ambient = false;
  bool makeGrid = false;
  bool displayUVMapping = false;
  float width = 2048, height = 2048;
  int widthInPixels = 2048, heightInPixels = 2048;
  int objectsSetUp = 0;
  QTV_Mesh* currentMesh = nullptr;

 private:
  static bool OnExecuteButton(QTVEvent& event);
};
