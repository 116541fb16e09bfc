// Morph actions: create, duplicate, spawn, delete, bake, mirror and export
// morphs, morph folders, and the three strength spinners of a morph's row,
// which carry their values into the highlighted morph unions and the member
// morphs of each mesh.
#include "actions/QTV_ActionsInternal.h"
#include "actions/QTV_WX_EventDispatch.h"
#include "managers/QTV_IOManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "utilities/QTV_UtilityManager.h"
#include "utility/QTV_MorphSymmetry.h"
#include "widgets/QTV_FloatSpinCtrl.h"

namespace QTV::GUI {

using namespace Actions;

namespace {

// The morph unions highlighted in the morph manager's tree.
QTV_List<QTV_MorphUnion*> HighlightedUnions() {
  QTV_List<QTV_MorphUnion*> unions;
  if (QTV_MorphManager* morphs = QTV_GetMorphManager()) QTV_CollectMorphUnions(morphs->GetUnionTree(), true, unions);
  return unions;
}

// The percent value of a strength spinner's event as a fraction; false
// without one (a menu item or a hotkey).
bool GetEventFraction(const wxCommandEvent& event, float& value) {
  if (!GetEventFloat(event, value)) return false;
  value *= 0.01f;
  return true;
}

// The strength spinner beside the minimum or maximum spinner that sent the
// event, or null.
FloatSpinCtrl* StrengthSpinnerBeside(const wxCommandEvent& event) {
  auto* control = dynamic_cast<wxWindow*>(event.GetEventObject());
  return control ? GetStrengthSpinnerFromSamePanel(control) : nullptr;
}

}  // namespace

// ---- The morph manager's commands: it asks, records and reports ----

void EventDispatch::CreateNewMorph(wxCommandEvent& event) {
  QTV_ACTION(CreateNewMorph);
  if (QTV_MorphManager* morphs = QTV_GetMorphManager()) morphs->CreateNewMorph(nullptr);
  UpdateInterface();
}

void EventDispatch::DeleteMorph(wxCommandEvent& event) {
  QTV_ACTION(DeleteMorph);
  if (QTV_MorphManager* morphs = QTV_GetMorphManager()) morphs->DeleteHighlighted(true);
  UpdateInterface();
}

QTV_MANAGER_ACTION(DuplicateMorph, QTV_GetMorphManager, DuplicateHighlighted, UpdateInterface)
QTV_MANAGER_ACTION(SpawnMorph, QTV_GetMorphManager, SpawnMorph, UpdateInterface)
// Asks twice, empties both undo lists and transfers the deltas.
QTV_MANAGER_ACTION(BakeMorphs, QTV_GetMorphManager, BakeMorphs, UpdateInterface)

void EventDispatch::MakeMorphSymmetricLeftToRight(wxCommandEvent& event) {
  QTV_ACTION(MakeMorphSymmetricLeftToRight);
  QTV_MakeMorphSymmetric(false);
  UpdateInterface();
}

void EventDispatch::MakeMorphSymmetricRightToLeft(wxCommandEvent& event) {
  QTV_ACTION(MakeMorphSymmetricRightToLeft);
  QTV_MakeMorphSymmetric(true);
  UpdateInterface();
}

void EventDispatch::CreateNewMorphFolder(wxCommandEvent& event) {
  QTV_ACTION(CreateNewMorphFolder);
  QTV_UtilityManager* utility = QTV_GetUtilityManager();
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  if (!utility) QTV_OS::PrintWarning("%s", "Groups and folders are not available.");
  if (!utility || !morphs) return;
  utility->CreateNewFolder(morphs->GetUnionTree());
  UpdateInterface();
}

// Greyed until the input/output manager writes morphs.
void EventDispatch::ExportMorph(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(ExportMorph);
  QTV_IOManagerInterface::Get().ExportMorph();
}

// ---- The strength spinners of a morph's row ----

// Each highlighted union takes the value within its bounds (the maximum
// tested first), and so does each of its member morphs. A member that is not
// its mesh's current morph is moved in the mesh's sum of the other morphs'
// weighted deltas; then every shape is computed again, once.
void EventDispatch::MorphStrengthChanged(wxCommandEvent& event) {
  QTV_ACTION(MorphStrengthChanged);
  float value = 0.0f;
  if (!GetEventFraction(event, value)) return;
  bool reshape = false;
  for (QTV_MorphUnion* morphUnion : HighlightedUnions()) {
    morphUnion->Strength = value > morphUnion->MaxStrength ? morphUnion->MaxStrength
                                                            : std::max(value, morphUnion->MinStrength);
    morphUnion->RemoveDeadMembers();
    for (uint32_t id : morphUnion->members) {
      QTV_Morph* morph = QTV_MorphUnion::Resolve(id);
      if (!morph) continue;
      const float old = morph->Strength;
      morph->Strength = morphUnion->Strength;
      QTV_Mesh* mesh = QTV_MeshFromID(morph->owningMeshID);
      if (!mesh) continue;
      QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
      if (container.GetCurrentMorph() != morph) container.UpdateMorphForOptimizedDeltas(morph, old, morph->Strength);
      reshape = true;
    }
  }
  if (!reshape) return;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnShapeChanged(true, true, true);
}

// The unions' bounds only; the strength spinner of the same row takes the
// new range at once (its value is clamped when it next sends one).
void EventDispatch::MinMorphStrengthChanged(wxCommandEvent& event) {
  QTV_ACTION(MinMorphStrengthChanged);
  float value = 0.0f;
  if (!GetEventFraction(event, value)) return;
  for (QTV_MorphUnion* morphUnion : HighlightedUnions()) morphUnion->MinStrength = value;
  if (FloatSpinCtrl* strength = StrengthSpinnerBeside(event)) strength->SetRange(value * 100.0f, strength->GetMax());
}

void EventDispatch::MaxMorphStrengthChanged(wxCommandEvent& event) {
  QTV_ACTION(MaxMorphStrengthChanged);
  float value = 0.0f;
  if (!GetEventFraction(event, value)) return;
  for (QTV_MorphUnion* morphUnion : HighlightedUnions()) morphUnion->MaxStrength = value;
  if (FloatSpinCtrl* strength = StrengthSpinnerBeside(event)) strength->SetRange(strength->GetMin(), value * 100.0f);
}

}  // namespace QTV::GUI
