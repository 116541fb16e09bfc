#include "QTV_RenderLibrary.h"

#include "renderer/QTV_RenderManager.h"

void QTV_RegisterRenderLibrary() {
  QTV_RegisterRenderManager();
}
