// The handler of the map events 4000-4001: binding an image map to a material
// channel of a mesh (or clearing the channel's map) after a map was dropped on
// a viewport. Event 4001 names its objects by id: C[0] the channel, C[1] the
// mesh, C[2] the material, C[3] the map source (0 clears); A[0] = 1 applies the
// change to the channel of that name in every material of the mesh.
//
// The undo list and the map manager's refreshes live in other libraries and
// are reached through the undo and map managers; a manager that is not built
// yet skips its step.
#pragma once

#include <cstdint>

struct QTVEvent;
class QTV_MaterialMapSource;

// Null for 0, for no live object and for an object that is not a map source.
QTV_MaterialMapSource* QTV_GetMapSourceFromID(int32_t id);

// The handler of ids 4000-4001 (installed with QTV_SetMapEventsHandler): true
// when the change was applied (and for ids without an action), false when
// the event was refused. Every id is checked before the undo step is
// recorded: a mesh, material or channel that does not exist or does not
// belong together, a map source id that names no map source, and a request
// that would leave the channel as it is are refused without a change.
bool QTV_HandleMapEvent(QTVEvent& event);
