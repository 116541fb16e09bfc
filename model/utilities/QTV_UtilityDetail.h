// Detail header of the utility manager: what its source files share. Not for
// other modules.
#pragma once

#include <cstdint>
#include <vector>

#include "objects/QTV_ObjectManager.h"
#include "texts/QTV_UITextTable.h"

class QTV_Group2;
class QTV_Mesh;
class QTV_Object;

namespace qtv_utility {

// The selection weight above which a vertex counts for extents.
constexpr float kExtentWeight = 0.0499f;
// The near-zero tolerance of weights and lengths.
constexpr float kNearZero = 1.1920929e-7f;
// The object-queue filter of the operations on the chosen objects.
constexpr int32_t kChosenObjects = OBJECT_QUEUE_WITH_SELECTION;

inline const char* Text(int32_t number) { return QTV_UITextTable::GetText(number); }

// The objects of the running engine's object manager that pass the filter
// (0: all), in object order; none without an object manager.
inline std::vector<QTV_Object*> Objects(int32_t filter) {
  std::vector<QTV_Object*> objects;
  if (QTV_ObjectManager* manager = QTV_GetObjectManager())
    for (auto queue = manager->GetObjectQueue(filter); !queue.empty(); queue.pop_front()) objects.push_back(queue);
  return objects;
}

// The live polygon groups of the mesh's group list, in list order.
std::vector<QTV_Group2*> LiveGroups(QTV_Mesh* mesh);

}  // namespace qtv_utility
