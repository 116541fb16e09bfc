// The "viewport" block of the project file: each viewport's camera, marks,
// locks, link, display mode, channel and shading keys, and the manager's
// reading and writing of the four blocks.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/String_Functions.h"
#include "object/QTV_TextBlock.h"
#include "platform/QTV_OS.h"
#include "viewports/QTV_ViewportBlockLines.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

// The shading keys in the order they are written, with their bits.
constexpr struct {
  // One table serves both directions: saving walks it to write a 0 or 1 for each key, loading
  // searches it for a match, so a new entry is written and read without further code.
  const char* key;
  uint32_t bit;
} kShadingKeys[] = {
    {"UseViewportDefault", QTV_Viewport::kUseViewportDefault}, {"Textured", QTV_Viewport::kTextured},
    {"Stippled", QTV_Viewport::kStippled},                     {"WireFrame", QTV_Viewport::kWireFrame},
    {"WireFrameOverlay", QTV_Viewport::kWireFrameOverlay},     {"VertexOverlay", QTV_Viewport::kVertexOverlay},
    {"Hidden", QTV_Viewport::kHidden},                         {"Smooth", QTV_Viewport::kSmooth},
    {"Filter", QTV_Viewport::kFilter},                         {"UseLighting", QTV_Viewport::kUseLighting},
};

}  // namespace

namespace QTV_ViewportBlockLines {

// Puts the 16 values on one line in array order, separated by spaces, the form ParseFloats reads
// back with a count of 16.
void WriteMatrix(FILE* file, const char* key, const float m[16]) {
  QTV_WriteTextBlockIndent(file);
  std::fprintf(file, "%s\t", key);
  char number[64];
  for (int i = 0; i < 16; ++i) {
    QTV_FormatFixed(number, sizeof(number), m[i], 8);
    std::fprintf(file, "%s ", number);
  }
  std::fputc('\n', file);
}

// Returns how many numbers were read, or -1 with a warning when one is not finite. Reading stops
// at the first text that is no number: "1 2 x" with count 3 gives 2. Values before the stop are
// already in out, so callers that need a full set parse into a local and copy it only when the
// count is complete.
int ParseFloats(const char* text, int count, float* out, const char* owner, const char* key) {
  const char* const line = text;
  int parsed = 0;
  while (parsed < count) {
    char* end = nullptr;
    const double value = QTV_TextToDouble(text, &end);
    if (!end || end == text) break;
    // Tested after narrowing to float: 1e39 fits a double but exceeds the float range of about
    // 3.4e38, so it is refused as well.
    if (!std::isfinite(static_cast<float>(value))) {
      QTV_OS::PrintWarning("'%s' was not given its %s: '%s' is not a finite number", owner, key, line);
      return -1;
    }
    out[parsed++] = static_cast<float>(value);
    text = end;
  }
  return parsed;
}

// Returns false and leaves out untouched when no number leads the text, which lets the loader tell
// an unreadable value from a real 0. Text after the digits is ignored: "12abc" gives 12.
bool ParseInt(const char* text, int32_t& out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text) return false;
  out = static_cast<int32_t>(value);
  return true;
}

bool IsKey(const QTV_String& key, const char* name) { return StrCmpNoCase(key.c_str(), name) == 0; }

}  // namespace QTV_ViewportBlockLines

using namespace QTV_ViewportBlockLines;

bool QTV_Viewport::SaveToStream_Text(FILE* file, bool openBlock) {
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  char name[32];
  std::snprintf(name, sizeof(name), "%d", ViewportIndex);
  TStartTextFileBlock block("viewport", name, file, openBlock);
  if (!QTV_BaseClass::SaveToStream_Text(file, false)) return false;
  WriteMatrix(file, "RotationMatrix", RotationMatrix);
  WriteMatrix(file, "DefaultRotationMatrix", DefaultRotationMatrix);
  QTV_WriteKeyVector3(file, "LookAt", LookAt);
  QTV_WriteKeyFloat8(file, "Zoom", GetZoom());
  // Taken from the manager rather than from the Current member, which holds the mark read from a
  // file.
  QTV_WriteKeyInt(file, "Current", QTV_ViewportManagerInterface::Get().GetCurrentViewport() == this ? 1 : 0);
  // The stored lock: a load or copy in progress does not unlock the saved view.
  QTV_WriteKeyInt(file, "ViewLocked", ViewLocked ? 1 : 0);
  QTV_WriteKeyInt(file, "AutoView", AutoView ? 1 : 0);
  QTV_WriteKeyInt(file, "CopyViewportIndex", CopyViewportIndex);
  QTV_WriteKeyInt(file, "Maximized", Maximized ? 1 : 0);
  QTV_WriteKeyInt(file, "DisplayMode", DisplayMode);
  QTV_WriteKeyText(file, "MaterialChannelName", MaterialChannelName.c_str());
  for (const auto& shading : kShadingKeys) QTV_WriteKeyInt(file, shading.key, HasShadingFlag(shading.bit) ? 1 : 0);
  return true;
}

bool QTV_Viewport::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  // Set before the key is examined, so even a line the base class consumes marks the viewport as
  // loaded; ApplyLoadedCurrentViewport depends on this.
  LoadedFromFile = true;
  if (QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  const char* text = value.c_str();
  int32_t number = 0;
  if (IsKey(key, "RotationMatrix")) {
    float m[16];
    // A short or refused line leaves before TemporaryOverride is raised, so the flag cannot stay
    // on; it spans the setter call alone.
    if (ParseFloats(text, 16, m, GetName().c_str(), "RotationMatrix") < 16) return false;
    TemporaryOverride = true;
    SetRotationMatrix(m);
    TemporaryOverride = false;
  } else if (IsKey(key, "DefaultRotationMatrix")) {
    float m[16];
    // Unlike RotationMatrix, an incomplete line here keeps the old matrix and still counts as
    // consumed.
    if (ParseFloats(text, 16, m, GetName().c_str(), "DefaultRotationMatrix") == 16)
      std::memcpy(DefaultRotationMatrix, m, sizeof(m));
  } else if (IsKey(key, "LookAt")) {
    float p[3];
    if (ParseFloats(text, 3, p, GetName().c_str(), "LookAt") < 3) return false;
    TemporaryOverride = true;
    MoveLookAt(p);
    TemporaryOverride = false;
  } else if (IsKey(key, "Zoom")) {
    float zoom;
    // Below 1 covers both 0 (no number) and -1 (not finite), so the uninitialised zoom never
    // reaches ForceZoom.
    if (ParseFloats(text, 1, &zoom, GetName().c_str(), "Zoom") < 1) return false;
    ForceZoom(zoom);
  } else if (IsKey(key, "AutoView")) {
    if (!ParseInt(text, number)) return false;
    AutoView = number != 0;
  } else if (IsKey(key, "ViewLocked")) {
    if (!ParseInt(text, number)) return false;
    ViewLocked = number != 0;
  } else if (IsKey(key, "CopyViewportIndex")) {
    CopyViewportIndex = QTV_TextToInt(text);
  } else if (IsKey(key, "Current")) {
    // Only records the mark; ApplyLoadedCurrentViewport makes the switch.
    Current = QTV_TextToInt(text) != 0;
  } else if (IsKey(key, "Maximized")) {
    Maximized = QTV_TextToInt(text) != 0;
  } else if (IsKey(key, "DisplayMode")) {
    DisplayMode = QTV_TextToInt(text);
  } else if (IsKey(key, "MaterialChannelName")) {
    MaterialChannelName = text;
  } else {
    for (const auto& shading : kShadingKeys) {
      if (!IsKey(key, shading.key)) continue;
      // A 0 clears the bit, so the file can turn off a flag that was already set; a key absent
      // from the block leaves its bit as it was.
      if (QTV_TextToInt(text) != 0)
        SetShadingFlags(shading.bit);
      else
        ClearShadingFlags(shading.bit);
      return true;
    }
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The manager's blocks

bool QTV_ViewportManager::SaveViewportBlocks(FILE* file) {
  bool all = true;
  // The save call stands left of the && so that it runs for each viewport even after an earlier
  // one returned false.
  for (QTV_Viewport* v : viewports) all = v->SaveToStream_Text(file, true) && all;
  return all;
}

void QTV_ViewportManager::LoadViewportBlock(FILE* file, const char* name) {
  // The block's name is the viewport index, as SaveToStream_Text writes it.
  if (QTV_Viewport* v = GetViewport(QTV_TextToInt(name ? name : ""))) {
    v->LoadFromStream_Text(file, false);
    return;
  }
  // No viewport has this index, so the block is read past to keep its lines from being taken for
  // what follows it.
  char line[QTV_String::kCapacity];
  if (QTV_SkipToBlockStart(file, line)) QTV_SkipTextBlock(file);
}

void QTV_ViewportManager::ApplyLoadedCurrentViewport() {
  // The last marked viewport wins: if 1 and 3 are both marked, 3 is set last. LoadedFromFile keeps
  // a viewport that read no key line out of the choice.
  for (int32_t n = 0; n < kViewportCount; ++n)
    if (viewports[n]->LoadedFromFile && viewports[n]->Current) SetCurrentViewportIndex(n);
}
