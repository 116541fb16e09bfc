/*
 * Builds a stack of ever finer levels on a mesh and bakes the top one into a new scene object.
 * StartSubdivision makes level 0, then asks BuildLevel for one step after another until the
 * polygon budget is met or a step refuses, and records the top index as a property of the mesh.
 * SubdivideIntoNewObject depends on that index and on the levels hanging on the mesh, so it needs
 * a finished StartSubdivision first. It copies the top level's geometry, takes groups, flags and
 * materials from the source mesh, and releases the levels or deletes the source with them.
 */
#include "subdivision/QTV_SubDManager.h"

#include <vector>

#include "base/QTV_Lists.h"
#include "base/QTV_Memory.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_UniqueNames.h"
#include "platform/QTV_OS.h"
#include "subdivision/QTV_SubDController.h"
#include "subdivision/QTV_SubDMesh.h"

namespace {

constexpr const char* kTargetProperty = "TargetMaxSubDPolygonCount";
constexpr const char* kTopLevelProperty = "ActualMaxSubD";

QTV_Managers* EngineManagers() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? engine->managers : nullptr;
}

// The new mesh's materials: copies of the source's, each channel bound to the
// same live map source through a binding of the new mesh.
void CopyMaterials(QTV_Mesh& source, QTV_Mesh& target) {
  // A null source material still gets a blank copy, so the copies keep the source's order and the
  // polygons' material numbers fit both meshes.
  const int32_t count = source.GetMaterialListCount();
  for (int32_t m = 0; m < count; ++m) {
    QTV_Material* given = source.GetMaterialAt(m);
    auto* copy = new QTV_Material();
    if (given) copy->CopyFrom(*given);
    target.AppendMaterial(copy);
    if (!given) continue;
    for (const QTV_SafePtr<QTV_MaterialChannel>& channel : given->GetChannels()) {
      const QTV_MaterialChannel* from = channel.Raw();
      if (!QTV_IsLive(from)) continue;
      QTV_MaterialChannel* to = copy->FindChannelByName(from->GetName().c_str());
      if (!to) continue;
      // Binding ids belong to one mesh's container. The id stays 0 unless the target yields a
      // binding for the same map source below.
      to->bindingID = 0;
      QTV_MaterialMapSource* mapSource = QTV_MaterialMapBinding::ResolveMapSource(from);
      if (!mapSource) continue;
      if (QTV_MaterialMapBinding* binding = target.GetMaterialContainer().FindMapBinding(mapSource, true))
        to->bindingID = static_cast<int32_t>(binding->GetID());
    }
  }
}

}  // namespace

void QTV_SubDManager::StartSubdivision(QTV_Mesh* mesh, bool smooth) {
  // The controller is exactly the base class, which SubdivideFrom recognises by typeid: it then
  // takes the threaded path that splits every side without asking ShouldSplitEdge.
  QTV_SubDController controller;
  controller.smoothVertices = smooth;
  StartSubdivision(mesh, controller);
}

void QTV_SubDManager::StartSubdivision(QTV_Mesh* mesh, QTV_SubDController& controller) {
  QTV_TRACE("QTV_SubDManager::StartSubdivision", 1);
  if (!mesh || GetLevel(mesh, 0)) return;
  // Level 0 is absent here, but higher levels or an old top index may remain; they are cleared
  // before new ones are stored under the same names.
  ReleaseLevels(mesh);
  // BuildBaseLevel would otherwise make up a single texture vertex at (0, 0) and map every corner
  // to it.
  if (mesh->GetTextureVertexCount() <= 0) {
    QTV_OS::PrintWarning("UV mapping is necessary for this feature to function.");
    return;
  }
  QTV_OS::StartBusy();
  QTV_OS::UpdateBusy();
  const int32_t target = mesh->GetCustomPropertyInt(kTargetProperty);
  QTV_List<QTV_SubDMesh*> levels;
  QTV_SubDMesh* level = BuildLevel(mesh, 0, controller);
  int32_t i = 0;
  for (;;) {
    levels.push_back(level);
    // The step from a level reads only its own arrays: the one below is done.
    if (i > 0) levels[static_cast<size_t>(i) - 1]->ReleaseVertexArrays();
    // With a target of 1000 and 100 quads in level 0, level 1 has 400. Level 2 would need 1600, so
    // its step refuses and level 1 stays the top with i = 1.
    if (level->GetPolygonCount() >= target) break;
    QTV_OS::UpdateBusy();
    QTV_SubDMesh* next = BuildLevel(mesh, i + 1, controller);
    if (!next) break;
    level = next;
    ++i;
  }
  // i counts only levels that were stored, so the property names an existing level even when the
  // last step refused.
  mesh->SetCustomPropertyInt(kTopLevelProperty, i);
  // The work arrays are shared by the steps of a run and outlive each of them, so they are freed
  // once no further step follows.
  QTV_SubDMesh::ReleaseStepBuffers();

  QTV_SubDMesh* top = levels[static_cast<size_t>(i)];
  top->RecalculateNormals();
  top->CalculateShadingNormals();
  const int32_t vertices = top->GetVertexCount();
  // Three floats per vertex of the top level. SetInterpolatedBasePositions hands the block to that
  // level, which frees it.
  auto* interpolated = static_cast<float*>(QTV_Malloc(static_cast<uint64_t>(vertices) * 3 * sizeof(float)));
  if (!interpolated) QTV_ThrowError("Cannot allocate %d interpolated positions", vertices);
  QTV_SubDMesh::InterpolateToLevel(mesh, i, mesh->GetDisplayedPositions().GetData(), interpolated);
  top->SetInterpolatedBasePositions(interpolated);
  // Each step keeps the old vertices at their indices and appends the new ones, so a lower level's
  // quads can index the top's longer arrays. This runs last because the array pointers are taken
  // as they are now; the top's arrays must not be reallocated while the lower levels borrow them.
  for (int32_t j = 0; j < i; ++j) levels[static_cast<size_t>(j)]->BorrowArraysOf(*top);

  QTV_PostEvent(eEventUpdateInterfaceNow);
  QTV_OS::StopBusy();
}

QTV_SubDMesh* QTV_SubDManager::BuildLevel(QTV_Mesh* mesh, int32_t k, QTV_SubDController& controller) {
  QTV_TRACE("QTV_SubDManager::BuildLevel", 1);
  if (QTV_Managers* managers = EngineManagers()) managers->StopAllBackgroundWork();
  auto* level = new QTV_SubDMesh();
  if (k == 0) {
    level->BuildBaseLevel(mesh);
    controller.OnBaseLevelBuilt(level);
    mesh->SetCustomPropertyPointer(QTV_SubDLevelPropertyName(0), level, 0);
    return level;
  }
  QTV_SubDMesh* previous = GetLevel(mesh, k - 1);
  if (previous && level->SubdivideFrom(previous, mesh->GetCustomPropertyInt(kTargetProperty), controller)) {
    mesh->SetCustomPropertyPointer(QTV_SubDLevelPropertyName(k), level, 0);
    return level;
  }
  // A refused level was never stored on the mesh, so it is still owned here.
  delete level;
  return nullptr;
}

void QTV_SubDManager::ReleaseLevels(QTV_Mesh* mesh) { QTV_ReleaseSubDLevels(mesh); }

QTV_SubDMesh* QTV_SubDManager::GetLevel(QTV_Mesh* mesh, int32_t k) { return QTV_GetSubDLevel(mesh, k); }

void QTV_SubDManager::SubdivideMesh(QTV_Object* object, bool replace) { SubdivideIntoNewObject(object, replace); }

QTV_Object* QTV_SubDManager::SubdivideIntoNewObject(QTV_Object* object, bool replace) {
  QTV_TRACE("QTV_SubDManager::SubdivideMesh", 1);
  QTV_Mesh* given = object ? object->GetMesh() : nullptr;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  const int32_t topIndex = given ? given->GetCustomPropertyInt(kTopLevelProperty) : 0;
  // GetLevel answers null for a null mesh, so a missing object or mesh also ends at the return
  // below, before anything is created.
  QTV_SubDMesh* top = GetLevel(given, topIndex);
  if (!top || top->GetPolygonCount() == 0 || !objects) return nullptr;
  QTV_Managers* managers = EngineManagers();
  if (managers) managers->StopViewDependentWork();

  QTV_Object* created = objects->CreateObject().Raw();
  auto* mesh = new QTV_Mesh(created);
  created->SetMesh(mesh);
  const int32_t vertices = top->GetVertexCount();
  const int32_t polygons = top->GetPolygonCount();
  mesh->SetCounts(vertices, top->GetTextureVertexCount(), polygons);
  std::vector<QTV_DisplayGroupState> displayGroups;
  QTV_LayerManagerInterface::Get().GetDisplayGroups(displayGroups);
  const int32_t groupColumns = static_cast<int32_t>(displayGroups.size());
  mesh->GetDisplayGroupFlags().Resize(groupColumns, polygons);
  mesh->GetBasePositions().CopyFrom(top->GetBasePositions());
  mesh->GetTextureVertices().CopyFrom(top->GetTextureVertices());

  QTV_DisplayGroupFlagContainer& sourceFlags = given->GetDisplayGroupFlags();
  QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
  const int32_t givenPolygons = given->GetPolygonCount();
  for (int32_t i = 0; i < polygons; ++i) {
    const int32_t n = top->GetPolygonCornerCount(i);
    // The source polygon this quad descends from. The source mesh may have fewer polygons by now,
    // so an index out of range gets group 0 and copies no display flags.
    const int32_t s = top->GetBasePolygon(i);
    const bool inRange = s >= 0 && s < givenPolygons;
    if (inRange)
      for (int32_t j = 0; j < groupColumns; ++j) flags.SetFlag(i, j, sourceFlags.GetFlag(s, j));
    mesh->SetPolygonCornerCount(i, n);
    mesh->SetPolygonMaterial(i, top->GetPolygonMaterial(i));
    mesh->SetPolygonGroup(i, inRange ? given->GetPolygonGroup(s) : 0);
    for (int32_t c = 0; c < n; ++c) {
      mesh->SetPolygonCornerVertex(i, c, top->GetPolygonCornerVertex(i, c));
      mesh->SetPolygonCornerTextureVertex(i, c, top->GetPolygonCornerTextureVertex(i, c));
    }
  }
  const int32_t groups = given->GetGroupCount();
  for (int32_t g = 0; g < groups; ++g) {
    // A null source group still gets an unnamed member, which keeps the group numbers given to the
    // polygons above in step with the list.
    auto* group = new QTV_Group2();
    if (QTV_Group2* from = given->GetGroup(g)) group->SetName("%s", from->GetName().c_str());
    mesh->GetGroupList().AddMember(group);
  }
  CopyMaterials(*given, *mesh);
  mesh->AfterRawBuild();
  ReleaseLevels(mesh);

  if (replace) {
    created->SetName(object->GetName().c_str());
    created->RenderDoubleSided = object->RenderDoubleSided;
    created->SymmetryEnabled = object->SymmetryEnabled;
    QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
    const QTV_MeshSymmetryContainer& givenSymmetry = given->GetSymmetryContainer();
    symmetry.symmetryAxis = givenSymmetry.symmetryAxis;
    symmetry.symmetryOffset = givenSymmetry.symmetryOffset;
    symmetry.symmetryPrecision = givenSymmetry.symmetryPrecision;
    // The source goes, and its mesh with its levels.
    if (managers) managers->ClearHighlightsExcept(nullptr);
    // The delete below works on the highlight, so the source is marked after the others were
    // cleared. From there on object, given and top must not be used.
    object->SetHighlighted(true);
    objects->DeleteHighlightedObjects();
  } else {
    created->SetName(QTV_UniqueNames::MakeUniqueNodeName(objects->GetObjectTree(), "subD").c_str());
    // The levels were baked: the next run starts from the mesh as it is
    // then. "ActualMaxSubD" keeps the level that was baked.
    ReleaseLevels(given);
    // Has to follow ReleaseLevels, which sets the property to 0. Another bake finds no level at
    // this index and returns null until StartSubdivision runs again.
    given->SetCustomPropertyInt(kTopLevelProperty, topIndex);
  }

  objects->SetCurrentObject(created);
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  io.RegisterImportedObject(created);
  io.ProcessAfterLoad();
  mesh->RefreshBoundMaps();
  QTV_MapManagerInterface::Get().OnMapBindingsChanged();
  objects->OnShapeChanged(true, true, true);
  QTV_PostEvent(eEventUpdateInterface);
  QTV_PostEvent(eEventAllViewportsChanged);
  QTV_PostEvent(eEventSubdivided);
  return created;
}

namespace {

// The registry's typed pointer and the returned base pointer name the same manager, or are both
// null when the allocation fails.
QTV_Manager* CreateSubDManager(QTV_Managers& registry) {
  QTV_SubDManager* manager = new QTV_SubDManager;  // the managed-object allocation: null when memory ran out
  registry.subDManager = manager;
  return manager;
}

}  // namespace

void QTV_RegisterSubDManager() { QTV_Managers::SetFactory(QTV_Managers::eSubD, &CreateSubDManager); }
