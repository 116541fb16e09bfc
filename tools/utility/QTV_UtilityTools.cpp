// Subdivide Object, Varnock and the Tileable Texture Maker.
#include "utility/QTV_UtilityTools.h"

#include <cmath>
#include <cstring>

#include "engine/QTV_Engine.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_SubDManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "framework/QTV_Parameter.h"
#include "base/QTV_Random.h"
#include "framework/QTV_ToolCatalogue.h"
#include "framework/QTV_ToolManager.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"
#include "objects/QTV_UniqueNames.h"

namespace {
constexpr float kEpsilon = 1.1920929e-7f;
constexpr const char* kSubdivisionUnavailableText =
    "Subdividing objects is not available in this version of the program. No object was changed.";

// The tool of class T that owns the pressed row, or null.
template <class T>
T* OwnerOfPressedRow(const QTVEvent& event) {
  // dynamic_cast turns both a null pointer and an object of another kind into null, and the second
  // cast does the same for a row owned by a different tool. The button handlers rely on this to
  // reject events that are not theirs.
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  return row ? dynamic_cast<T*>(row->owner) : nullptr;
}

void StopViewDependentWork() {
  // Does nothing when the engine or its managers do not exist, so callers need no check of their
  // own.
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->managers) engine->managers->StopViewDependentWork();
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float AspectOf(const QTV_MaterialMapSource* source) {
  // An image without height counts as square, which avoids a division by zero and leaves the
  // tile's proportions alone. The casts keep the division from truncating: 300 by 200 gives 1.5,
  // not 1.
  const int32_t height = source->GetHeight();
  return height == 0 ? 1.0f : static_cast<float>(source->GetWidth()) / static_cast<float>(height);
}

// One tile of the grid: a unit quad centred on (column, row), material "Material".
void BuildTile(QTV_Mesh* mesh, int32_t row, int32_t column) {
  mesh->BuildUnitQuad(static_cast<float>(column), static_cast<float>(row), false);
}

// A map 1 wide and 1/aspect high keeps the image's proportions; the grid stays closed.
void ApplyAspect(QTV_Mesh* mesh, float aspect) {
  // Written as a negated comparison so that a NaN is turned away along with zero, which an image
  // of zero width would give.
  if (!(aspect > kEpsilon)) return;
  QTV_MeshBounds& bounds = mesh->GetBounds();
  const int32_t vertices = mesh->GetVertexCount();
  for (int32_t v = 0; v < vertices; ++v) {
    // A reference, so the division changes the mesh's base positions in place. For a 200 by 100
    // image the aspect is 2: the middle tile then spans -0.25 to 0.25 and the tile of row 1 spans
    // 0.25 to 0.75, so their edges still meet.
    float& y = mesh->GetBasePositions()[v][1];
    y /= aspect;
    // The first vertex replaces the old Y limits and later ones only widen them; otherwise the
    // taller bounds from before the division would survive. X is not scaled, so its limits stay
    // valid.
    if (v == 0 || y < bounds.minimum[1]) bounds.minimum[1] = y;
    if (v == 0 || y > bounds.maximum[1]) bounds.maximum[1] = y;
  }
}

// Facing the camera at the centre pixel, scaled by the near clipping distance,
// no further than 8 scene radii from the scene's centre.
void PlaceTile(QTV_Mesh* mesh, const QTV_ViewportFrame& frame, const QTV_ObjectManager& objects) {
  // Gives each tile of a grid the same transform for the same frame. The tiles stay side by side
  // because their offsets are in the base vertices, not in the translation.
  const int32_t px = frame.width / 2, py = frame.height / 2;
  // Maps the centre pixel to the range -1 to 1. The halving is in whole pixels, so a width of 800
  // gives exactly 0 while 801 gives 800/801 - 1, about -0.001. An empty viewport falls back to 0.
  const float x = frame.width > 0
                      ? Clamp(2.0f * static_cast<float>(px) / static_cast<float>(frame.width) - 1.0f, -1.0f, 1.0f)
                      : 0.0f;
  const float y = frame.height > 0
                      ? Clamp(1.0f - 2.0f * static_cast<float>(py) / static_cast<float>(frame.height), -1.0f, 1.0f)
                      : 0.0f;
  QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
  for (int k = 0; k < 3; ++k) {
    // The scale is the same on all three axes, so proportions hold: with a near distance of 0.1, a
    // quad 1 wide becomes 0.1 wide and three columns take 0.3.
    transform.scale[k] = frame.nearClip;
    // Multiplies the row vector (x, y, 0, 1) by the toScene matrix. Its third row, elements 8 to
    // 11, drops out because the depth is 0.
    const float position = x * frame.toScene[k] + y * frame.toScene[4 + k] + frame.toScene[12 + k];
    const float reach = 8.0f * objects.sceneRadius;
    // The limit applies to each axis separately. With a centre coordinate of 1 and a scene radius
    // of 2, the translation is held between -15 and 17.
    transform.translation[k] = Clamp(position, objects.sceneCentre[k] - reach, objects.sceneCentre[k] + reach);
  }
  std::memcpy(transform.rotation, frame.rotation, sizeof(transform.rotation));
  // Comes last, once scale, translation and rotation are all set, so the matrices are built from
  // the complete placement.
  transform.UpdateMatrices();
}
}  // namespace

// ---------------------------------------------------------------------------
// Subdivide Object

QTV_SubdivideObject::QTV_SubdivideObject() {
  QTV_InitCatalogueToolFixed(this, QTV_UITextTable::GetText(1857),
                             "Subdivide Object\n"
                             "- Some low resolution objects may be difficult to work with some.\n"
                             "- Use this tool to subdivide the object into smaller polygons, so features like "
                             "'Per-Vertex' hidden surface removal may work more intuitively.",
                             "Subdivide");
  flags &= ~(0x001u | 0x010u | 0x200u);
}

// The rows are given the addresses of the tool's members, so OnSubdivideButton reads the settings
// straight from the tool.
void QTV_SubdivideObject::AddToolParameters() {
  AddFloatParameter("Maximum Polygons", "Maximum Polygons", &MaximumPolygons, 1.0f, 10000000.0f);
  AddCheckBoxParameter("Smooth Vertices", "Smooth Vertices", &SmoothVertices);
  AddCheckBoxParameter("Replace Original Object(s)",
                       "Replace Original Object(s)\n"
                       "- Destroys the original object and replaces it with the subdivided version.",
                       &ReplaceObjects);
  AddCheckBoxParameter("Offset subD in viewport",
                       "Offset subD in viewport\n"
                       "- Places the newly created object beside the original in the viewport ( in X direction )\n"
                       "- Avoids confusion caused by overlapping objects.\n"
                       "- Contains a random displacement in case you subdivide multiple times in a row\n"
                       "- The resulting object is \"transformed\" so it's original base vertices are unaffected.",
                       &OffsetInViewport);
  AddSeparator();
  AddButtonParameter("Subdivide", "Subdivide", &QTV_SubdivideObject::OnSubdivideButton, 0);
}

bool QTV_SubdivideObject::OnSubdivideButton(QTVEvent& event) {
  QTV_TRACE("QTV_SubdivideObject::OnSubdivideButton", 1);
  QTV_SubdivideObject* tool = OwnerOfPressedRow<QTV_SubdivideObject>(event);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!tool || !objects) return false;
  QTV_SubDManagerInterface& subD = QTV_SubDManagerInterface::Get();
  if (!subD.IsSubdivisionAvailable()) {
    // Nothing is asked, cleared or moved: without subdivision no new object would stand beside the source.
    QTV_OS::ShowError("%s", kSubdivisionUnavailableText);
    return false;
  }
  // An empty selection is refused before the question, so nobody confirms an action that has
  // nothing to work on.
  if (objects->GetObjectQueue(OBJECT_QUEUE_WITH_SELECTION).empty()) {
    QTV_OS::PrintWarningNoRepeat(QTV_UITextTable::GetText(1540));
    return false;
  }
  if (!QTV_OS::Confirm("This action cannot be undone. Also, problems may arise if the polygon count is too high, "
                       "as you may run out of RAM.\n\n( Hint... save the project first, just in case )\n\n"
                       "Are you sure that you want to proceed?"))
    return false;
  QTV_UndoManagerInterface& undo = QTV_UndoManagerInterface::Get();
  // The history is emptied only once the user has agreed; each refusal above returns with both
  // lists intact.
  undo.ClearUndoList();
  undo.ClearRedoList();

  bool made = false;
  for (auto queue = objects->GetObjectQueue(OBJECT_QUEUE_WITH_SELECTION); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    // The limit is handed over as a property of the mesh, so it is set before the subdivision
    // starts. The row holds a float and the cast drops the fraction: 2500.9 becomes 2500.
    mesh->SetCustomPropertyInt("TargetMaxSubDPolygonCount", static_cast<int32_t>(tool->MaximumPolygons));
    subD.StartSubdivision(mesh, tool->SmoothVertices);
    const bool replace = tool->ReplaceObjects;
    QTV_Object* created = subD.SubdivideIntoNewObject(object, replace);
    if (!created) continue;  // no levels (the manager said why): nothing was made or moved
    made = true;
    if (replace) continue;  // the new object stands in the source's place
    // Side by side: the new object a width apart plus up to half a width
    // more, to either side; the user's source stays where it is.
    QTV_Mesh* result = created->GetMesh();
    if (!result) continue;
    // The width comes from the new object's own bounds. Flipping its sign turns the whole offset,
    // random part included, to the other side.
    float d = result->GetBounds().maximum[0] - result->GetBounds().minimum[0];
    if (QTV_RandomInt(2) != 0) d = -d;
    if (tool->OffsetInViewport) {
      const float r = static_cast<float>(QTV_RandomInt(1000));
      QTV_TransformMeshContainer& transform = result->GetTransformContainer();
      // With a width of 2 and r = 500 the shift is 2 + 500 * 1 / 1000 = 2.5; with the sign flipped
      // it is -2.5. Only the transform moves, so the base vertices keep their positions.
      transform.translation[0] = transform.translation[0] + d + r * (d * 0.5f) / 1000.0f;
      transform.UpdateMatrices();
    }
  }
  // True as soon as one object was created, even if others in the selection gave nothing.
  return made;
}

// ---------------------------------------------------------------------------
// Varnock

QTV_Varnock::QTV_Varnock() {
  QTV_InitCatalogueToolFixed(this, QTV_UITextTable::GetText(1861),
                             "Varnock\n"
                             "- Launches the Varnock program.\n"
                             "- Converts textures between various commercial 3D characters.\n"
                             "- Each character conversion requires a downloadable package to support the specific "
                             "transformation.",
                             "Varnock");
}

// Works as a launcher rather than a tool that stays selected: it hands the selection back to the
// previous tool and then posts the event that opens the wizard. Without a previous tool, or when
// that is this tool itself, the selection is left alone.
void QTV_Varnock::OnActivate() {
  QTV_Tool::OnActivate();
  QTV_ToolManager* manager = QTV_ToolManager::GetActive();
  if (manager && manager->PreviousTool && manager->PreviousTool != this)
    manager->SetCurrentTool(manager->PreviousTool->toolList, manager->PreviousTool);
  QTV_PostEvent(eEventOpenConversionWizard);
}

// ---------------------------------------------------------------------------
// Tileable Texture Maker

QTV_TileableTextureMaker::QTV_TileableTextureMaker() {
  QTV_InitCatalogueToolFixed(this, QTV_UITextTable::GetText(1859),
                             "Tileable Texture Maker\n"
                             "- Create 9 rectangular squares to form a 3x3 grid.\n"
                             "- Each square shares the same texture\n"
                             "- By painting in the middle square and over the edges, the resulting texture will be "
                             "'tileable'\n"
                             "- i.e. It creates a repeatable pattern.",
                             "TileableTexture");
}

void QTV_TileableTextureMaker::AddToolParameters() {
  AddButtonParameter("Create Tileable Objects", "Create Tileable Objects", &QTV_TileableTextureMaker::OnCreateButton,
                     0);
}

// Builds nine quads around the origin that share one map, so paint laid over an edge of the middle
// tile also appears at the opposite edge. Everything that can refuse the action is checked before
// the first object is created.
bool QTV_TileableTextureMaker::OnCreateButton(QTVEvent& event) {
  QTV_TRACE("QTV_TileableTextureMaker::OnCreateButton", 1);
  if (!OwnerOfPressedRow<QTV_TileableTextureMaker>(event)) return false;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return false;
  QTV_MapManagerInterface& maps = QTV_MapManagerInterface::Get();
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  QTV_MaterialMapSource* source = nullptr;
  QTV_RootClassQueue<QTV_MaterialMapSource*> highlighted;
  QTV_TreeGroup::CollectMapSources(maps.GetMapTree(), highlighted, true);
  // Only the first highlighted source is used; further ones are ignored.
  if (!highlighted.empty()) source = highlighted;
  if (!source) {
    QTV_OS::PrintWarningNoRepeat(QTV_UITextTable::GetText(1541));
    return false;
  }
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  QTV_Viewport* viewport = viewports.GetCurrentViewport();
  StopViewDependentWork();

  int32_t counter = 0;
  // Rows and columns run from -1 to 1, which puts the middle tile at (0, 0).
  for (int32_t row = -1; row <= 1; ++row) {
    for (int32_t column = -1; column <= 1; ++column) {
      QTV_Object* object = objects->CreateObject();
      // The counter runs row by row from 0 to 8, so the middle tile asks for the name
      // ".tileable-4". MakeUniqueNodeName settles clashes, for instance with the tiles of an
      // earlier press.
      QTV_String name = QTV_String::Format(".tileable-%d", counter++);
      object->SetName(QTV_UniqueNames::MakeUniqueNodeName(objects->GetObjectTree(), name.c_str()).c_str());
      auto* mesh = new QTV_Mesh(object);
      if (!mesh) QTV_ThrowError("Not enough memory for the tileable objects");
      object->SetMesh(mesh);
      BuildTile(mesh, row, column);
      object->RenderDoubleSided = true;
      object->SymmetryEnabled = false;
      if (!io.RegisterImportedObject(object)) object->UpdateShape(true);
      // Every tile binds the same source, not a copy; the repeating pattern depends on this.
      if (QTV_Material* material = mesh->GetMaterialAt(0))
        maps.AssignMapToMaterialChannel(mesh, source, material, "Color");
      ApplyAspect(mesh, AspectOf(source));
      QTV_ViewportFrame frame;
      // Without a frame for the viewport the tile keeps the transform it was created with.
      if (viewports.GetViewportFrame(viewport, frame)) PlaceTile(mesh, frame, *objects);
      mesh->RefreshBoundMaps();
      objects->OnShapeChanged(true, true, true);
    }
  }
  // Called once after the loop, when all nine tiles have their map, rather than for each tile.
  maps.OnMapBindingsChanged();
  io.ProcessAfterLoad();
  QTV_PostEvent(eEventUpdateInterface);
  return true;
}
