/*
 * Treats an image copy as current only while its size matches the source.
 */
#include "maps/QTV_ParallelData.h"

bool QTV_ParallelData_ImageMap::IsValid() {
  if (!QTV_ParallelData::IsValid()) return false;
  QTV_ImageMap* source = GetSource();
  if (source && source->GetWidth() == result_.GetWidth() && source->GetHeight() == result_.GetHeight()) return true;
  // Also counted, so a Refresh under way won't mark the item processed.
  Invalidate();
  return false;
}

bool QTV_ImageMapBuffer::Process() {
  QTV_ImageMap* source = GetSource();
  if (!source) return false;
  result_.Copy(*source);
  return true;
}
