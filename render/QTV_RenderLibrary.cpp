/*
 * Passes the single library call on to four registration functions, the renderer's first, then
 * those for viewports, hover and navigation.
 */
#include "QTV_RenderLibrary.h"

#include "renderer/QTV_RenderManager.h"
#include "viewports/QTV_NavigationManager.h"
#include "viewports/QTV_ViewportHoverManager.h"
#include "viewports/QTV_ViewportManager.h"

void QTV_RegisterRenderLibrary() {
  QTV_RegisterRenderManager();
  QTV_RegisterViewportManager();
  QTV_RegisterViewportHoverManager();
  QTV_RegisterNavigationManager();
}
