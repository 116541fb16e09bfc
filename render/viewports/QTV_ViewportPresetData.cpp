/*
 * Copies a viewport's camera into a record and back, and reads and writes that record as a text
 * block. CaptureFromViewport fills the fields that ApplyToViewport later hands to the viewport's
 * setters, and the text methods carry the same camera fields through a file. The two manager
 * methods at the end do this for the whole set of viewports, together with the special display
 * mode and the layout; null records are passed over.
 */
#include "viewports/QTV_ViewportPresetData.h"

#include <cstring>

#include "engine/QTV_Engine.h"
#include "object/QTV_TextBlock.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportBlockLines.h"
#include "viewports/QTV_ViewportManager.h"

using namespace QTV_ViewportBlockLines;

QTV_ViewportPresetData::QTV_ViewportPresetData() { SetName("%s", "ViewportPresetData"); }

void QTV_ViewportPresetData::CaptureFromViewport(const QTV_Viewport* viewport) {
  if (!viewport) return;
  QTV_Engine* engine = QTV_Engine::GetInstance();
  FrameStamp = engine ? engine->repaintCounter : 0;
  ViewportIndex = viewport->ViewportIndex;
  Zoom = viewport->GetZoom();
  AutoView = viewport->GetAutoView();
  Maximized = viewport->Maximized;
  std::memcpy(LookAt, viewport->LookAt, sizeof(LookAt));
  std::memcpy(RotationMatrix, viewport->RotationMatrix, sizeof(RotationMatrix));
}

// ViewportIndex is not consulted: the caller chooses the target, so a record taken from viewport 0
// can be applied to viewport 2.
void QTV_ViewportPresetData::ApplyToViewport(QTV_Viewport* viewport, bool withMaximized) const {
  if (!viewport) return;
  viewport->MoveLookAt(LookAt);
  viewport->SetRotationMatrix(RotationMatrix);
  viewport->SetZoom(Zoom);
  viewport->SetAutoView(AutoView);
  // Only the mark is copied here; ApplyViewportSetup follows it up with MaximizeViewport or
  // RestoreViewportLayout.
  if (withMaximized) viewport->Maximized = Maximized;
}

bool QTV_ViewportPresetData::SaveToStream_Text(FILE* file, bool openBlock) {
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("ViewportPresetData", GetName().c_str(), file, openBlock);
  // The base class adds its keys to the block opened above, hence false for its own openBlock.
  if (!QTV_BaseClass::SaveToStream_Text(file, false)) return false;
  QTV_WriteKeyInt(file, "ViewportIndex", ViewportIndex);
  QTV_WriteKeyVector3(file, "LookAt", LookAt);
  WriteMatrix(file, "RotationMatrix", RotationMatrix);
  QTV_WriteKeyFloat8(file, "Zoom", Zoom);
  QTV_WriteKeyInt(file, "AutoView", AutoView ? 1 : 0);
  QTV_WriteKeyInt(file, "Maximized", Maximized ? 1 : 0);
  return true;
}

bool QTV_ViewportPresetData::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                                const QTV_String& value) {
  if (QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  const char* text = value.c_str();
  if (IsKey(key, "ViewportIndex")) {
    ViewportIndex = QTV_TextToInt(text);
  } else if (IsKey(key, "LookAt")) {
    float p[3];
    // Parsed into a local first: a line holding just "1 2" yields 2, so the old LookAt stays
    // whole, yet the key still counts as consumed.
    if (ParseFloats(text, 3, p, GetName().c_str(), "LookAt") == 3) std::memcpy(LookAt, p, sizeof(p));
  } else if (IsKey(key, "RotationMatrix")) {
    float m[16];
    if (ParseFloats(text, 16, m, GetName().c_str(), "RotationMatrix") == 16)
      std::memcpy(RotationMatrix, m, sizeof(m));
  } else if (IsKey(key, "Zoom")) {
    // A text that is no number gives 0; a number that is not finite is refused.
    float zoom = 0.0f;
    const int parsed = ParseFloats(text, 1, &zoom, GetName().c_str(), "Zoom");
    if (parsed >= 0) Zoom = parsed == 1 ? zoom : 0.0f;
  } else if (IsKey(key, "AutoView")) {
    AutoView = QTV_TextToInt(text) != 0;
  } else if (IsKey(key, "Maximized")) {
    Maximized = QTV_TextToInt(text) != 0;
  } else {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The view setup of a preset

void QTV_ViewportManager::CaptureViewportSetup(QTV_ViewportPresetData* const records[kViewportCount],
                                               int32_t& specialMode, int32_t& layout) {
  specialMode = GetEffectiveSpecialDisplayMode();
  layout = viewportConfiguration;
  for (int32_t i = 0; i < kViewportCount; ++i)
    if (records[i]) records[i]->CaptureFromViewport(viewports[i]);
}

void QTV_ViewportManager::ApplyViewportSetup(const QTV_ViewportPresetData* const records[kViewportCount],
                                             int32_t specialMode, int32_t layout) {
  SetSpecialDisplayMode(specialMode);
  // Stored before the restore or maximise call below, which comes once the records are applied.
  viewportConfiguration = ValidLayout(layout);
  int32_t firstMaximized = -1;
  for (int32_t i = 0; i < kViewportCount; ++i) {
    if (!records[i]) continue;
    records[i]->ApplyToViewport(viewports[i], true);
    // The lowest marked index wins: with records 1 and 3 maximised, 1 goes to MaximizeViewport.
    if (records[i]->Maximized && firstMaximized < 0) firstMaximized = i;
  }
  if (firstMaximized < 0)
    RestoreViewportLayout(false);
  else
    MaximizeViewport(firstMaximized, false);
  RefreshCurrentViewport(true);
}
