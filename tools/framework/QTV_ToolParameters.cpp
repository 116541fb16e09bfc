// The tool's interface rows: builders, the standard Direction, Auto-Center,
// Lock and Snap rows, lookups, and the greying rule.
#include <algorithm>
#include <string>

#include "engine/QTV_Engine.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"
#include "base/String_Functions.h"

namespace {
// Builds a tool's interface rows in its `rows` list, looks them up and decides which are greyed.
// The Add functions allocate a row and hand it to the list, which owns it until ClearParameters or
// RemoveParameterByCallback deletes it. BuildInterface sets the order: direction rows, the tool's
// own, then lock and snap rows, and last the internal names that GetParameter falls back on. A row
// holds the address of the value it edits, and that address also identifies the row in lookups,
// direction handling and greying.
const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// The engine keeps its switches as 0/1 bytes, which a check box edits as a bool.
bool* EngineSwitch(uint8_t QTV_Engine::*member) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  // Null without an engine, so callers test the result before making a row. The cast holds only
  // while the byte contains 0 or 1, and the pointer is good only as long as this engine object
  // lives.
  return engine ? reinterpret_cast<bool*>(&(engine->*member)) : nullptr;
}
}  // namespace

QTV_Parameter* QTV_Tool::AppendRow(QTV_Parameter* row) {
  rows->push_back(row);
  return row;
}

// The list object survives and can be filled again, but row pointers kept from earlier Add or Find
// calls dangle afterwards. BuildInterface appends to whatever is there, so rebuilding without this
// call first would double the rows.
void QTV_Tool::ClearParameters() {
  for (QTV_Parameter*& row : *rows) {
    delete row;
    row = nullptr;
  }
  rows->clear();
}

QTV_Parameter* QTV_Tool::AddFloatParameter(const char* label, const char* help, float* value, float minimum,
                                           float maximum) {
  QTV_Parameter* row = new QTV_Parameter(this, label, help, QTV_PARAMETER_FLOAT, value, nullptr, -1);
  // The limits are only stored in the row; the current value is not clamped to them here.
  row->minimum = minimum;
  row->maximum = maximum;
  return AppendRow(row);
}

QTV_Parameter* QTV_Tool::AddSliderParameter(const char* label, const char* help, float* value, float minimum,
                                            float maximum) {
  QTV_Parameter* row = AddFloatParameter(label, help, value, minimum, maximum);
  row->percent = true;
  return row;
}

QTV_Parameter* QTV_Tool::AddCheckBoxParameter(const char* label, const char* help, bool* value) {
  return AppendRow(new QTV_Parameter(this, label, help, QTV_PARAMETER_CHECKBOX, value, nullptr, -1));
}

QTV_Parameter* QTV_Tool::AddButtonParameter(const char* label, const char* help, QTV_EventHandler callback,
                                            int32_t userValue) {
  return AppendRow(new QTV_Parameter(this, label, help, QTV_PARAMETER_BUTTON, nullptr, callback, userValue));
}

// The group row has neither value nor callback of its own; its children carry the callbacks. Only
// the group enters the list, so RemoveParameterByCallback and the Find functions do not reach the
// buttons inside it.
QTV_Parameter* QTV_Tool::AddButtonGroupParameter(const char* label, const char* help, const char* label1,
                                                 const char* help1, QTV_EventHandler callback1, int32_t userValue1,
                                                 const char* label2, const char* help2, QTV_EventHandler callback2,
                                                 int32_t userValue2, const char* label3, const char* help3,
                                                 QTV_EventHandler callback3, int32_t userValue3) {
  QTV_Parameter* group = new QTV_Parameter(this, label, help, QTV_PARAMETER_BUTTON_GROUP, nullptr, nullptr, 0);
  const struct {
    const char* label;
    const char* help;
    QTV_EventHandler callback;
    int32_t userValue;
  } entries[3] = {{label1, help1, callback1, userValue1},
                  {label2, help2, callback2, userValue2},
                  {label3, help3, callback3, userValue3}};
  for (const auto& e : entries) {
    // A null callback drops its entry along with its label, so passing null for the third gives a
    // group of two buttons.
    if (e.callback)
      QTV_Parameter::AddChild(group, this, e.label, e.help, QTV_PARAMETER_BUTTON_GROUP, nullptr, e.callback,
                              e.userValue);
  }
  return AppendRow(group);
}

QTV_Parameter* QTV_Tool::AddCheckBoxGroupParameter(const char* label, const char* help, const char* label1,
                                                   const char* help1, bool* value1, const char* label2,
                                                   const char* help2, bool* value2, const char* label3,
                                                   const char* help3, bool* value3) {
  QTV_Parameter* group = new QTV_Parameter(this, label, help, QTV_PARAMETER_CHECKBOX_GROUP, nullptr, nullptr, 0);
  const struct {
    const char* label;
    const char* help;
    bool* value;
  } entries[3] = {{label1, help1, value1}, {label2, help2, value2}, {label3, help3, value3}};
  for (const auto& e : entries) {
    // Skipped entries shift the later children forward, so a child's position does not tell which
    // value it edits; compare its address instead.
    if (e.value)
      QTV_Parameter::AddChild(group, this, e.label, e.help, QTV_PARAMETER_CHECKBOX_GROUP, e.value, nullptr, -1);
  }
  return AppendRow(group);
}

QTV_Parameter* QTV_Tool::AddChoiceParameter(const char* label, const char* help, QTV_EventHandler callback,
                                            bool atTop) {
  QTV_Parameter* row = new QTV_Parameter(this, label, help, QTV_PARAMETER_CHOICE, nullptr, callback, -1);
  if (!atTop) return AppendRow(row);
  // The index stays where it is, so later rows asked to the top go before earlier ones.
  const int32_t count = static_cast<int32_t>(rows->size());
  // The stored index can exceed the row count once rows have been cleared or removed, and
  // inserting past the end is undefined. With index 2 and an empty list the row goes to 0. With
  // rows G, S, A and index 2, adding B and then C at the top gives G, S, C, B, A.
  const int32_t at = std::clamp(rowInsertionIndex, 0, count);
  rows->insert(rows->begin() + at, row);
  return row;
}

QTV_Parameter* QTV_Tool::AddSeparator(const char* caption, const char* help) {
  // Both arguments default to null in the declaration, so they are turned into empty strings
  // before reaching the row.
  return AppendRow(new QTV_Parameter(this, caption ? caption : "", help ? help : "", QTV_PARAMETER_SEPARATOR, nullptr,
                                     nullptr, -1));
}

// ---------------------------------------------------------------------------
// Standard rows

void QTV_Tool::AddDirectionParameter() {
  if (!HasDirectionParameter()) return;
  QTV_Parameter* group = AddCheckBoxGroupParameter(Text(793), Text(795), Text(91), Text(92), HorizontalFlag(),
                                                   Text(97), Text(98), VerticalFlag(), DepthLabel(), DepthHelp(),
                                                   DepthFlag());
  // A tool that has the Direction row but does not use direction locks still shows it, greyed. The
  // check boxes follow, because IsParameterDisabled asks the parent first.
  group->enabled = HasDirectionParameter() && UsesDirectionLocks();
  for (QTV_Parameter* child : group->children) {
    if (child->value == DepthFlag()) child->enabled = SupportsDepthDirection();
  }
  // This separator belongs to the direction block, so rows placed at the insertion index land
  // below it.
  AddSeparator();
}

void QTV_Tool::AddLockAndSnapParameters() {
  const bool locks = HasFlag(kAxisLocks);
  const bool navigator = IsNavigator();
  const bool snap = AllowsSnapToClosestVertex();
  // Leaving before the separator keeps a tool with none of these rows from ending in an empty
  // section.
  if (!locks && !navigator && !snap) return;
  AddSeparator();
  if (navigator) {
    if (bool* autoCenter = EngineSwitch(&QTV_Engine::autoCenter)) {
      QTV_Parameter* row = AddCheckBoxParameter(Text(1552), Text(1553), autoCenter);
      // A navigator for which auto-centering does not apply keeps the row visible but greyed.
      row->enabled = SupportsAutoCenter();
    }
  }
  if (locks) {
    QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
    // These boxes edit the tool manager's switches, not fields of this tool, so a lock set here is
    // not tied to one tool.
    AddCheckBoxGroupParameter(Text(797), Text(791), Text(790), Text(791), tools.LockSwitch(0), Text(792), Text(791),
                              tools.LockSwitch(1), Text(794), Text(791), tools.LockSwitch(2));
  }
  if (snap) {
    if (bool* snapSwitch = EngineSwitch(&QTV_Engine::snapToClosestVertex))
      AddCheckBoxParameter(Text(1549), Text(1550), snapSwitch);
  }
}

void QTV_Tool::BuildInterface() {
  QTV_TRACE("QTV_Tool::BuildInterface", 2);
  AddDirectionParameter();
  // Must be taken between the two calls: AddToolParameters may place choice rows at this index.
  // Starting from an empty list it is 2 when the Direction group and its separator were added, and
  // 0 when they were not.
  rowInsertionIndex = static_cast<int32_t>(rows->size());
  AddToolParameters();
  AddLockAndSnapParameters();
  // Internal names: the label followed by the children's labels, nothing between.
  for (QTV_Parameter* row : *rows) {
    if (!row || row->kind == QTV_PARAMETER_SEPARATOR) continue;
    // Runs after all rows exist. A row labelled Lock with children X, Y and Z would be named
    // LockXYZ, which tells apart groups sharing a label. Rows added later get no such name and are
    // found by label alone.
    std::string name = row->GetName();
    for (QTV_Parameter* child : row->children) name += child->GetName();
    row->SetCustomPropertyString("INTERNAL_PARAMETER_NAME", name.c_str());
  }
}

// ---------------------------------------------------------------------------
// Lookups

bool QTV_Tool::IsParameterDisabled(QTV_Parameter* row) {
  if (!row) return false;
  // Climbs through the parents, so greying a group greys its children whatever their own state.
  if (row->parent && IsParameterDisabled(row->parent)) return true;
  if (!row->enabled) return true;
  // With Depth on, Horizontal and Vertical are greyed but keep their values, while Depth itself
  // stays available so it can be switched off. The test of row->value keeps rows without a value,
  // such as buttons, from matching a flag getter that returns null.
  if ((row->value == HorizontalFlag() || row->value == VerticalFlag()) && row->value && IsDepthOn() &&
      DepthExcludesPlanarDirections())
    return true;
  return false;
}

QTV_Parameter* QTV_Tool::FindParameterByValue(const void* address) {
  // Buttons, groups and separators hold a null value, so a null address would otherwise match the
  // first of them.
  if (!address) return nullptr;
  for (QTV_Parameter* row : *rows)
    if (row && row->value == address) return row;
  return nullptr;
}

QTV_Parameter* QTV_Tool::FindParameterByName(const char* text) {
  if (!text) return nullptr;
  for (QTV_Parameter* row : *rows)
    if (row && row->GetName() == text) return row;
  return nullptr;
}

QTV_Parameter* QTV_Tool::GetParameter(const char* text) {
  if (!text) return nullptr;
  // Labels are tried over the whole list before any internal name, so a label match in the last
  // row beats an internal-name match in the first.
  for (QTV_Parameter* row : *rows)
    if (row && StrCmpNoCase(row->GetName().c_str(), text) == 0) return row;
  for (QTV_Parameter* row : *rows) {
    // Separators and rows added after BuildInterface lack the property.
    if (row && row->HasCustomProperty("INTERNAL_PARAMETER_NAME") &&
        StrCmpNoCase(row->GetCustomPropertyString("INTERNAL_PARAMETER_NAME").c_str(), text) == 0)
      return row;
  }
  return nullptr;
}

void QTV_Tool::RemoveParameterByCallback(QTV_EventHandler callback) {
  if (!callback) return;
  for (auto it = rows->begin(); it != rows->end(); ++it) {
    if (*it && (*it)->callback == callback) {
      QTV_Parameter* row = *it;
      // The row leaves the list before it is deleted, so the list never holds a dangling pointer.
      // Erasing also invalidates the iterator, hence the immediate return; further rows with the
      // same callback stay.
      rows->erase(it);
      delete row;
      return;
    }
  }
}

// These answers are found by scanning the list on each call, so they follow added and removed rows
// at once and are false until the rows are built. A setting edited only by a child of a group is
// not found.
bool QTV_Tool::HasSizeParameter() { return FindParameterByValue(SizeValue()) != nullptr; }
bool QTV_Tool::HasHardnessParameter() { return FindParameterByValue(HardnessValue()) != nullptr; }
bool QTV_Tool::HasAngleParameter() { return FindParameterByValue(AngleValue()) != nullptr; }
bool QTV_Tool::HasDensityParameter() { return FindParameterByValue(DensityValue()) != nullptr; }
bool QTV_Tool::HasStrengthParameter() { return FindParameterByValue(StrengthValue()) != nullptr; }
// Null when the tool has no such row. The pointer is borrowed from the list and must not be kept
// across ClearParameters.
QTV_Parameter* QTV_Tool::StrengthParameter() { return FindParameterByValue(StrengthValue()); }
QTV_Parameter* QTV_Tool::SizeParameter() { return FindParameterByValue(SizeValue()); }
QTV_Parameter* QTV_Tool::HardnessParameter() { return FindParameterByValue(HardnessValue()); }
QTV_Parameter* QTV_Tool::AngleParameter() { return FindParameterByValue(AngleValue()); }
QTV_Parameter* QTV_Tool::SpacingParameter() { return FindParameterByValue(SpacingValue()); }
QTV_Parameter* QTV_Tool::DensityParameter() { return FindParameterByValue(DensityValue()); }
