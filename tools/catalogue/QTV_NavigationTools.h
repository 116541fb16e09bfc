// The view tools (pan, zoom, rotate the view) and the object transform tools
// (move, rotate, scale objects) as the catalogue creates them: named, with
// their icon and cursor pictures and their option bits. Their drags come
// with the view-navigation work; until then they do nothing else.
#pragma once

#include "framework/QTV_Tools.h"

// The base of the three view tools; the tool manager keeps navigators out of
// the recent tools and of the last real tool.
class QTV_Navigator : public QTV_Tool {
 public:
  QTV_Navigator();
  bool IsNavigator() override { return true; }
};

class QTV_MoveView : public QTV_Navigator {
 public:
  QTV_MoveView();  // "Pan View", icon and cursor "PanButton"
};

class QTV_ZoomView : public QTV_Navigator {
 public:
  QTV_ZoomView();  // "Zoom View", icon "ZoomButton", cursors "ZoomButtonPlus" / "ZoomButtonMinus"
};

class QTV_RotateView : public QTV_Navigator {
 public:
  QTV_RotateView();  // "Rotate View", icon and cursor "Rotate_XY_Button"
};

// The base of the three object transform tools.
class QTV_Transform : public QTV_Tool {
 public:
  QTV_Transform();
};

class QTV_MoveTransform : public QTV_Transform {
 public:
  QTV_MoveTransform();  // "Move Object", "Transform-Move"
};

class QTV_RotateTransform : public QTV_Transform {
 public:
  QTV_RotateTransform();  // "Rotate Object", "Transform-Rotate"
};

class QTV_ScaleTransform : public QTV_Transform {
 public:
  QTV_ScaleTransform();  // "Scale Object", "Transform-Scale"
};
