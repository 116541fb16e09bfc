// Three tools of the Utility palette that work from a button row or on
// activation rather than through strokes: subdividing the selected objects,
// opening the Varnock conversion, and building a 3 x 3 grid of quads that
// share one map for painting seamless textures.
//
// The subdivision manager and the viewport's matrices are reached through
// QTV_GetUtilityToolLinks(); the map tree and material binding through the
// map manager, the import registration through the input/output manager.
// Interface thread only.
#pragma once

#include "events/QTV_Events.h"
#include "framework/QTV_Tools.h"

class QTV_Mesh;
class QTV_Object;

// What the tileable maker reads of the current viewport, after the viewport
// has updated its matrices for the scene bounds.
struct QTV_ViewportFrame {
  int32_t width = 0;  // drawing area in pixels
  int32_t height = 0;
  float nearClip = 1.0f;    // QTV_Viewport::GetNearClip
  float toScene[16] = {};   // normalized view coordinates to scene, row by row (rows 0, 1 and 3 used)
  float rotation[16] = {};  // the camera rotation matrix
};

struct QTV_UtilityToolLinks {
  // QTV_SubDManager::StartSubdivision with a controller whose smoothing flag is `smooth`.
  void (*startSubdivision)(QTV_Mesh* mesh, bool smooth) = nullptr;
  // QTV_SubDManager::SubdivideMesh; with replace the source object is deleted.
  void (*subdivideMesh)(QTV_Object* object, bool replace) = nullptr;
  // Fills the frame of the viewport; false without one.
  bool (*getViewportFrame)(QTV_Viewport* viewport, QTV_ViewportFrame& frame) = nullptr;
};
QTV_UtilityToolLinks& QTV_GetUtilityToolLinks();

class QTV_SubdivideObject : public QTV_Tool {
 public:
  // "Subdivide Object", icon "Subdivide"; flags 0x001, 0x010 and 0x200 off.
  QTV_SubdivideObject();
  void AddToolParameters() override;
  // The "Subdivide" button: subdivides every object with selected vertices
  // after a confirmation; true when the scene changed.
  static bool OnSubdivideButton(QTVEvent& event);

  float MaximumPolygons = 30000.0f;
  bool SmoothVertices = false;
  bool ReplaceObjects = false;
  bool OffsetInViewport = false;
};

class QTV_Varnock : public QTV_Tool {
 public:
  QTV_Varnock();  // "Varnock", icon "Varnock"
  // Switches straight back to the previous tool and posts event 5002 (open the conversion).
  void OnActivate() override;
};

class QTV_TileableTextureMaker : public QTV_Tool {
 public:
  QTV_TileableTextureMaker();  // "Tileable Texture Maker", icon "TileableTexture"
  void AddToolParameters() override;
  // The "Create Tileable Objects" button: nine quads ".tileable-0" .. ".tileable-8"
  // sharing the first highlighted map; true when they were made.
  static bool OnCreateButton(QTVEvent& event);
};
