/*
 * Sets up the view and transform tools in two stages: the base constructor sets the option flags a
 * family shares, then the tool's own constructor adds number, icon and cursor.
 */
#include "catalogue/QTV_NavigationTools.h"

#include "framework/QTV_ToolCatalogue.h"

QTV_Navigator::QTV_Navigator() {
  SetFlag(kSymmetry, true);
  SetFlag(kDragsAnyViewport, true);
}

QTV_MoveView::QTV_MoveView() {
  QTV_InitCatalogueTool(this, 857, "PanButton");
  QTV_SetCatalogueToolCursor(this, "PanButton");
}

QTV_ZoomView::QTV_ZoomView() {
  QTV_InitCatalogueTool(this, 863, "ZoomButton");
  // The only tool here with two cursor pictures, one for plus and one for minus.
  QTV_SetCatalogueToolCursor(this, "ZoomButtonPlus", "ZoomButtonMinus");
}

QTV_RotateView::QTV_RotateView() {
  QTV_InitCatalogueTool(this, 859, "Rotate_XY_Button");
  QTV_SetCatalogueToolCursor(this, "Rotate_XY_Button");
}

// Unlike the navigators, the transform tools do not set kSymmetry here.
QTV_Transform::QTV_Transform() { SetFlag(kDragsAnyViewport, true); }

QTV_MoveTransform::QTV_MoveTransform() {
  QTV_InitCatalogueTool(this, 625, "Transform-Move");
  QTV_SetCatalogueToolCursor(this, "Transform-Move");
}

QTV_RotateTransform::QTV_RotateTransform() {
  QTV_InitCatalogueTool(this, 652, "Transform-Rotate");
  QTV_SetCatalogueToolCursor(this, "Transform-Rotate");
}

QTV_ScaleTransform::QTV_ScaleTransform() {
  QTV_InitCatalogueTool(this, 633, "Transform-Scale");
  QTV_SetCatalogueToolCursor(this, "Transform-Scale");
}
