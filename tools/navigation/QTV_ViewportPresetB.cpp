/*
 * Stores a view setup in four owned records and two integers, which Capture has the viewport
 * manager fill and Apply hands back to it. Saving writes the integers as key lines and the records
 * as nested blocks; loading takes one key line per call and passes a nested block to the record
 * its title names.
 */
#include "navigation/QTV_ViewportPresetB.h"

#include "object/QTV_TextBlock.h"
#include "viewports/QTV_ViewportManager.h"
#include "viewports/QTV_ViewportPresetData.h"

QTV_ViewportPresetB::QTV_ViewportPresetB() {
  for (int32_t i = 0; i < kRecordCount; ++i) {
    records[i] = new QTV_ViewportPresetData;
    // These names also link saving and loading: the loader takes the number after "Viewport" as
    // the index into records.
    records[i]->SetName("Viewport %d", i);
  }
}

QTV_ViewportPresetB::~QTV_ViewportPresetB() {
  for (QTV_ViewportPresetData*& record : records) {
    delete record;
    record = nullptr;
  }
}

QTV_Preset* QTV_ViewportPresetB::Make() { return new QTV_ViewportPresetB; }

void QTV_ViewportPresetB::Capture() {
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager())
    viewports->CaptureViewportSetup(records, specialDisplayMode, viewportConfiguration);
}

void QTV_ViewportPresetB::Apply() {
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager())
    viewports->ApplyViewportSetup(records, specialDisplayMode, viewportConfiguration);
}

bool QTV_ViewportPresetB::SaveToStream_Text(FILE* file, bool openBlock) {
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("ViewportPreset", GetName().c_str(), file, openBlock);
  if (!QTV_Preset::SaveToStream_Text(file, false)) return false;
  QTV_WriteKeyInt(file, "specialDisplayMode", specialDisplayMode);
  QTV_WriteKeyInt(file, "viewportConfiguration", viewportConfiguration);
  for (QTV_ViewportPresetData* record : records) record->SaveToStream_Text(file, true);
  return true;
}

bool QTV_ViewportPresetB::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                             const QTV_String& value) {
  if (QTV_Preset::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (line.IsKey("specialDisplayMode")) {
    specialDisplayMode = QTV_TextToInt(value.c_str());
  } else if (line.IsKey("viewportConfiguration")) {
    viewportConfiguration = QTV_TextToInt(value.c_str());
  } else if (line.IsKey("ViewportPresetData")) {
    int32_t n = -1;
    // "Viewport 2" gives n = 2 and fills records[2]; "Viewport 4" or a title without a number
    // answers false before any record is touched, since n is an array index here.
    if (std::sscanf(value.c_str(), "Viewport %d", &n) != 1 || n < 0 || n >= kRecordCount) return false;
    records[n]->LoadFromStream_Text(file, false);
  } else {
    return false;
  }
  return true;
}
