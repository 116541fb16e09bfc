// The "Make Symmetric" morph commands.
#include "utility/QTV_MorphSymmetry.h"

#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "base/QTV_String.h"
#include "framework/QTV_ToolManager.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"

namespace {
constexpr int kTextRightToLeft = 540;  // "Make Symmetric - Right To Left"
constexpr int kTextLeftToRight = 542;  // "Make Symmetric - Left To Right"
constexpr int kTextForMorph = 816;     // "%s for morph"
constexpr int kTextNoObjectsAffected = 1290;

void AskForCurrentMorph() {
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->AskForCurrentMorph(true);
}
}  // namespace

// Walks the selected objects twice. The first pass only asks for missing morphs; the second
// rewrites the current morph's deltas and counts the objects it reached.
void QTV_MakeMorphSymmetric(bool rightToLeft) {
  QTV_TRACE("QTV_MakeMorphSymmetric", 1);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;

  // Meshes without a current morph are asked about before anything changes.
  for (auto queue = objects->GetObjectQueue(OBJECT_QUEUE_WITH_SELECTION); !queue.empty(); queue.pop_front()) {
    QTV_Mesh* mesh = static_cast<QTV_Object*>(queue)->GetMesh();
    if (mesh && !mesh->GetMorphContainer().GetCurrentMorph()) AskForCurrentMorph();
  }

  const QTV_String message = QTV_String::Format(QTV_UITextTable::GetText(kTextForMorph),
                                                QTV_UITextTable::GetText(rightToLeft ? kTextRightToLeft : kTextLeftToRight));
  QTV_OS::PrintMessage("%s", message.c_str());

  QTV_Engine* engine = QTV_Engine::GetInstance();
  QTV_ToolManager* tools = engine && engine->managers ? engine->managers->toolManager : nullptr;
  // Must stay ahead of the second pass, which overwrites the deltas in place, so that the undo
  // steps hold the old values.
  if (tools) tools->BeforeDeform(message.c_str(), false);

  // MakeSymmetric takes the opposite sense: right to left passes false, left to right passes true.
  const bool direction = !rightToLeft;
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  int32_t affected = 0;
  for (auto queue = objects->GetObjectQueue(OBJECT_QUEUE_WITH_SELECTION); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
    QTV_Morph* morph = morphs.GetCurrentMorph();
    // Checked again because asking in the first pass does not guarantee that a morph was chosen.
    // Such an object is skipped and not counted.
    if (!morph) {
      AskForCurrentMorph();
      continue;
    }
    // Has to come before MakeSymmetric, which works from the mesh's partner tables.
    symmetry.EnsureSymmetryCalculated(mesh);
    // Begin and End bracket all access to the deltas. Both run even when the count test below
    // fails, so do not leave the loop body between them.
    morphs.BeginUsingMorph(morph);
    QTV_VertexMap3D& deltas = morph->GetDeltaMap();
    // A morph that does not cover every vertex of the mesh is left alone
    // rather than read past its end.
    if (deltas.GetCount() >= mesh->GetVertexCount())
      mesh->GetSymmetryContainer().MakeSymmetric(deltas.GetData(), direction, true);
    morphs.EndUsingMorph(morph);
    objects->OnShapeChanged(object, true, true, true);
    ++affected;
  }

  // Reached with zero when nothing was selected, or when no selected object had both a mesh and a
  // current morph.
  if (affected == 0) QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(kTextNoObjectsAffected));
}
