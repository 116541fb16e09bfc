// The utility manager: operations across objects.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "base/QTV_String.h"
#include <cstdint>
#include <vector>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_UtilityManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_UtilityManagerInterface& Get() { return QTV_Managers::Get<QTV_UtilityManagerInterface>(QTV_Managers::eUtility); }

  QTV_UtilityManagerInterface() = default;
  ~QTV_UtilityManagerInterface() override = default;

  void OnIdle() override;

  // ---- weld tool ----
  // The weld threshold, saved with the manager's settings as "WeldThreshold":
  // the weld tool's Precision row is bound to it and its buttons weld with
  // it. 8 at start.
  virtual float* GetWeldThreshold();

  // ---- Selections ----
  // The base itself when no stored selection of any object bears it (case
  // ignored); else "base (n)", n one above the largest number read with the
  // pattern "base (%d)" from that selection and every later one, in object
  // order. Names come from the selection manager.
  virtual QTV_String MakeUniqueSelectionName(const char* base);
  // Prints interface text 1222 ("%s for %d objects") with the message and the
  // number of objects that pass the filters, 1223 with the message and the
  // name of the one object, or 1224 when none passes. Counts come from the
  // object manager.
  virtual void PrintMessageForObjects(const char* message, bool onlyHighlighted, bool onlyCurrent,
                                      bool onlyWithSelection);
  // ---- Manager tree panel ----
  // The object ids of the items selected in the manager tree panel, in
  // order. Neutral: none.
  virtual std::vector<uint32_t> GetSelectedItemIDs() { return {}; }

  // ---- Engine ----
  // Empties the utility group tree recursively (its groups list per-object
  // items: the scene reset and every object's deletion call it).
  virtual void EmptyGroupTree() {}

  // ---- Undo ----
  // An asset (object, map source, morph union) was changed by an edit that
  // can be undone. Nothing by default.
  virtual void OnFixedAssetModified(class QTV_BaseClass* asset) {}

 protected:
  float weldThreshold_ = 8.0f;
};
