// The tool manager's list of every tool, which carries the tools' settings in
// the project file's "ToolData" block. The block holds the list's common keys;
// each tool that takes part (QTV_Tool::ShouldSaveToolData, false for every
// tool so far) follows as a "tool" line naming it and a nested block with its
// common keys and custom properties. The reader accepts such entries anywhere
// in the block and skips those that name no tool.
#pragma once

#include <cstdio>

#include "framework/QTV_ToolList.h"

class QTV_AllToolsList : public QTV_ToolList {
 public:
  QTV_AllToolsList() = default;
  ~QTV_AllToolsList() override = default;

  // Nothing at all (false) when the list carries "excludeFromSaving".
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;
};
