// Fuzz target of the tools' blocks of a project: "ToolData" (the list of all
// tools, with "tool" entries naming tools of the running tool manager) and
// "ToolPreset" blocks, which go to the preset manager's tool presets the way
// the project reader hands them over. Every preset read is then applied,
// which puts its values into the rows of the real tool it names, and the
// blocks are written and read back. An error the readers raise is their
// answer to damaged input; an error the writers raise for data the readers
// accepted is a finding, and so (in strict mode) is a second writing that
// differs from the first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_Managers.h"
#include "object/QTV_CustomProperties.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_TreeGroup.h"
#include "presets/QTV_PresetManager.h"
#include "presets/QTV_ToolPreset.h"
#include "fuzz_support.h"

namespace {

std::vector<QTV_ToolPreset*> Presets(QTV_PresetManager* presets) {
  std::vector<QTV_ToolPreset*> list;
  for (QTV_BaseClass* member : presets->GetToolPresets()->GetMembers())
    if (auto* preset = dynamic_cast<QTV_ToolPreset*>(member); preset && preset->IsIntact()) list.push_back(preset);
  return list;
}

bool ReadBlocks(const std::string& path, QTV_ToolManager* tools, QTV_PresetManager* presets) {
  return fuzz::ReadTopLevelBlocks(path, [&](FILE* file, const char* key, const char* value) {
    if (std::strcmp(key, "ToolData") == 0)
      tools->AllTools.LoadFromStream_Text(file, false);
    else if (std::strcmp(key, "ToolPreset") == 0)
      presets->ReadPresetBlock(QTV_PresetManager::eTool, file, value);
    else
      return false;
    return true;
  });
}

std::string WriteBlocks(QTV_ToolManager* tools, QTV_PresetManager* presets) {
  const std::string path = fuzz::Folder() + "tool_data_written.txt";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) fuzz::Finding("cannot create %s", path.c_str());
  const int32_t depth = QTV_TextBlockDepth;
  std::string raised;
  try {
    tools->AllTools.SaveToStream_Text(file, true);
    for (QTV_ToolPreset* preset : Presets(presets)) preset->SaveToStream_Text(file, true);
  } catch (const std::exception& error) {
    raised = error.what();
  }
  std::fclose(file);
  if (!raised.empty()) fuzz::Finding("writing the tool blocks that were read raised: %s", raised.c_str());
  if (QTV_TextBlockDepth != depth) fuzz::Finding("writing left the block depth at %d", QTV_TextBlockDepth);
  return path;
}

// The presets go; the tools and their list lose what the file gave them.
void Reset(QTV_ToolManager* tools, QTV_PresetManager* presets) {
  static const std::string listName = tools->AllTools.GetName();
  presets->GetToolPresets()->DeleteChildren();
  tools->AllTools.SetName("%s", listName.c_str());
  tools->AllTools.RemoveCustomPropertiesWithFlags(CustomPropertyFlag_Saved);
  for (QTV_Tool* tool : tools->AllTools)
    if (tool) tool->RemoveCustomPropertiesWithFlags(CustomPropertyFlag_Saved);
  fuzz::Reclaim();
}

}  // namespace

int FuzzToolDataReader(const uint8_t* data, size_t size) {
  QTV_Engine* engine = fuzz::Engine();
  QTV_ToolManager* tools = engine->managers ? engine->managers->toolManager : nullptr;
  QTV_PresetManager* presets = engine->managers ? engine->managers->presetManager : nullptr;
  if (!tools || !presets) fuzz::Finding("the engine has no tool or preset manager");
  Reset(tools, presets);
  const std::string path = fuzz::WriteFile("tool_data.txt", data, size);
  if (path.empty()) fuzz::Finding("cannot write the input to a file");

  if (ReadBlocks(path, tools, presets)) {
    for (QTV_ToolPreset* preset : Presets(presets)) {
      try {
        preset->Apply();
      } catch (const std::exception& error) {
        fuzz::Finding("applying preset '%s' raised: %s", preset->GetName().c_str(), error.what());
      }
    }
    const std::string first = fuzz::ReadFile(WriteBlocks(tools, presets));
    Reset(tools, presets);
    const std::string written = fuzz::WriteFile("tool_data_again.txt",
                                                reinterpret_cast<const uint8_t*>(first.data()), first.size());
    if (!ReadBlocks(written, tools, presets)) fuzz::Finding("the tool blocks as written cannot be read again");
    const std::string second = fuzz::ReadFile(WriteBlocks(tools, presets));
    if (fuzz::Strict() && fuzz::WithoutIds(first) != fuzz::WithoutIds(second))
      fuzz::Finding("the tool blocks written read back differently:\n--- written\n%s--- after reading it back\n%s",
                    first.c_str(), second.c_str());
  }
  Reset(tools, presets);
  return 0;
}
