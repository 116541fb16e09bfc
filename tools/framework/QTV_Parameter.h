// One interface row of a tool: a number, a check box, a button, a group of
// buttons or check boxes, a choice list or a separator. A row is bound to the
// variable it edits (or to a callback), carries its label (the object's name)
// and help text (the object's hint), and owns its child rows. The tool panel
// builds its controls from a tool's rows; the named tool actions and the tool
// presets write values back through the setters below, which keep every value
// inside the row's range and the choice's list.
#pragma once

#include <cstdint>

#include "object/QTV_BaseClass.h"
#include "events/QTV_Events.h"
#include "base/QTV_Lists.h"

class QTV_Tool;

enum QTV_ParameterKind : int32_t {
  QTV_PARAMETER_FLOAT = 1,           // float address, minimum, maximum
  QTV_PARAMETER_CHECKBOX = 2,        // bool address
  QTV_PARAMETER_BUTTON = 4,          // callback, user value
  QTV_PARAMETER_BUTTON_GROUP = 6,    // children of kind 6
  QTV_PARAMETER_CHECKBOX_GROUP = 7,  // children of kind 7, each bound to a bool
  QTV_PARAMETER_CHOICE = 10,         // callback serving the choice's requests
  QTV_PARAMETER_SEPARATOR = 12,
};

// Requests of a choice row's callback: the event's id, its integer value in and out.
enum QTV_ChoiceRequest : int32_t {
  QTV_CHOICE_LABEL = 0,        // string parameter 0 := label of item intValue
  QTV_CHOICE_DESCRIPTION = 1,  // string parameter 0 := description of item intValue
  QTV_CHOICE_CURRENT = 2,      // intValue := current index
  QTV_CHOICE_SET = 3,          // current index := intValue
  QTV_CHOICE_COUNT = 4,        // intValue := item count
};

class QTV_Parameter : public virtual QTV_BaseClass {
 public:
  // Label and help are plain texts (no format conversions).
  QTV_Parameter(QTV_Tool* owner, const char* label, const char* help, int32_t kind, void* value,
                QTV_EventHandler callback, int32_t userValue);
  // Deletes the children first.
  ~QTV_Parameter() override;

  // Creates a child row of parent and appends it to parent's children.
  static QTV_Parameter* AddChild(QTV_Parameter* parent, QTV_Tool* owner, const char* label, const char* help,
                                 int32_t kind, void* value, QTV_EventHandler callback, int32_t userValue);

  float GetMinimum() const { return minimum; }
  float GetMaximum() const { return maximum; }
  float* GetFloatValue() const { return kind == QTV_PARAMETER_FLOAT ? static_cast<float*>(value) : nullptr; }
  bool* GetBoolValue() const;  // kind 2, or a child of a kind-7 group

  // ---- Values shown by the panel (percent rows x 100) ----
  double GetDisplayValue() const;
  double GetDisplayMinimum() const;
  double GetDisplayMaximum() const;

  // ---- Writing values (number rows) ----
  // Stores value clamped to minimum..maximum, the maximum tested first (a
  // value above it becomes it, otherwise one below the minimum becomes the
  // minimum; NaN stores the minimum); false
  // for a row without a bound float.
  bool SetFloatClamped(float value);
  // A typed value of the panel: divided by 100 for percent rows, then clamped.
  bool SetFloatFromDisplay(double typed);

  // ---- Choice rows ----
  // The callback's answer to one request; false without a callback or when it declines.
  bool AskChoice(int32_t request, int32_t& value) const;
  // The item count (0 when the callback declines).
  int32_t GetChoiceCount() const;
  // Sets the current item through the callback, only for an index of the
  // list (0..count-1); false otherwise.
  bool SetChoiceIndex(int32_t index);

  int32_t kind;
  void* value;                 // float or bool address; null for groups, buttons and choices
  QTV_EventHandler callback;   // buttons and choices
  float minimum = 0.0f;
  float maximum = 0.0f;
  bool enabled = true;
  QTV_List<QTV_Parameter*> children;  // owned
  QTV_Parameter* parent = nullptr;
  bool refreshInterface = false;  // rebuild the side panels and menu frame after a change
  QTV_Tool* owner;
  bool percent = false;           // shown and typed as a percentage
  int32_t userValue;              // a button's event id (group children: 1, 2, 3 ...)
  bool redrawViewports = false;   // post event 1013 after a change
  bool refreshBrushOutline = false;  // invalidate the brush outline after a change
  bool reshapeObjects = false;     // float rows: post event 1017 (every shape recomputed) after a change
};
