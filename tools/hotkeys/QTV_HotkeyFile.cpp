// The hotkey file: "Hotkeys.ini" in the settings folder, one "hotKey" block
// for every hotkey that is not reserved and has a command.

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_LineReader.h"
#include "hotkeys/QTV_HotkeyManager.h"
#include "object/QTV_TextBlock.h"
#include "platform/QTV_OS.h"

namespace {

constexpr int kLineBufferSize = 999;  // lines of at most 998 characters

// Points into the engine object, so the result is for immediate use and must not outlive the
// engine. Null covers both a missing engine and an empty folder; the two file name methods turn it
// into an empty name, at which loading and saving stop.
const QTV_String* SettingsFolder() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine || engine->settingsFolder.Length() == 0) return nullptr;
  return &engine->settingsFolder;
}

}  // namespace

// ---------------------------------------------------------------------------
// One block

bool HotkeyInfo::SaveToStream_Text(FILE* file, bool openBlock) {
  // Tested before the block is started, so an excluded hotkey leaves no trace in the file.
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("hotKey", GetName().c_str(), file, openBlock);
  // The text goes through "%s" so that a percent sign in desc is not read as a format.
  SetName("%s", desc.c_str());
  QTV_WriteKeyText(file, QTV_MemberNameFromExpression("desc"), desc.c_str());
  QTV_WriteKeyText(file, QTV_MemberNameFromExpression("eventCommand"), eventCommand.c_str());
  QTV_WriteKeyInt(file, QTV_MemberNameFromExpression("keyCode"), keyCode);
  QTV_WriteKeyInt(file, QTV_MemberNameFromExpression("modifiers"), modifiers);
  QTV_WriteKeyInt(file, QTV_MemberNameFromExpression("eventID"), eventID);
  QTV_WriteKeyText(file, QTV_MemberNameFromExpression("auxName01"), auxName01.c_str());
  QTV_WriteKeyText(file, QTV_MemberNameFromExpression("auxName02"), auxName02.c_str());
  return true;
}

// The base class gets the first look at a key. A key that is absent from the block leaves its
// member at the default, such as -1 for eventID. The reserved flag is neither written nor read, so
// a record from the file is an editable one.
bool HotkeyInfo::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  if (QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (line.IsKey(QTV_MemberNameFromExpression("desc"))) {
    line.GetString(desc);
  } else if (line.IsKey(QTV_MemberNameFromExpression("eventCommand"))) {
    line.GetString(eventCommand);
  } else if (line.IsKey(QTV_MemberNameFromExpression("auxName01"))) {
    line.GetString(auxName01);
  } else if (line.IsKey(QTV_MemberNameFromExpression("auxName02"))) {
    line.GetString(auxName02);
  } else if (line.IsKey(QTV_MemberNameFromExpression("keyCode"))) {
    keyCode = QTV_TextToInt(value.c_str());
  } else if (line.IsKey(QTV_MemberNameFromExpression("modifiers"))) {
    modifiers = QTV_TextToInt(value.c_str());
  } else if (line.IsKey(QTV_MemberNameFromExpression("eventID"))) {
    eventID = QTV_TextToInt(value.c_str());
  }
  return line.WasHandled();
}

// ---------------------------------------------------------------------------
// The whole file

QTV_String QTV_HotkeyManager::GetHotkeyFileName() {
  const QTV_String* folder = SettingsFolder();
  // The file name is appended directly, so the folder text has to end in a separator: "settings/"
  // gives "settings/Hotkeys.ini".
  return folder ? QTV_String::Format("%sHotkeys.ini", *folder) : QTV_String();
}

QTV_String QTV_HotkeyManager::GetEarlierHotkeyFileName() {
  const QTV_String* folder = SettingsFolder();
  return folder ? QTV_String::Format("%s..%cQuellor%cHotkeys.ini", *folder, QTV_PATH_SEPARATOR, QTV_PATH_SEPARATOR)
                : QTV_String();
}

// Merges the file into the table as it stands. The reserved defaults must already be there,
// because only their records keep the file from rebinding those keys.
void QTV_HotkeyManager::LoadHotkeys() {
  QTV_TRACE("QTV_HotkeyManager::LoadHotkeys", 1);
  const QTV_String fileName = GetHotkeyFileName();
  if (fileName.Length() == 0) return;  // no settings folder: nothing of ours to read
  FILE* file = QTV_fopen(fileName.c_str(), "r");
  if (!file) {
    // Only a missing file is replaced by the earlier product's: one that
    // exists but cannot be opened keeps the user's bindings.
    if (QTV_PathExists(fileName.c_str())) return;
    const QTV_String earlier = GetEarlierHotkeyFileName();
    // The destination comes first: the earlier file is copied to the missing one's place, and the
    // open is then tried again. If that fails too, the table keeps what it had.
    if (QTV_OS::FileExists(earlier.c_str())) QTV_OS::CopyFile(fileName.c_str(), earlier.c_str());
    file = QTV_fopen(fileName.c_str(), "r");
    if (!file) return;
  }
  char buffer[kLineBufferSize];
  // Both parts are as large as the whole line, so a line that is a single word still fits.
  char word[kLineBufferSize];
  char rest[kLineBufferSize];
  while (!feof(file) && !ferror(file)) {
    if (!QTV_ReadLine(buffer, kLineBufferSize, file)) break;
    TrimWhitespace(buffer);
    SplitFirstWord(buffer, word, rest);
    if (StrCmpNoCase(word, "hotKey") != 0) continue;
    auto* hotkey = new HotkeyInfo;
    // The opening line has already been consumed by this loop, so reading goes on inside the
    // block.
    hotkey->LoadFromStream_Text(file, false);
    // The key can be formed only now, after the block has supplied the code and modifiers. With
    // keyCode 83 and modifiers 2 it meets the reserved Ctrl+S, and the new record is destroyed.
    const uint32_t key = TableKey(hotkey->keyCode, hotkey->modifiers);
    auto found = hotkeyTable.find(key);
    if (found == hotkeyTable.end()) {
      hotkeyTable[key] = hotkey;
    } else if (found->second->reserved) {
      DestroyHotkey(hotkey);
    } else {
      // Destroying the old record does not touch the map, so the iterator stays valid for the new
      // pointer. When two blocks name the same combination, the later one wins.
      DestroyHotkey(found->second);
      found->second = hotkey;
    }
  }
  QTV_fclose(file);
}

void QTV_HotkeyManager::SaveHotkeys() {
  QTV_TRACE("QTV_HotkeyManager::SaveHotkeys", 1);
  const QTV_String fileName = GetHotkeyFileName();
  if (fileName.Length() == 0) return;  // never write beside the current folder
  // Opening for writing empties the file, so it ends up with just the bindings now in the table,
  // in table order: unmodified keys first, then those with Shift.
  FILE* file = QTV_fopen(fileName.c_str(), "w");
  if (!file) return;
  for (auto& entry : hotkeyTable) {
    HotkeyInfo* hotkey = entry.second;
    QTV_ValidateGarbageCollectionItem(hotkey, "QTV_HotkeyManager::SaveHotkeys");
    if (hotkey->reserved || hotkey->eventCommand.empty()) continue;
    hotkey->SaveToStream_Text(file, true);
  }
  QTV_fclose(file);
}
