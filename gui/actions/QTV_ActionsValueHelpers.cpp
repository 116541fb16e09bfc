// The value helpers of the handlers and the check-box actions built on them:
// double-sided drawing and reference flags of the highlighted objects, the
// fixed-asset and template-export properties of items, the hair properties
// of materials, and the culling precision spin control. The on/off decisions
// themselves (GetValueAfterCheckboxChecked_OnOffLogic and its multi-object
// form) live with the table in QTV_WX_EventDispatch.cpp.
#include <cstdint>
#include <string>
#include <vector>

#include "actions/QTV_ActionsInternal.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_PresetManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "morphs/QTV_MorphManager.h"
#include "selections/QTV_SelectionManager.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "widgets/QTV_BaseWindowCommon.h"
#include "widgets/QTV_FloatSpinCtrl.h"

namespace QTV::GUI {

using namespace Actions;

namespace {

// Saved with the item.
constexpr int32_t kSavedFlags = 2;
constexpr int kFixedAssetQuestionText = 1947;

bool GetBool(QTV_BaseClass& item, const char* name) {
  return item.HasCustomProperty(name) && item.GetCustomPropertyBool(name);
}

// Runs work(mesh) for the mesh of every scene object.
template <class Work>
void ForEachMesh(Work work) {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  for (auto walk = objects->GetObjectQueue(0); !walk.empty(); walk.pop_front())
    if (QTV_Mesh* mesh = static_cast<QTV_Object*>(walk)->GetMesh()) work(*mesh);
}

// Runs work(material) for every material of the mesh.
template <class Work>
void ForEachMaterial(QTV_Mesh& mesh, Work work) {
  for (int32_t i = 0, n = mesh.GetMaterialCount(); i < n; ++i)
    if (QTV_Material* material = mesh.GetMaterial(i).Raw()) work(*material);
}

// The top tree group that holds the item: the engine's answer, else the
// first of the managers' trees (objects, morphs, selections, presets, maps,
// image layers, groups) that lists it.
QTV_TreeGroup* FindTopTreeOf(QTV_BaseClass* item) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (QTV_TopTreeGroup* top = engine ? engine->FindTopTreeGroup(item) : nullptr) return top;
  std::vector<QTV_TreeGroup*> trees;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) trees.push_back(objects->GetObjectTree());
  if (QTV_MorphManager* morphs = QTV_GetMorphManager()) trees.push_back(morphs->GetUnionTree());
  if (QTV_SelectionManager* selections = QTV_GetSelectionManager()) trees.push_back(selections->GetPresetTree());
  for (int32_t kind = 0; kind < 3; ++kind) trees.push_back(QTV_PresetManagerInterface::Get().GetPresetTree(kind));
  trees.push_back(QTV_MapManagerInterface::Get().GetMapTree());
  trees.push_back(QTV_MapManagerInterface::Get().GetImageLayerGroup());
  trees.push_back(QTV_UtilityManagerInterface::Get().GetGroupsTree());
  for (QTV_TreeGroup* tree : trees)
    if (tree && QTV_TreeGroup::FindItemByID(tree, item->GetID(), true, true)) return tree;
  return nullptr;
}

// The hair properties changed: the strand materials and the root-distance
// maps follow.
void AfterHairPropertyChange(bool strands) {
  if (strands) ClearCurrentHairStrandFromNonStrandMaterials();
  InvalidateAllRootDistanceMaps();
}

}  // namespace

void SetCustomPropertyBoolForAllHighlightedItems(wxCommandEvent& event, const char* name, int32_t flags,
                                                 bool forceOff) {
  QTV_TRACE("QTV::GUI::SetCustomPropertyBoolForAllHighlightedItems", 1);
  QTV_Engine::RequestRedrawIfRunning();
  QTV_BaseClass* item = GetItemFromEvent(event);
  if (!item) return;
  bool value = GetValueAfterCheckboxChecked_OnOffLogic(event, GetBool(*item, name));
  if (forceOff) value = false;
  item->SetCustomPropertyBool(name, value, flags);
  QTV_TreeGroup* tree = FindTopTreeOf(item);
  if (!tree) return;
  QTV_RootClassQueue<QTV_BaseClass*> highlighted;
  CollectTreeItems(tree, 0, highlighted, true);
  for (; !highlighted.empty(); highlighted.pop_front()) static_cast<QTV_BaseClass*>(highlighted)->SetCustomPropertyBool(name, value, flags);
}

void ClearCurrentHairStrandFromNonStrandMaterials() {
  ForEachMesh([](QTV_Mesh& mesh) {
    ForEachMaterial(mesh, [](QTV_Material& material) {
      if (!GetBool(material, "hair/isStrand")) material.RemoveCustomProperty("hair/isCurrentHairStrand");
    });
  });
}

void InvalidateAllRootDistanceMaps() {
  ForEachMesh([](QTV_Mesh& mesh) { mesh.SetCustomPropertyBool("hair/rootDistanceMapValid", false, 0); });
}

FloatSpinCtrl* GetStrengthSpinnerFromSamePanel(wxWindow* control) {
  QTV_TRACE("QTV::GUI::GetStrengthSpinnerFromSamePanel", 1);
  wxWindow* parent = control ? control->GetParent() : nullptr;
  if (!parent) return nullptr;
  for (wxWindow* child : parent->GetChildren()) {
    auto* spin = dynamic_cast<FloatSpinCtrl*>(child);
    if (spin && spin->GetWindowFlag(kFlagMorphStrengthSpinner)) return spin;
  }
  return nullptr;
}

// Flags of the highlighted objects: the first object decides, the others follow.

void EventDispatch::DrawDoubleSidedChecked(wxCommandEvent& event) {
  QTV_ACTION(DrawDoubleSidedChecked);
  ForEachHighlightedObject([&](int32_t taken, QTV_Object& object) {
    ConsiderMultiselectedObjectCheckbox_OnOffLogic(event, taken, object.RenderDoubleSided);
  });
  QTV_PostEvent(eEventAllViewportsChanged);
}

void EventDispatch::ReferenceObjectChecked(wxCommandEvent& event) {
  QTV_ACTION(ReferenceObjectChecked);
  ForEachHighlightedObject([&](int32_t taken, QTV_Object& object) {
    if (QTV_Mesh* mesh = object.GetMesh()) ConsiderMultiselectedObjectCheckbox_OnOffLogic(event, taken, mesh->ReferenceObject);
  });
  QTV_PostEvent(eEventAllViewportsChanged);
}

// Properties of the clicked item and the highlighted items of its tree.

// Turning it on asks first: the items are then loaded from their files again
// and not stored in the project or template.
void EventDispatch::IsFixedAssetChecked(wxCommandEvent& event) {
  QTV_ACTION(IsFixedAssetChecked);
  QTV_BaseClass* item = GetItemFromEvent(event);
  if (!item) return;
  const bool on = GetValueAfterCheckboxChecked_OnOffLogic(event, GetBool(*item, "isFixedAsset"));
  if (on && !QTV_OS::Confirm("%s", Text(kFixedAssetQuestionText))) return;
  SetCustomPropertyBoolForAllHighlightedItems(event, "isFixedAsset", kSavedFlags, false);
}

void EventDispatch::ExportableToTemplateChecked(wxCommandEvent& event) {
  SetCustomPropertyBoolForAllHighlightedItems(event, "export/Template/doExport", kSavedFlags, false);
}

// A strand material is no growth surface, and the other way round.
void EventDispatch::IsHairStrandChecked(wxCommandEvent& event) {
  SetCustomPropertyBoolForAllHighlightedItems(event, "hair/isGrowth", kSavedFlags, true);
  SetCustomPropertyBoolForAllHighlightedItems(event, "hair/isStrand", kSavedFlags, false);
  AfterHairPropertyChange(true);
}

void EventDispatch::IsHairGrowthChecked(wxCommandEvent& event) {
  SetCustomPropertyBoolForAllHighlightedItems(event, "hair/isStrand", kSavedFlags, true);
  SetCustomPropertyBoolForAllHighlightedItems(event, "hair/isCurrentHairStrand", kSavedFlags, true);
  SetCustomPropertyBoolForAllHighlightedItems(event, "hair/isGrowth", kSavedFlags, false);
  AfterHairPropertyChange(true);
}

// Choosing a material always makes it the current strand material of every
// mesh that uses it; the box's own state is not read.
void EventDispatch::IsCurrentHairStrandChecked(wxCommandEvent& event) {
  auto* chosen = EventObject<QTV_Material>(event);
  if (!chosen) return;
  ForEachMesh([&](QTV_Mesh& mesh) {
    bool uses = false;
    ForEachMaterial(mesh, [&](QTV_Material& material) { uses = uses || &material == chosen; });
    if (!uses) return;
    ForEachMaterial(mesh, [](QTV_Material& material) {
      material.SetCustomPropertyBool("hair/isCurrentHairStrand", false, kSavedFlags);
    });
    chosen->SetCustomPropertyBool("hair/isCurrentHairStrand", true, kSavedFlags);
    chosen->SetCustomPropertyBool("hair/isStrand", true, kSavedFlags);
    chosen->SetCustomPropertyBool("hair/isGrowth", false, kSavedFlags);
  });
  AfterHairPropertyChange(true);
}

void EventDispatch::FlipHairGrowthDirectionChecked(wxCommandEvent& event) {
  SetCustomPropertyBoolForAllHighlightedItems(event, "hair/flipHairGrowthDirection", kSavedFlags, false);
  AfterHairPropertyChange(false);
}

void EventDispatch::RotateHairGrowthDirectionChecked(wxCommandEvent& event) {
  SetCustomPropertyBoolForAllHighlightedItems(event, "hair/rotateHairGrowthDirection", kSavedFlags, false);
  AfterHairPropertyChange(false);
}

// The spin control shows percent; the culling manager clamps to 0..1 and
// restarts the culling.
void EventDispatch::SetCullingPrecision(wxCommandEvent& event) {
  float percent = 0.0f;
  if (GetEventFloat(event, percent)) QTV_CullingManager::Get().SetPrecision(percent * 0.01f);
}

}  // namespace QTV::GUI
