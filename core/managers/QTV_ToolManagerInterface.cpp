/*
 * Keeps the tool switches in the interface's own fields and announces tool and mode changes
 * through posted events.
 */
#include "managers/QTV_ToolManagerInterface.h"

#include <iterator>

#include "events/QTV_Events.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

void QTV_ToolManagerInterface::SetCurrentTool(QTV_ToolList* list, QTV_Tool* tool) {
  if (!tool) return;
  currentTool_ = tool;
  QTV_PostEvent(eEventShowToolPage);
  QTV_PostEvent(eEventRebuildToolPage);
}

void QTV_ToolManagerInterface::SetBrushAdjustmentMode(int32_t mode) {
  // The old mode decides the event: going from 2 to 0 posts it, 0 to 0 does not.
  const int32_t old = brushAdjustmentMode_;
  brushAdjustmentMode_ = mode;
  if (old != 0 && mode == 0) QTV_PostEvent(eEventUpdateInterface);
  if (mode != 0) QTV_OS::PrintWarning(QTV_UITextTable::GetText(1833));
}

// The pointer leads into locks_, so a write through it changes the switch directly; axis -1 gives
// X, 7 gives Z.
bool* QTV_ToolManagerInterface::LockSwitch(int32_t axis) { return &locks_[axis < 0 ? 0 : axis > 2 ? 2 : axis]; }

bool QTV_ToolManagerInterface::IsPaintChannelOn(QTV_PaintChannel channel) {
  // A negative value casts to a huge index, so the one bound check rejects it too.
  const auto index = static_cast<size_t>(channel);
  return index < std::size(paintChannels_) && paintChannels_[index];
}

void QTV_ToolManagerInterface::SetPaintChannel(QTV_PaintChannel channel, bool on) {
  const auto index = static_cast<size_t>(channel);
  if (index < std::size(paintChannels_)) paintChannels_[index] = on;
}
