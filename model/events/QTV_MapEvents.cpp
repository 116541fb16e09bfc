/*
 * Assigns a map source to a material channel, or clears the channel, on request of an event that
 * names everything by ID. The IDs are resolved and checked against each other before an undo step
 * is recorded and any channel changes. A channel stores the ID of a binding held by the mesh, and
 * the binding leads to the map source. Viewports, map manager and item inspector are told only
 * after the channels have their new values.
 */
#include "events/QTV_MapEvents.h"

#include <string>

#include "events/QTV_Events.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "texts/QTV_UITextTable.h"
#include "base/String_Functions.h"

// Null stands both for ID 0 and for an ID that finds no map source; a caller that must tell them
// apart has to test the ID too, as AssignMap does.
QTV_MaterialMapSource* QTV_GetMapSourceFromID(int32_t id) {
  if (id == 0) return nullptr;
  QTV_BaseClass* object = QTV_BaseClassA::GetByID(static_cast<uint32_t>(id));
  return object ? dynamic_cast<QTV_MaterialMapSource*>(object) : nullptr;
}

namespace {

template <class T>
T* FromID(int32_t id) {
  if (id == 0) return nullptr;
  QTV_BaseClass* object = QTV_BaseClassA::GetByID(static_cast<uint32_t>(id));
  return object ? dynamic_cast<T*>(object) : nullptr;
}

// The map source a channel shows now: its binding's source id (0 for none).
int32_t ShownMapSourceID(const QTV_MaterialChannel* channel) {
  if (channel->bindingID == 0) return 0;
  const QTV_MaterialMapBinding* binding = QTV_MaterialMapBinding::FromID(channel->bindingID);
  // A binding ID that no longer resolves counts as showing no map.
  return binding ? binding->mapSourceID : 0;
}

bool MeshListsMaterial(QTV_Mesh* mesh, const QTV_Material* material) {
  const int32_t count = mesh->GetMaterialListCount();
  for (int32_t m = 0; m < count; ++m)
    if (mesh->GetMaterialAt(m) == material) return true;
  return false;
}

bool MaterialHoldsChannel(const QTV_Material* material, const QTV_MaterialChannel* channel) {
  for (const QTV_SafePtr<QTV_MaterialChannel>& held : material->GetChannels())
    if (held.Raw() == channel) return true;
  return false;
}

// Materials without a channel of this name are left alone, so the loops can call it for each
// material.
void StoreInNamedChannel(QTV_Material* material, const char* channelName, int32_t value) {
  if (QTV_MaterialChannel* channel = material->FindChannelByName(channelName)) channel->bindingID = value;
}

// C[0] names the channel, C[1] the mesh, C[2] the material and C[3] the map source, with 0 to
// clear. A[0] equal to 1 extends the change to every material of the mesh. False means that
// nothing was changed.
bool AssignMap(QTVEvent& event) {
  // Pass 1: everything the event names must exist and belong together before
  // anything is recorded or changed.
  QTV_Mesh* mesh = FromID<QTV_Mesh>(event.C[1]);
  QTV_Material* material = FromID<QTV_Material>(event.C[2]);
  QTV_MaterialChannel* channel = FromID<QTV_MaterialChannel>(event.C[0]);
  if (!mesh || !material || !channel) return false;
  if (!MeshListsMaterial(mesh, material) || !MaterialHoldsChannel(material, channel)) return false;
  const int32_t sourceID = event.C[3];
  QTV_MaterialMapSource* source = QTV_GetMapSourceFromID(sourceID);
  if (sourceID != 0 && !source) return false;  // an unknown map is not a request to clear
  // A request for what the named channel already shows stops here, so it leaves no empty undo
  // step.
  if (sourceID == ShownMapSourceID(channel)) return false;

  // Pass 2: the undo step, then the binding and the channels.
  QTV_Object* object = mesh->GetUtilitiesContainer().GetObject();
  // Must precede the first channel write, since the step has to hold the old assignments. A mesh
  // without an object gets no undo step.
  if (object) QTV_UndoManagerInterface::Get().AddMapAssignmentsUndo(object, QTV_UITextTable::GetText(819), false);

  QTV_MaterialMapBinding* binding = source ? mesh->GetMaterialContainer().FindMapBinding(source, true) : nullptr;
  // Channels take the binding's ID, never the source's own; 0 empties the channel.
  const int32_t value = source && binding ? static_cast<int32_t>(binding->GetID()) : 0;
  const std::string channelName = channel->GetName();
  const char* objectName = object ? object->GetName().c_str() : "";
  const char* sourceName = source ? source->GetName().c_str() : "";

  QTV_MaterialList& materials = mesh->GetMaterialContainer().GetMaterialList();
  if (event.A[0] == 1) {
    for (int32_t m = 0; m < materials.GetCount(); ++m)
      if (QTV_Material* each = materials.GetItem(m)) StoreInNamedChannel(each, channelName.c_str(), value);
    if (value != 0)
      QTV_OS::PrintMessageNoRepeat(QTV_UITextTable::GetText(1253), sourceName, channelName.c_str(), objectName);
    else
      QTV_OS::PrintMessageNoRepeat(QTV_UITextTable::GetText(1256), channelName.c_str(), objectName);
  } else {
    const std::string subset = material->GetCustomPropertyString("MATERIAL_SUBSET_NAME");
    // The question comes last in the condition, so the user sees it only for a loaded material set
    // and a material with a subset name.
    if (mesh->GetCustomPropertyBool("MATERIAL_SET_LOADED") && !subset.empty() &&
        QTV_OS::Confirm("Apply this change to all materials in the subset '%s'", subset.c_str())) {
      for (int32_t m = 0; m < materials.GetCount(); ++m) {
        QTV_Material* each = materials.GetItem(m);
        if (each && each->GetCustomPropertyString("MATERIAL_SUBSET_NAME") == subset)
          StoreInNamedChannel(each, channelName.c_str(), value);
      }
    }
    // Runs whatever the answer was: declining the subset question still changes the one channel
    // named by the event.
    channel->bindingID = value;
    if (value != 0)
      QTV_OS::PrintMessageNoRepeat(QTV_UITextTable::GetText(1254), sourceName, channelName.c_str(),
                                   material->GetName().c_str(), objectName);
    else
      QTV_OS::PrintMessageNoRepeat(QTV_UITextTable::GetText(1255), channelName.c_str(), material->GetName().c_str(),
                                   objectName);
  }

  QTV_PostEvent(eEventAllViewportsChanged);
  if (source) QTV_MapManagerInterface::Get().OnMapChanged(source);
  QTV_MapManagerInterface::Get().OnMapBindingsChanged();
  // Applies only when a transparency map is cleared. At Strength 1.0 the user is asked and a yes
  // sets it to 0; at 0.5 nothing is asked. Only the event's own channel is adjusted, even when all
  // materials were cleared.
  if (StrCmpNoCase(channelName.c_str(), "Transparency") == 0 && sourceID == 0 && channel->Strength > 0.9f &&
      QTV_OS::Confirm("%s", QTV_UITextTable::GetText(635)))
    channel->Strength = 0.0f;
  // Posted last, so the rebuilt inspector also shows a changed Strength.
  QTV_PostEvent(eEventRebuildItemInspector);
  return true;
}

}  // namespace

bool QTV_HandleMapEvent(QTVEvent& event) {
  // Other ids need no action here and count as handled.
  if (event.id != eEventAssignMapToChannel) return true;
  return AssignMap(event);
}
