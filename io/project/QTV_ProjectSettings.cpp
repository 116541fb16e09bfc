// The project file's global settings table (see the header). Each row names
// its setting by the expression of its owner and member; the key is the text
// after the last '>', so "ToolManager()->MirrorX" is written and read as
// MirrorX. Rows whose owner keeps the value private go through the owner's
// getter and setter.
#include "project/QTV_ProjectSettings.h"

#include <cmath>
#include <cstring>

#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolManager.h"
#include "manager/QTV_IOManager.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "object/QTV_TextBlock.h"
#include "tiles/QTV_BrushTileManager.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

using Kind = QTV_ProjectSettingKind;

// A value on its way between the file and its member: bools and ints in
// `i`, floats, colours, vectors and matrices in `f`.
struct Value {
  // Bool rows travel here too: any non-zero number in the file counts as true when the member is
  // set.
  int32_t i = 0;
  // Starts as a 4x4 identity, with ones at indices 0, 5, 10 and 15. A matrix row whose owner is
  // missing is written from these defaults, so they must stay an identity.
  float f[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// One line of the settings table, made of plain function pointers, so the lambdas below cannot
// capture anything. The reader, the writer and the keeper all go through `member`, except that a
// row with `store` is read through `store` alone and is passed over by the keeper.
struct Row {
  const char* expression;
  Kind kind;
  // The member itself (bool, int32_t or float[n] by kind); null when its owner is missing.
  void* (*member)(QTV_IOManager& io);
  // For a member kept behind its owner's setter: stores what was read (member
  // then only serves the writer, with a copy of the current value).
  void (*store)(QTV_IOManager& io, const Value& value);
};

// These four look their object up on every call instead of holding a pointer, so a row follows
// whichever manager is current when it is used. The rows test the result for null.
QTV_Engine* Engine() { return QTV_Engine::GetInstance(); }
QTV_ToolManager* Tools() { return QTV_ToolManager::GetActive(); }
QTV_BrushTileManager* Tiles() { return QTV_BrushTileManager::GetActive(); }
QTV_ViewportManager* Viewports() { return QTV_GetViewportManager(); }

// The writer's copy of a value read through a getter (the interface thread only).
Value g_getterCopy;

// Rows: the member of an owner found at run time, or of the input/output manager.
#define QTV_OWNED(owner, member) [](QTV_IOManager&) -> void* { auto* o = owner; return o ? static_cast<void*>(&(o->member)) : nullptr; }
// Takes the address inside the manager handed in, so unlike an owned row it is never null, and
// different managers can be read or written with the same table.
#define QTV_OPTION(member) [](QTV_IOManager& io) -> void* { return static_cast<void*>(&io.member); }

// Table order is the order of the lines in the project file. The kind must match the real type of
// the member, because the pointer passes through void* and nothing checks the cast: a Bool row
// copies sizeof(bool) bytes, a Vector row 12 and a Matrix row 64. Keys must differ in more than
// letter case, since the reader takes the first match.
const Row kRows[] = {
    {"engine()->GlobalOrientationMatrix", Kind::Matrix, QTV_OWNED(Engine(), sceneOrientation), nullptr},
    {"NavShowOrigin", Kind::Bool, [](QTV_IOManager&) -> void* { return static_cast<void*>(&ShowOrigin); }, nullptr},
    {"ToolManager()->MirrorX", Kind::Bool, QTV_OWNED(Tools(), MirrorX), nullptr},
    {"ToolManager()->MirrorY", Kind::Bool, QTV_OWNED(Tools(), MirrorY), nullptr},
    {"ToolManager()->ExtraSoftBrushStrokes", Kind::Bool, QTV_OWNED(Tools(), ExtraSoftBrushStrokes), nullptr},
    {"BrushTileManager()->TileRepeat", Kind::Float, QTV_OWNED(Tiles(), TileRepeat), nullptr},
    {"ExportVerticesOnly", Kind::Bool, QTV_OPTION(ExportVerticesOnly), nullptr},
    {"ExportGroups", Kind::Bool, QTV_OPTION(ExportGroups), nullptr},
    {"ExportGroupsAsSeparateFiles", Kind::Bool, QTV_OPTION(ExportGroupsAsSeparateFiles), nullptr},
    {"ExportChangedGroups", Kind::Bool, QTV_OPTION(ExportChangedGroups), nullptr},
    {"ExportMorphs", Kind::Bool, QTV_OPTION(ExportMorphs), nullptr},
    {"FlipNormalsOnImport", Kind::Bool, QTV_OPTION(FlipNormalsOnImport), nullptr},
    {"FlipUVsHorizontallyOnImport", Kind::Bool, QTV_OPTION(FlipUVsHorizontallyOnImport), nullptr},
    {"FlipUVsVerticallyOnImport", Kind::Bool, QTV_OPTION(FlipUVsVerticallyOnImport), nullptr},
    {"ScaleOnImport", Kind::Bool, QTV_OPTION(ScaleOnImport), nullptr},
    {"UseInternalNameforGroups", Kind::Bool, QTV_OPTION(UseInternalNameforGroups), nullptr},
    {"ScaleFactor", Kind::Float, QTV_OPTION(ScaleFactor), nullptr},
    {"CenterOnImport", Kind::Bool, QTV_OPTION(CenterOnImport), nullptr},
    {"UtilityManager()->WeldThreshold", Kind::Float,
     [](QTV_IOManager&) -> void* { return static_cast<void*>(QTV_UtilityManagerInterface::Get().GetWeldThreshold()); },
     nullptr},
    {"ImportMaps", Kind::Bool, QTV_OPTION(ImportMaps), nullptr},
    {"ImportMorphs", Kind::Bool, QTV_OPTION(ImportMorphs), nullptr},
    {"RenderManager()->GlobalDisplacementStrength", Kind::Float,
     QTV_OWNED(&QTV_RenderManagerInterface::Get(), GlobalDisplacementStrength), nullptr},
    {"RenderManager()->GlobalBumpStrength", Kind::Float, QTV_OWNED(&QTV_RenderManagerInterface::Get(), GlobalBumpStrength),
     nullptr},
    {"RenderManager()->RenderQuality", Kind::Float, QTV_OWNED(&QTV_RenderManagerInterface::Get(), RenderQuality), nullptr},
    {"RenderManager()->RenderMixColors", Kind::Bool, QTV_OWNED(&QTV_RenderManagerInterface::Get(), RenderMixColors),
     nullptr},
    {"RenderManager()->RenderColorMaps", Kind::Bool, QTV_OWNED(&QTV_RenderManagerInterface::Get(), RenderColorMaps),
     nullptr},
    {"RenderManager()->RenderBumpMaps", Kind::Bool, QTV_OWNED(&QTV_RenderManagerInterface::Get(), RenderBumpMaps), nullptr},
    {"RenderManager()->RenderSpecularMaps", Kind::Bool, QTV_OWNED(&QTV_RenderManagerInterface::Get(), RenderSpecularMaps),
     nullptr},
    {"RenderManager()->RenderAmbientMaps", Kind::Bool, QTV_OWNED(&QTV_RenderManagerInterface::Get(), RenderAmbientMaps),
     nullptr},
    {"RenderManager()->RenderDoubleSided", Kind::Bool, QTV_OWNED(&QTV_RenderManagerInterface::Get(), RenderDoubleSided),
     nullptr},
    {"RenderManager()->RenderTransparencyMaps", Kind::Bool,
     QTV_OWNED(&QTV_RenderManagerInterface::Get(), RenderTransparencyMaps), nullptr},
    {"RenderManager()->RenderDisplacementMaps", Kind::Bool,
     QTV_OWNED(&QTV_RenderManagerInterface::Get(), RenderDisplacementMaps), nullptr},
    {"CR2AutoRig", Kind::Bool, QTV_OPTION(CR2AutoRig), nullptr},
    {"CR2SetupFullBodyMorphs", Kind::Bool, QTV_OPTION(CR2SetupFullBodyMorphs), nullptr},
    {"CR2SaveNewOBJ", Kind::Bool, QTV_OPTION(CR2SaveNewOBJ), nullptr},
    {"SymmetryManager()->UseSymmetry", Kind::Bool, QTV_OWNED(&QTV_SymmetryManagerInterface::Get(), UseSymmetry), nullptr},
    {"SymmetryManager()->FlipSymmetry", Kind::Bool, QTV_OWNED(&QTV_SymmetryManagerInterface::Get(), FlipSymmetry),
     nullptr},
    {"BrushTileManager()->TileBrushTexture", Kind::Bool, QTV_OWNED(Tiles(), TileBrushTexture), nullptr},
    {"BrushTileManager()->FlipBrushTextureX", Kind::Bool, QTV_OWNED(Tiles(), FlipBrushTextureX), nullptr},
    {"BrushTileManager()->FlipBrushTextureY", Kind::Bool, QTV_OWNED(Tiles(), FlipBrushTextureY), nullptr},
    {"BackgroundColor1b", Kind::Colour, QTV_OWNED(Engine(), backgroundColours[0]), nullptr},
    {"BackgroundColor2b", Kind::Colour, QTV_OWNED(Engine(), backgroundColours[1]), nullptr},
    {"ViewportManager()->WireframeColor", Kind::Colour, QTV_OWNED(Viewports(), wireframeColor), nullptr},
    {"BrushTilingStyle", Kind::Int,
     [](QTV_IOManager&) -> void* {
       QTV_BrushTileManager* tiles = Tiles();
       if (!tiles) return nullptr;
       // The address handed out is that of the shared copy, not of the tile manager's own value.
       // Writing through it would change nothing there, which is why this row needs a `store`.
       g_getterCopy.i = tiles->GetStyle();
       return static_cast<void*>(&g_getterCopy.i);
     },
     [](QTV_IOManager&, const Value& v) {
       if (QTV_BrushTileManager* tiles = Tiles()) tiles->SetStyle(v.i);
     }},
    {"BrushTileManager()->AutoAlignTilingWithViewport", Kind::Bool, QTV_OWNED(Tiles(), AutoAlignTilingWithViewport),
     nullptr},
    {"BrushTileManager()->TileCentre", Kind::Vector, QTV_OWNED(Tiles(), TileCentre), nullptr},
    {"TileWidth", Kind::Float,
     [](QTV_IOManager&) -> void* {
       QTV_BrushTileManager* tiles = Tiles();
       if (!tiles) return nullptr;
       // The tile height row uses the same slot, so the result holds only until the next getter
       // row is asked. WriteRow uses it up before it moves on to another row.
       g_getterCopy.f[0] = tiles->GetTileWidth();
       return static_cast<void*>(g_getterCopy.f);
     },
     [](QTV_IOManager&, const Value& v) {
       if (QTV_BrushTileManager* tiles = Tiles()) tiles->SetTileWidth(v.f[0]);
     }},
    {"TileHeight", Kind::Float,
     [](QTV_IOManager&) -> void* {
       QTV_BrushTileManager* tiles = Tiles();
       if (!tiles) return nullptr;
       g_getterCopy.f[0] = tiles->GetTileHeight();
       return static_cast<void*>(g_getterCopy.f);
     },
     [](QTV_IOManager&, const Value& v) {
       if (QTV_BrushTileManager* tiles = Tiles()) tiles->SetTileHeight(v.f[0]);
     }},
    {"TileRotationMatrix", Kind::Matrix, QTV_OWNED(Tiles(), TileRotationMatrix.m), nullptr},
};

#undef QTV_OWNED
#undef QTV_OPTION

// Derived from the array, so the index checks in the public functions follow the table by
// themselves.
constexpr int32_t kRowCount = static_cast<int32_t>(sizeof(kRows) / sizeof(kRows[0]));
// Adding or removing a row stops the build here until the number is changed with it, which keeps a
// change to the file's contents deliberate.
static_assert(kRowCount == 49, "the project file holds 49 global settings");

// The older key of the brush tile repeat: the tile's size, its reciprocal.
constexpr const char* kTileSizeKey = "TileSize";
// Lower limit for a tile size before it is used as a divisor. A size just above it still gives a
// finite repeat, about 8.4 million.
constexpr float kEpsilon = 1.1920929e-7f;

// Number of floats a kind occupies. Bool and Int give 0 because they do not use the float array,
// so MemberBytes has to handle them before it multiplies by this count.
int ComponentCount(Kind kind) {
  switch (kind) {
    case Kind::Colour:
    case Kind::Vector: return 3;
    case Kind::Matrix: return 16;
    case Kind::Float: return 1;
    default: return 0;
  }
}

// Scans up to `count` blank-separated numbers in the "C" locale; stops at the
// first text that is not a number or not finite. Answers how many were read.
int ScanNumbers(const char* text, float* out, int count) {
  int parsed = 0;
  const char* p = text;
  while (parsed < count) {
    char* end = nullptr;
    const double v = QTV_TextToDouble(p, &end);
    // `end == p` means no number was found, at the end of the text as well as at a stray word. The
    // finite test is made after narrowing, so 1e300, a valid double, stops the scan too. "0.5 1 x"
    // with a count of 3 fills two entries and answers 2.
    if (!end || end == p || !std::isfinite(static_cast<float>(v))) break;
    out[parsed++] = static_cast<float>(v);
    p = end;
  }
  return parsed;
}

// Writes the row's line even when its owner is missing, using false, 0, zeros or the identity
// matrix, so the set of keys in the file does not depend on which managers exist.
void WriteRow(FILE* file, const Row& row, QTV_IOManager& io) {
  const char* key = QTV_MemberNameFromExpression(row.expression);
  void* member = row.member(io);
  Value neutral;
  neutral.f[0] = row.kind == Kind::Matrix ? 1.0f : 0.0f;
  switch (row.kind) {
    // The && binds tighter than the ?:, so a null member is never dereferenced and gives 0.
    case Kind::Bool: QTV_WriteKeyInt(file, key, member && *static_cast<bool*>(member) ? 1 : 0); break;
    case Kind::Int: QTV_WriteKeyInt(file, key, member ? *static_cast<int32_t*>(member) : 0); break;
    case Kind::Float: QTV_WriteKeyFloat8(file, key, member ? *static_cast<float*>(member) : 0.0f); break;
    case Kind::Colour:
    case Kind::Vector: {
      const float zero[3] = {0.0f, 0.0f, 0.0f};
      QTV_WriteKeyVector3(file, key, member ? static_cast<float*>(member) : zero);
      break;
    }
    case Kind::Matrix: {
      const float* m = member ? static_cast<float*>(member) : neutral.f;
      // The key and a tab, each number followed by a blank, then the line end.
      char line[16 * 64 + 400];
      int n = 0;
      const size_t keyLength = std::strlen(key);
      // With at most 300 characters of key, a tab, 16 numbers of up to 64 characters with their
      // blanks and the line end, the line needs 1326 of its 1424 bytes.
      if (keyLength > 300) return;  // never: the keys are the table's own
      std::memcpy(line, key, keyLength);
      n = static_cast<int>(keyLength);
      line[n++] = '\t';
      for (int i = 0; i < 16; ++i) {
        // The 2 held back from the remaining room are for the blank after the number and the final
        // line end. `n` moves on by the length returned, so the next number starts right behind
        // that blank.
        n += QTV_FormatFixed(line + n, static_cast<int>(sizeof(line)) - n - 2, m[i], 8);
        line[n++] = ' ';
      }
      line[n++] = '\n';
      // The indent goes straight to the file ahead of the buffer, so `line` starts at the key. The
      // buffer is written by length and needs no terminating zero.
      QTV_WriteTextBlockIndent(file);
      std::fwrite(line, 1, static_cast<size_t>(n), file);
      break;
    }
  }
}

// Reads the value of one row into its member; false when the line is not taken.
bool ReadRow(const Row& row, QTV_IOManager& io, const char* text) {
  // Works in two steps: a single number is parsed here first, while colours, vectors and matrices
  // are scanned further down, where a short list is treated differently by kind.
  Value value;
  const int wanted = ComponentCount(row.kind);
  switch (row.kind) {
    case Kind::Bool:
    case Kind::Int: value.i = QTV_TextToInt(text); break;
    case Kind::Float: {
      char* end = nullptr;
      const double v = QTV_TextToDouble(text, &end);  // text that is no number gives 0
      // Infinity, NaN or a number too large for a float leaves the setting as it was, yet the line
      // counts as taken, so the caller does not see it as unknown.
      if (!std::isfinite(static_cast<float>(v))) return true;
      value.f[0] = static_cast<float>(v);
      break;
    }
    case Kind::Colour:
    case Kind::Vector:
    case Kind::Matrix: break;
  }

  // Handled before `member` is called, because for these rows that pointer leads to the shared
  // copy and the value would never reach the owner.
  if (row.store) {
    if (row.kind == Kind::Colour || row.kind == Kind::Vector || row.kind == Kind::Matrix) return true;  // none such
    row.store(io, value);
    return true;
  }
  // May be null when the owner does not exist. The value is then dropped, and a well-formed line
  // is still answered with true.
  void* member = row.member(io);
  switch (row.kind) {
    case Kind::Bool:
      if (member) *static_cast<bool*>(member) = value.i != 0;
      return true;
    case Kind::Int:
      if (member) *static_cast<int32_t*>(member) = value.i;
      return true;
    case Kind::Float:
      if (member) *static_cast<float*>(member) = value.f[0];
      return true;
    case Kind::Colour: {
      // As "%f %f %f" read straight into the colour: the leading components given.
      const int parsed = ScanNumbers(text, value.f, wanted);
      // Copies only the components that were read: "0.2 0.4" sets the first two and keeps the
      // third, and text without a number copies zero bytes.
      if (member) std::memcpy(member, value.f, sizeof(float) * static_cast<size_t>(parsed));
      return true;
    }
    case Kind::Vector:
    case Kind::Matrix: {
      // All or nothing, unlike a colour: a matrix line with 15 numbers answers false and leaves
      // the member untouched, so no half-replaced matrix can arise. Numbers beyond the wanted
      // count are ignored.
      if (ScanNumbers(text, value.f, wanted) < wanted) return false;
      if (member) std::memcpy(member, value.f, sizeof(float) * static_cast<size_t>(wanted));
      return true;
    }
  }
  return false;
}

}  // namespace

int32_t QTV_ProjectSettingCount() { return kRowCount; }

// An index outside the table gives an empty string, not null, so the result can be used as text
// without a test.
const char* QTV_ProjectSettingKey(int32_t row) {
  return row >= 0 && row < kRowCount ? QTV_MemberNameFromExpression(kRows[row].expression) : "";
}

// Bool is also the answer for an index outside the table, so callers must compare with
// QTV_ProjectSettingCount to tell the two apart.
QTV_ProjectSettingKind QTV_ProjectSettingKindOf(int32_t row) {
  return row >= 0 && row < kRowCount ? kRows[row].kind : QTV_ProjectSettingKind::Bool;
}

void QTV_WriteProjectSettings(FILE* file, QTV_IOManager& io) {
  for (const Row& row : kRows) WriteRow(file, row, io);
}

// Matches the key without regard to case, the table first and the older tile key last. False means
// either that the key is not a global setting or that a vector or matrix line was too short; in
// both cases nothing was changed.
bool QTV_ReadProjectSetting(QTV_IOManager& io, const QTV_String& key, const QTV_String& value) {
  const char* name = key.c_str();
  for (const Row& row : kRows)
    if (StrCmpNoCase(name, QTV_MemberNameFromExpression(row.expression)) == 0) return ReadRow(row, io, value.c_str());
  if (StrCmpNoCase(name, kTileSizeKey) == 0) {
    char* end = nullptr;
    const double size = QTV_TextToDouble(value.c_str(), &end);
    // A size of 0.25 becomes a repeat of 4. Zero, negative sizes and text that is no number fail
    // the test and keep the current repeat, but the key is still reported as taken.
    if (std::isfinite(size) && size > kEpsilon)
      if (QTV_BrushTileManager* tiles = Tiles()) tiles->TileRepeat = static_cast<float>(1.0 / size);
    return true;
  }
  return false;
}

namespace {
// Bytes to copy for a raw snapshot of a member: Bool and Int by their own type, the others as 1, 3
// or 16 floats.
size_t MemberBytes(QTV_ProjectSettingKind kind) {
  switch (kind) {
    case QTV_ProjectSettingKind::Bool: return sizeof(bool);
    case QTV_ProjectSettingKind::Int: return sizeof(int32_t);
    default: return sizeof(float) * static_cast<size_t>(ComponentCount(kind));
  }
}
}  // namespace

// Takes a snapshot of the settings that the destructor puts back, so whatever changes them during
// the keeper's lifetime is undone at the end of its scope. It holds raw addresses into the
// managers and `io`, which must therefore outlive it.
QTV_ProjectSettingsKeeper::QTV_ProjectSettingsKeeper(QTV_IOManager& io) {
  kept_.reserve(kRowCount);
  for (const Row& row : kRows) {
    // The pointer of such a row is the shared getter copy. Restoring it would not reach the tile
    // manager, so the brush tiling style, tile width and tile height are not part of the snapshot.
    if (row.store) continue;
    Kept kept;
    kept.member = row.member(io);
    kept.bytes = MemberBytes(row.kind);
    // Rows without an owner are left out, so the destructor never meets a null address. The size
    // test keeps the copy below within `kept.value`.
    if (!kept.member || kept.bytes > sizeof(kept.value)) continue;
    std::memcpy(kept.value, kept.member, kept.bytes);
    kept_.push_back(kept);
  }
}

QTV_ProjectSettingsKeeper::~QTV_ProjectSettingsKeeper() {
  // Writes the bytes straight back without asking for the owners again, so an owner replaced in
  // the meantime is not followed. This also runs when the scope is left by an exception.
  for (const Kept& kept : kept_) std::memcpy(kept.member, kept.value, kept.bytes);
}
