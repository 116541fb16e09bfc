/*
 * Refreshes a work copy, finding its source by id.
 */
#include "mesh/QTV_ParallelData.h"

bool QTV_ImageMapBuffer::Process() {
  const uint32_t id = sourceID_.Get();
  if (id == 0) return true;
  // An object of another type casts to null and is skipped.
  if (auto* source = dynamic_cast<QTV_ImageMap*>(QTV_BaseClassA::GetByID(id))) result_.Copy(*source);
  return true;
}
