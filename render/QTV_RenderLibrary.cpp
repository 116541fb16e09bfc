#include "QTV_RenderLibrary.h"

#include "overdraw/QTV_RenderLibraryManager.h"

void QTV_RegisterRenderLibrary() {
  QTV_RegisterRenderManager();
}
