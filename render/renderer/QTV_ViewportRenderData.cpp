/*
 * Sets up a render record's defaults and manages its present texture, whose name counts only while
 * its stored epoch is the current GL one.
 */
#include "renderer/QTV_ViewportRenderData.h"

#include "graphics/QTV_GL_Draw.h"
#include "platform/QTV_OS.h"

QTV_ViewportRenderData::QTV_ViewportRenderData() {
  PreviousRenderPath = kOpenGLPath;
  PreviousRenderMode = 4;
  ResetSettings(nullptr);
}

QTV_ViewportRenderData::~QTV_ViewportRenderData() {
  // After a context change the old number could name someone else's texture, so it is not deleted.
  if (QTV_GL_IsCurrentEpoch(PresentTextureEpoch)) QTV_GL_DeleteTextureDeferred(PresentTexture);
}

bool QTV_ViewportRenderData::HasCurrentPresentTexture() {
  if (PresentTexture && !QTV_GL_IsCurrentEpoch(PresentTextureEpoch)) {
    PresentTexture = 0;
    PresentTextureWidth = PresentTextureHeight = 0;
  }
  return PresentTexture != 0;
}

void QTV_ViewportRenderData::ResetSettings(const QTV_Viewport* viewport) {
  // Passing the record's own camera skips the copy but still resets the settings.
  if (viewport && viewport != &Camera) Camera.CopyCameraFrom(*viewport);
  int32_t processors = QTV_OS::GetProcessorCount();
  // Kept within 1 to 32: a count of 0 gives 1, 64 gives 32.
  ThreadCount = processors < 1 ? 1 : (processors > 32 ? 32 : processors);
  RenderInProgress = false;
  UseLighting = false;
  WireFrameOverlay = false;
  VertexOverlay = false;
  KeepUnlitAndShade = false;
  CullBackFaces = true;
  CullBackFacesSoftware = true;
  Filter = true;
  ShowSelectionTint = false;
  UsePlaceholderTextures = false;
  FlatNormals = false;
  BackgroundCaptured = false;
  SplitOutput = false;
  // A pending cancel is lost here, so reset between renders, not during one.
  CancelRequested = false;
  ShowBackground = false;
  RenderPath = kOpenGLPath;
  RenderMode = 4;
  Flags = 0;
  UseDisplayLists = true;
  RecordDisplayLists = true;
}
