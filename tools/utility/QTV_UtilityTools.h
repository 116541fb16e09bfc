// Three tools of the Utility palette that work from a button row or on
// activation rather than through strokes: subdividing the selected objects,
// opening the Varnock conversion, and building a 3 x 3 grid of quads that
// share one map for painting seamless textures.
//
// The subdivision manager (QTV_SubDManagerInterface) and the current viewport's frame
// (QTV_ViewportManagerInterface) are reached through their managers' interfaces; the
// map tree and material binding through the map manager, the import
// registration through the input/output manager. Interface thread only.
#pragma once

#include "events/QTV_Events.h"
#include "framework/QTV_Tools.h"

class QTV_SubdivideObject : public QTV_Tool {
 public:
  // "Subdivide Object", icon "Subdivide"; flags 0x001, 0x010 and 0x200 off.
  QTV_SubdivideObject();
  void AddToolParameters() override;
  // The "Subdivide" button: after a confirmation, subdivides every object
  // with selected vertices into a new object; true when some new object was
  // made. "Offset subD in viewport" moves the new object, never the source.
  // Refused with an error box, before anything changes, while the
  // subdivision manager has no subdivision to offer.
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
