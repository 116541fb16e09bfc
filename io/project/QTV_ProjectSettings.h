// The global settings of the project file: one table of the 49 keys that the
// writer puts out after the "IO_Properties" block and the reader takes back,
// each with its value kind and the member of its owner (the engine, the tool,
// brush tile, render, symmetry, utility and viewport managers, the show-origin
// flag and the input/output manager's own options). Writer and reader go
// through the same rows, so a key can never be written under one name and
// read under another.
//
// Numbers are written and read in the "C" locale whatever the process locale.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/QTV_String.h"

class QTV_IOManager;

// What a setting's value is in the file.
enum class QTV_ProjectSettingKind : int32_t {
  Bool,    // "%d", 0 or 1; read: integer not 0
  Int,     // "%d"
  Float,   // "%.8f"
  Colour,  // "%.8f %.8f %.8f"; read: each number given replaces its component
  Vector,  // "%.8f %.8f %.8f"; read: kept only when all three parse
  Matrix,  // 16 times "%.8f " after the key and a tab; read: kept only when all 16 parse
};

// The number of rows (49) and each row's key as written ("MirrorX") and kind.
int32_t QTV_ProjectSettingCount();
const char* QTV_ProjectSettingKey(int32_t row);
QTV_ProjectSettingKind QTV_ProjectSettingKindOf(int32_t row);

// Writes the 49 setting lines in table order at the current block depth,
// each value read from its owner now. A setting whose owner is missing is
// written with its neutral value (0, or the identity matrix).
void QTV_WriteProjectSettings(FILE* file, QTV_IOManager& io);

// Takes one line when its key (compared without case) is a setting of the
// table or the older "TileSize" (v > 1.1920929e-7 sets TileRepeat to 1 / v;
// other values are ignored). True when the line was taken. A vector or matrix
// with too few numbers is not taken and changes nothing; a number that is not
// finite and a missing owner leave the member unchanged.
bool QTV_ReadProjectSetting(QTV_IOManager& io, const QTV_String& key, const QTV_String& value);

// The members that the table's rows reach, as they are when it is made, put
// back when it goes: a read of a project into a scene of its own (its own
// managers and input/output manager) still sets the members that live
// outside that scene (the engine's, the show-origin flag), and leaves them
// as it found them. Rows that go through a setter reach managers only, and
// are left to the scene that is read.
class QTV_ProjectSettingsKeeper {
 public:
  explicit QTV_ProjectSettingsKeeper(QTV_IOManager& io);
  ~QTV_ProjectSettingsKeeper();
  QTV_ProjectSettingsKeeper(const QTV_ProjectSettingsKeeper&) = delete;
  QTV_ProjectSettingsKeeper& operator=(const QTV_ProjectSettingsKeeper&) = delete;

 private:
  struct Kept {
    void* member = nullptr;
    size_t bytes = 0;
    unsigned char value[16 * sizeof(float)] = {};
  };
  std::vector<Kept> kept_;
};
