// The input/output manager's brush shape loader in its least form: the brush
// shape manager reads the picture and builds its outline mask.
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_IOManagerInterface.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

bool QTV_IOManagerInterface::LoadBrushShape(const char* path) {
  if (path && QTV_BrushShapeManagerInterface::Get().ReadShapePicture(path)) return true;
  QTV_OS::ShowError(QTV_UITextTable::GetText(1016), path ? path : "");
  return false;
}
