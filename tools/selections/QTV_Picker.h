// The picker: one click selects a whole item under the cursor (the object,
// the material, the map, the group, the connected element, or the element
// connected through shared texture coordinates) by setting the selection
// weights of its vertices (or polygons) to the Strength. Shift and Alt keep
// the current selection; Alt on an item that is already fully selected
// unpicks it. QTV_PickerBase is the part every picking tool carries: the pick
// at a screen point and the element flood. Interface thread only.
#pragma once

#include <cstdint>

#include "selections/QTV_SelectionBrush.h"

class QTV_Object;
class QTV_TreeGroup;
class QTV_BaseClassA;
struct QTVEvent;

// The pick kinds of the picker's Type.
enum QTV_PickType : int32_t {
  ePickObject = 0,
  ePickMaterial,
  ePickMap,
  ePickGroup,
  ePickElement,
  ePickUVElement,
  ePickTypeCount
};

class QTV_PickerBase {
 public:
  virtual ~QTV_PickerBase() = default;

  void SetTool(QTV_Tool* tool) { Tool = tool; }
  // The surface under (x, y), its owning object and a pickable polygon: the
  // mesh is prepared and Pick runs; false when nothing was hit.
  bool PickAt(QTV_Viewport* viewport, float x, float y);
  // PickAt, and when it hit, its mirrored repeats and the change notice.
  bool PickAtWithMirrors(QTV_Viewport* viewport, float x, float y);
  // The polygons connected to the clicked one.
  void PickElement(QTV_Object* object, int32_t polygon);
  // Breadth-first flood over shared vertices from (vertex, texture vertex),
  // setting weights (vertices in vertex selection mode, polygons in polygon
  // mode); with the texture-coordinate rule a polygon is entered only through
  // a corner with the same texture vertex. Answers the vertices newly weighted.
  int32_t FloodElement(QTV_Mesh* mesh, int32_t vertex, int32_t textureVertex, float weight, bool textureRule);

  // ---- Virtual operations, in slot order ----
  virtual int32_t GetSelectionMode() { return QTV_SelectableTool::kAdd; }
  virtual void Pick(QTV_Viewport* viewport, QTV_Object* object, int32_t polygon) { PickElement(object, polygon); }
  virtual bool AllowsModifiers() { return true; }
  virtual bool IsPolygonPickable(QTV_Object* object, int32_t polygon);
  virtual bool ReportsPicks() { return false; }

  QTV_Tool* Tool = nullptr;

 protected:
  // Unless a mirrored repeat runs: the undo step, then the clearing of every
  // hot selection unless the modifiers keep it.
  void RecordAndClear(const char* undoMessage, bool keep);
  // Repeats the pick at the mirrored positions the mirror switches ask for.
  void PickMirrored(QTV_Viewport* viewport, float x, float y);
};

class QTV_Picker : public QTV_SelectionBrush, public QTV_PickerBase {
 public:
  QTV_Picker();  // "Picker"

  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  // Type, Strength and Expose In Manager.
  void AddToolParameters() override;
  bool IsParameterDisabled(QTV_Parameter* row) override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override { QTV_Tool::OnDraw(viewport, x, y); }

  int32_t GetSelectionMode() override { return QTV_SelectableTool::GetSelectionMode(); }
  void Pick(QTV_Viewport* viewport, QTV_Object* object, int32_t polygon) override;
  bool ReportsPicks() override { return true; }

  void PickObject(QTV_Object* object);
  void PickMaterial(QTV_Object* object, int32_t polygon);
  void PickMap(QTV_Viewport* viewport, QTV_Object* object, int32_t polygon);
  void PickGroup(QTV_Object* object, int32_t polygon);
  void PickUVElement(QTV_Object* object, int32_t polygon);
  // Every corner of the visible, unlocked polygons whose material shows the
  // map in the viewport reaches 0.999999, and there is one such polygon.
  bool IsMapFullySelected(QTV_Viewport* viewport, uint32_t mapSourceId);

  // The Type list's requests; "Error" and "" outside the list.
  static bool OnTypeListEvent(QTVEvent& event);
  static const char* GetTypeLabel(int32_t type);
  static const char* GetTypeHelp(int32_t type);

  int32_t Type = ePickObject;
  bool ExposeInManager = false;

 private:
  // The material and group picks: the polygons of one item.
  template <class UsesItem>
  void PickPolygonItem(QTV_Object* object, const char* undoMessage, int pickedText, int unpickedText,
                       const char* itemName, QTV_TreeGroup* tree, QTV_BaseClassA* item, bool mirrors,
                       UsesItem&& usesItem);
};

// Highlights the picked item in its manager tree (or unhighlights an
// unpicked one), when expose is on.
void QTV_HighlightPickInManager(bool expose, bool unpicked, QTV_TreeGroup* root, QTV_BaseClassA* item);
// Clears the highlight of the folder and of every folder below it.
void QTV_ClearFolderHighlights(QTV_TreeGroup* folder);
