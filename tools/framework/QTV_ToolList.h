// A tool list: the tools of one palette in palette order, a null entry being a
// separator, with the position of the list's current tool. The list does not
// own its tools; the tool manager deletes them.
#pragma once

#include <cstdint>

#include "object/QTV_BaseClass.h"
#include "base/QTV_Lists.h"

class QTV_Tool;

class QTV_ToolList : public QTV_List<QTV_Tool*>, public virtual QTV_BaseClass {
 public:
  QTV_ToolList() = default;
  ~QTV_ToolList() override = default;

  int32_t currentIndex = -1;  // position of the current tool, separators counted; -1 none
};
