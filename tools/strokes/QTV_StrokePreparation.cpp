// The tool manager's stroke preparation.
#include "strokes/QTV_StrokePreparation.h"

#include <cstring>

#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_NavigationManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "framework/QTV_ToolManager.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"

namespace {
// Kinds of undo step handed to AddUndoStep: this one before a deform, the next before a transform.
constexpr int32_t kUndoMorphCopy = 1002;
constexpr int32_t kUndoObjectTransform = 1004;
// Set by the first warning and cleared only by QTV_ResetPaintChannelWarning, so later strokes skip
// the channel check altogether.
bool g_paintChannelWarningShown = false;

// Without an object manager the queue comes back empty, so the loops over it simply do not run and
// need no null check of their own.
QTV_RootClassQueue<QTV_Object*> ObjectQueue(int32_t flags) {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  return objects ? objects->GetObjectQueue(flags) : QTV_RootClassQueue<QTV_Object*>();
}

// Mirror partners for every mesh of the walk that uses symmetry now.
void EnsureSymmetry(int32_t flags) {
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  for (auto queue = ObjectQueue(flags); !queue.empty(); queue.pop_front()) {
    QTV_Mesh* mesh = static_cast<QTV_Object*>(queue)->GetMesh();
    if (mesh && symmetry.IsSymmetryActiveFor(mesh)) symmetry.EnsureSymmetryCalculated(mesh);
  }
}
}  // namespace

bool QTV_WasPaintChannelWarningShown() { return g_paintChannelWarningShown; }
void QTV_ResetPaintChannelWarning() { g_paintChannelWarningShown = false; }

// currentObjectOnly narrows only the last loop, the one that records undo steps. The symmetry
// partners and the union's morphs are prepared for the whole scene either way.
void QTV_ToolManager::BeforeDeform(const char* message, bool currentObjectOnly) {
  QTV_TRACE("QTV_ToolManager::BeforeDeform", 1);
  QTV_NavigationManagerInterface::Get().ClearCameraMotion();
  EnsureSymmetry(0);

  // The current union's members become the current morphs of their meshes; dead ids are dropped.
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  QTV_MorphUnion* current = morphs ? morphs->GetCurrentMorphUnion().Raw() : nullptr;
  if (current) {
    current->ApplyStrengthToMorphs();
    // The loop walks its own copy of the ids, so making a morph current cannot change the list
    // under it.
    const QTV_List<uint32_t> members = current->members;
    for (uint32_t id : members) {
      // The cast gives null both for an id that no longer exists and for one that belongs to
      // another class, and either is skipped.
      auto* morph = dynamic_cast<QTV_Morph*>(QTV_BaseClassA::GetByID(id));
      if (!morph) continue;
      if (QTV_Mesh* mesh = QTV_MeshFromID(morph->owningMeshID)) mesh->GetMorphContainer().SetCurrentMorph(morph);
    }
  }

  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_Mesh* currentMesh = objects ? objects->GetCurrentMesh() : nullptr;
  for (auto queue = ObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object->GetMesh();
    // With currentObjectOnly set and no current mesh, no object passes this test and no undo step
    // is made.
    if (!mesh || (currentObjectOnly && mesh != currentMesh)) continue;
    // A mesh without selected vertices gets no undo step.
    if (mesh->GetSelectedVertexCount() <= 0) continue;
    mesh->GetDiscontinuousNormalsContainer().UseSharedNormals();
    if (morphs) morphs->SelectCurrentMorphOnMesh(mesh);
    // Recorded last, once the shared normals and the current morph of the mesh are settled, so the
    // step is taken with the morph selected just before.
    QTV_UndoManagerInterface::Get().AddUndoStep(object, kUndoMorphCopy, message);
  }
}

// Unlike BeforeDeform this asks neither for a mesh nor for a selection: each object in the queue
// gets a step.
void QTV_ToolManager::BeforeTransform() {
  QTV_TRACE("QTV_ToolManager::BeforeTransform", 1);
  QTV_NavigationManagerInterface::Get().ClearCameraMotion();
  QTV_UndoManagerInterface& undo = QTV_UndoManagerInterface::Get();
  for (auto queue = ObjectQueue(0); !queue.empty(); queue.pop_front())
    undo.AddUndoStep(queue, kUndoObjectTransform, nullptr);
}

void QTV_ToolManager::BeforePaint() {
  QTV_TRACE("QTV_ToolManager::BeforePaint", 1);
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  QTV_NavigationManagerInterface::Get().ClearCameraMotion();

  // The hot selection, brush tile and resolution views would hide the paint; the quick render stays.
  const int32_t special = viewports.GetEffectiveSpecialDisplayMode();
  if (special == 1 || special == 2 || special == 4) viewports.SetSpecialDisplayMode(0);

  QTV_Viewport* viewport = QTV_ViewportManagerInterface::Get().GetCurrentViewport();
  // The viewport may be null here; the brush tile manager then keeps the view-projection of its
  // last set-up.
  QTV_BrushTileManagerInterface::Get().SetupForViewport(viewport);
  EnsureSymmetry(OBJECT_QUEUE_SKIP_LOCKED);

  // Once per run: warn when the shown channel is none of the explicit paint channels.
  if (!PaintChannelCurrent && viewport && !g_paintChannelWarningShown) {
    const char* shown = viewports.GetViewportChannelName(viewport);
    // A channel matches only when its flag is on and its name is the one shown. With only
    // PaintChannelBump on and "Color" in the viewport nothing matches and the warning appears; a
    // null name never matches.
    const struct {
      bool on;
      const char* name;
    } channels[] = {{PaintChannelColor, "Color"},
                    {PaintChannelBump, "Bump"},
                    {PaintChannelTransparent, "Transparency"},
                    {PaintChannelDisplacement, "Displacement"},
                    {PaintChannelAmbient, "Ambient"},
                    {PaintChannelSpecular, "Specular"},
                    {PaintChannelGlossy, "Glossy"}};
    bool matches = false;
    for (const auto& channel : channels)
      if (channel.on && shown && std::strcmp(shown, channel.name) == 0) matches = true;
    if (!matches) {
      g_paintChannelWarningShown = true;
      QTV_OS::PrintWarningNoRepeat(QTV_UITextTable::GetText(1156),
                                   QTV_Engine::GetChannelDisplayName(shown ? shown : ""));
    }
  }
  // Comes last, after the mapping and the partners are ready. From here until AfterPaint the brush
  // tile manager puts off changes to its images.
  SetStrokeInProgress(true);
}

// Must follow each BeforePaint: while the stroke flag is set, a brush picture that arrived during
// the stroke stays waiting.
void QTV_ToolManager::AfterPaint() {
  QTV_TRACE("QTV_ToolManager::AfterPaint", 1);
  SetStrokeInProgress(false);
  IdleTimer.Start();
  QTV_PostEvent(eEventRefreshMapThumbnails);
}
