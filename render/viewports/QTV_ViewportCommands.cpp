// The viewport manager's operations behind the named viewport commands:
// centring and zeroing the look-at point, panning, the background and
// wireframe colours and the resets of the current or every view.
#include <cmath>
#include <cstring>

#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_NavigationManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

constexpr int kLockedText = 1461;
constexpr int kFramingSelectionText = 1186;
constexpr int kFramingObjectsText = 1188;

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// What the resets frame: the objects and (unless Shift is held) the selected
// vertices over every object.
struct SceneCount {
  int32_t objects = 0;
  int64_t selected = 0;
  QTV_Object* current = nullptr;

  // The counts are taken once, here, so Type() and Message() agree for as long as the value lives.
  // Without an object manager they stay zero and Type() answers 0.
  SceneCount() {
    QTV_ObjectManager* manager = QTV_GetObjectManager();
    if (!manager) return;
    const bool shift = QTV_OS::IsShiftPressed();
    for (QTV_RootClassQueue<QTV_Object*> queue = manager->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      ++objects;
      // Holding Shift keeps the sum at zero, so Type() answers 2 and everything is framed even
      // when vertices are selected.
      if (!shift && object->GetMesh()) selected += object->GetMesh()->GetHotSelectionContainer().GetSelectedVertexCount();
    }
    current = manager->GetCurrentObject().Raw();
  }
  // 1 the selection, 2 every object, 0 nothing to frame.
  int32_t Type() const { return selected != 0 ? 1 : objects > 0 ? 2 : 0; }
  int Message() const { return Type() == 1 ? kFramingSelectionText : kFramingObjectsText; }
};

// p carried by m (row vector, no division).
void Transform(const float m[16], const float p[3], float out[3]) {
  // The translation sits in m[12] to m[14]: p = (0, 0, 0) comes out as exactly those three values,
  // and p = (1, 0, 0) adds m[0] to m[2] to them.
  for (int k = 0; k < 3; ++k) out[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
}

}  // namespace

// Only the chosen axis (0 to 2) of the look-at point changes. A box from 2 to 6 on that axis puts
// it at 4, and the other two coordinates keep their values.
void QTV_ViewportManager::CentreViewport(QTV_Viewport* viewport, int32_t axis) {
  if (!viewport || axis < 0 || axis > 2) return;
  float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {0.0f, 0.0f, 0.0f};
  GetObjectsBox(lo, hi);
  // Saved before MoveLookAt, as afterwards the old look-at point would be gone.
  QTV_NavigationManagerInterface::Get().SaveCameraForUndo(viewport);
  float look[3];
  viewport->CopyLookAt(look);
  look[axis] = (lo[axis] + hi[axis]) * 0.5f;
  viewport->MoveLookAt(look);
  OnViewportCameraChanged(viewport);
}

void QTV_ViewportManager::ZeroViewport(QTV_Viewport* viewport, int32_t axis) {
  if (!viewport || axis < 0 || axis > 2) return;
  QTV_NavigationManagerInterface::Get().SaveCameraForUndo(viewport);
  float look[3];
  viewport->CopyLookAt(look);
  look[axis] = 0.0f;
  viewport->MoveLookAt(look);
  OnViewportCameraChanged(viewport);
}

// The look-at point is carried through the view projection, shifted by dx and dy there, and
// carried back by the inverse. screen[2] is left alone, so the point keeps its depth in the view.
void QTV_ViewportManager::MoveCurrentViewport(float dx, float dy) {
  QTV_Viewport* v = GetCurrentViewport();
  if (!v) return;
  float screen[3], world[3];
  Transform(v->ViewProjectionMatrix, v->LookAt, screen);
  screen[0] += dx;
  screen[1] += dy;
  Transform(v->InverseViewProjectionMatrix, screen, world);
  v->MoveLookAt(world);
  // DrawViewport counts a navigating view as moving: it neither draws the cached picture nor
  // records a new one. The flag is still set on return.
  navigating = true;
  OnViewportCameraChanged(v);
}

// ---------------------------------------------------------------------------
// Colours

void QTV_ViewportManager::AfterBackgroundColourChange(bool chosen) {
  // The image layers are told only of a colour that was really picked; the two calls below also
  // run after a cancelled dialog.
  if (chosen) QTV_LayerManagerInterface::Get().OnImageLayersChanged();
  OnBackgroundChanged();
  OnAllViewportsChanged();
}

void QTV_ViewportManager::ChangeBackgroundColor1() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return;
  const bool chosen = QTV_OS::ChooseColour(engine->backgroundColours[0], engine->backgroundColours[0]);
  AfterBackgroundColourChange(chosen);
}

void QTV_ViewportManager::ChangeBackgroundColor2() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return;
  const bool chosen = QTV_OS::ChooseColour(engine->backgroundColours[1], engine->backgroundColours[1]);
  AfterBackgroundColourChange(chosen);
}

void QTV_ViewportManager::ChangeBothBackgroundColors() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return;
  float colour[3];
  const bool chosen = QTV_OS::ChooseColour(colour, engine->backgroundColours[1]);
  // The local colour has no initial value, so it may be copied only after the dialog has answered
  // true.
  if (chosen) {
    std::memcpy(engine->backgroundColours[0], colour, sizeof(colour));
    std::memcpy(engine->backgroundColours[1], colour, sizeof(colour));
  }
  AfterBackgroundColourChange(chosen);
}

void QTV_ViewportManager::ChangeWireframeColor() {
  float colour[3];
  if (QTV_OS::ChooseColour(colour, wireframeColor)) std::memcpy(wireframeColor, colour, sizeof(colour));
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnFullSurfaceChanged();
  OnAllViewportsChanged();
}

void QTV_ViewportManager::RevertBackgroundColors() {
  // The size is that of the whole array, so one copy restores both colours.
  if (QTV_Engine* engine = QTV_Engine::GetInstance())
    std::memcpy(engine->backgroundColours, engine->defaultBackgroundColours, sizeof(engine->backgroundColours));
  AfterBackgroundColourChange(true);
}

// ---------------------------------------------------------------------------
// Resets

void QTV_ViewportManager::ResetCurrentViewport() {
  QTV_Viewport* v = GetCurrentViewport();
  if (!v) return;
  // Tested before the held camera, so a locked view gets the notice and the warning, while one
  // that is merely held returns silently.
  if (v->IsViewLocked()) {
    auto* notice = new QTVEvent();
    notice->InitWithCallback(nullptr, static_cast<int32_t>(v->GetID()), eEventViewportNotice);
    notice->intValue = static_cast<int32_t>(v->GetID());
    QTV_PostEventObject(notice);
    QTV_OS::PrintWarning(Text(kLockedText), v->GetName().c_str());
    return;
  }
  if (v->IsCameraHeld()) return;
  QTV_NavigationManagerInterface::Get().SaveCameraForUndo(v);
  const SceneCount scene;
  if (scene.Type() != 0) {
    QTV_OS::PrintMessage("%s", Text(scene.Message()));
    // With type 1 or 2 FrameObjects gathers its points from the object queue and doesn't read the
    // object passed. If type 1 yields no visible point, it warns and leaves the camera as it was.
    v->FrameObjects(scene.current, scene.Type());
  }
  RefreshCurrentViewport(false);
}

void QTV_ViewportManager::ResetAllViewports() {
  // Counted once before the loop, so each view is framed by the same choice.
  const SceneCount scene;
  for (QTV_Viewport* v : viewports) {
    if (!v->Shown || v->IsCameraHeld()) continue;
    // Comes before the test for an empty scene, so the camera is saved even when nothing gets
    // framed.
    QTV_NavigationManagerInterface::Get().SaveCameraForUndo(v);
    if (scene.Type() == 0) continue;
    QTV_OS::PrintMessageNoRepeat("%s", Text(scene.Message()));
    v->FrameObjects(scene.current, scene.Type());
  }
  RefreshCurrentViewport(false);
}
