#include "framework/QTV_AllToolsList.h"

#include <string>

#include "object/QTV_TextBlock.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "base/QTV_Trace.h"

bool QTV_AllToolsList::SaveToStream_Text(FILE* file, bool openBlock) {
  QTV_TRACE("QTV_AllToolsList::SaveToStream_Text", 1);
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("ToolData", "", file, true);
  QTV_ToolList::SaveToStream_Text(file, openBlock);
  // A taking part tool is written the way the reader finds it: a "tool" line
  // with its name, then its own block.
  for (auto queue = GetParsingQueue<QTV_Tool>(); !queue.empty(); queue.pop_front()) {
    QTV_Tool* tool = queue;
    if (!tool->ShouldSaveToolData()) continue;
    TStartTextFileBlock toolBlock("tool", tool->GetName().c_str(), file, true);
    tool->SaveToStream_Text(file, true);
  }
  return true;
}

bool QTV_AllToolsList::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                          const QTV_String& value) {
  if (QTV_ToolList::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (!line.IsKey("tool")) return false;
  QTV_Tool* tool = QTV_ToolManagerInterface::Get().FindTool(value.c_str());
  if (!tool) return false;  // the common reader skips the nested block
  // The block may set the tool's common keys, but the tool keeps the name the
  // tool manager files it under.
  const std::string name = tool->GetName();
  tool->LoadFromStream_Text(file, false);
  if (tool->GetName() != name) tool->SetName("%s", name.c_str());
  return true;
}
