// The deformers: tools that move the selected vertices of every suitable
// object as a whole while the mouse drags, writing the change into the
// current morph target of each mesh.
//
// A drag is one press, one step per motion event and one release, all on the
// interface thread. The press checks the current morph union, records the
// undo steps, fixes a camera snapshot, the rigidness blend and a reference
// point. Every motion takes the previous step off the positions and
// recomputes the whole displacement since the press into the scratch map of
// each mesh's morph container (QTV_MeshMorphContainer::GetDeformationBuffer);
// the release adds the scratch map to the current morph's deltas, carried
// back into the mesh's untransformed space, and zeroes it.
//
// The kinds (bulge, move in plane, rotate, scale, geometric shaper, touch-up)
// differ in their motion step and in DeformVertex, the displacement of one
// vertex; the per-vertex formulas are also free functions below so that they
// can be used and checked without a scene.
#pragma once

#include <cstdint>
#include <vector>

#include "deformers/QTV_Deformer_Unwarper.h"
#include "framework/QTV_Tools.h"
#include "mesh/QTV_VertexSmoother.h"
#include "strokes/QTV_AffectedList.h"
#include "strokes/QTV_SelectableTool.h"

class QTV_Mesh;
class QTV_Object;
class QTV_Viewport;
struct TThreadCruncherChunk;

// ---------------------------------------------------------------------------
// Per-vertex formulas (p: the vertex position, w: its weight, out: its whole
// displacement for the drag so far)

// Bulge: out = normal x (w x amount).
void QTV_BulgeDisplacement(const float normal[3], float weight, float amount, float out[3]);
// Move in plane: out = w x offset.
void QTV_MoveDisplacement(const float offset[3], float weight, float out[3]);
// Rotate: the rotations by the fraction clamp(w, 0, 1) of each step table's
// angle, A first, then B, applied to p; out = Q - p.
void QTV_RotateDisplacement(const float tableA[100][16], const float tableB[100][16], const float p[3], float weight,
                            float out[3]);
// Scale about the reference point along the camera's axes: rotation carries
// scene to view, inverseRotation back; out = ((R^T F R (p - ref)) + ref - p) x w.
void QTV_ScaleDisplacement(const float rotation[16], const float inverseRotation[16], const float factors[3],
                           const float reference[3], const float p[3], float weight, float out[3]);
// Touch-up Flatten: moves p along the unit normal towards the plane through
// the reference point by the fraction amount x w of its distance.
void QTV_FlattenDisplacement(const float reference[3], const float normal[3], const float p[3], float amount,
                             float weight, float out[3]);
// Touch-up Unmorph: out = c x delta with c = -amount x w, never below -1 (NaN
// gives -1). With a transform, carry the result into scene space afterwards.
void QTV_UnmorphDisplacement(const float delta[3], float amount, float weight, float out[3]);

// The rigidness blend of Part of a drag: the shares of the peak, linear and
// flat profiles for a rigidness 0..1.
struct QTV_RigidnessBlend {
  float peak = 0.0f;
  float linear = 0.0f;
  float flat = 0.0f;
  float maximum = 1.0f;  // the largest selection weight over the drag's meshes
};
QTV_RigidnessBlend QTV_MakeRigidnessBlend(float rigidness, float maximumSelection);
// The factor of a vertex selected with weight s.
float QTV_RigidnessFactor(const QTV_RigidnessBlend& blend, float s);

// The number of decimals of a hint value that follows the size of one screen
// pixel in the scene: max(0, 1 - trunc(log10 length)), kept within 0..6 (a
// zero, negative or not-a-number length gives 6).
float QTV_HintDigitsForPixel(float pixelLength);

// Thread-cruncher jobs over two 3-float-per-vertex maps seen as flat float
// arrays: a[i] -= b[i], or a[i] -= w x b[i].
struct QTV_VertexMapSubtractJob {
  float* target;
  const float* source;
  float weight;
};
int VertexMapSubtract_ThreadFunc(TThreadCruncherChunk* chunk);
int VertexMapSubtractWithWeight_ThreadFunc(TThreadCruncherChunk* chunk);
// Takes weight x source off the count floats of target on all processors.
void QTV_SubtractVertexMap(float* target, const float* source, int32_t count, float weight);

// ---------------------------------------------------------------------------

class QTV_Deformer : public virtual QTV_Tool,
                     public virtual QTV_SelectableTool,
                     public virtual QTV_Deformer_Unwarper_Base {
 public:
  // Symmetry and lock switches in the tool flags; icon "Deformer"; unwarp mode 1.
  QTV_Deformer();
  ~QTV_Deformer() override = default;

  const QTV_BrushSettingsFamily& GetSettingsFamily() override { return QTV_ChiselFamilySettings(); }

  // ---- The deformer's own table ----
  virtual bool IsSnapToClosestVertexOn();
  virtual bool UsesMeshTransform() { return true; }
  virtual bool IsScaleKind() { return false; }
  virtual bool UsesDepthOption() { return false; }
  virtual bool ShowsDepthRows() { return UsesDepthOption(); }
  virtual bool ReferencesPressPoint() { return false; }
  // Rounds the count values in place to the decimals that blend picks
  // between coarse (0) and fine (1) and shows them, times 100, after the
  // label: 'label = {v1, v2}'. Nothing for a count outside 1..3.
  virtual void ShowDeformHint(QTV_Mesh* mesh, const char* label, float blend, float* values, int32_t count,
                              float fineDigits, float coarseDigits);
  // The kind's whole displacement of one vertex for the drag so far; the base writes nothing.
  virtual void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3], float weight,
                            const float reference[3], const float direction[3], float out[3]) {}
  // The affected-point list of the mesh's rigidness-weighted selected vertices.
  virtual bool PrepareRigidness(QTV_Mesh* mesh, bool includePartners);
  virtual void OnAffectedListBuilt(QTV_Mesh* mesh) {}
  // PrepareRigidness, the per-vertex loop into the scratch map, ApplyScratchMap.
  virtual void DeformSelectedVertices(QTV_Mesh* mesh, QTV_Viewport* viewport, const float drag[3],
                                      const float reference[3], const float direction[3], bool includePartners,
                                      bool zeroOnPlane);
  virtual void DeformAllVertices(QTV_Mesh* mesh, QTV_Viewport* viewport, const float drag[3],
                                 const float reference[3], const float direction[3]);
  virtual float GetRigidness();
  virtual float* RigidnessValue();
  virtual void SetRigidness(float value);
  virtual void BeforeDeformVertices(float reference[3], QTV_Viewport* viewport, const float drag[3]) {}
  virtual bool IsPostSmoothOn() { return false; }
  virtual float GetPostSmoothAmount() { return 0.0f; }
  // The tool's text with a header naming the morph and the objects of the
  // drag; the mesh is not used.
  virtual void PrintToolHint(QTV_Mesh* mesh, const char* format, QTV_PRINTF_PARAMS);

  // ---- Tool interface ----
  bool AllowsSnapToClosestVertex() override { return true; }
  bool HasDirectionParameter() override { return true; }
  bool UsesDirectionLocks() override { return true; }
  bool AllowsFineControl() override { return true; }
  bool HasSizeParameter() override { return false; }
  bool HasHardnessParameter() override { return false; }
  bool HasAngleParameter() override { return false; }
  void PrintToolHint(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) override;
  // "Strength", then "Rigidness".
  void AddToolParameters() override;
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void AfterMouseUp() override;

  // ---- Drag helpers ----
  void DeformAffectedVertices(QTV_Mesh* mesh, QTV_Viewport* viewport, const float drag[3], const float reference[3],
                              const float direction[3], bool includePartners, bool zeroOnPlane);
  // Positions of the selected driving-side vertices += strength x map, the
  // mirrored side takes the mirror; the post unwarp (changes recorded in the
  // map); then the mesh's deformation bookkeeping.
  void ApplyScratchMap(QTV_Mesh* mesh);
  void ApplyScratchMapToPositions(QTV_Mesh* mesh);
  // Not completely locked, with selected vertices, with a current morph that is not read-only.
  std::vector<QTV_Object*> CollectDeformableObjects();
  void StoreInitNormals(QTV_Object* object);
  // TempInitNormals := the mesh's "DEFORMER_InitNormals", created first when missing.
  void FetchInitNormals(QTV_Object* object);
  void SelectUnionMorphsAsCurrent();
  static void GetLiveMorphIDs(QTV_List<uint32_t>& ids);
  void AddDepthParameters();
  static bool DepthModeCallback(QTVEvent& event);
  void SetupRigidness();
  void ComputeCentroidReference(QTV_Viewport* viewport, float out[3]);
  void ComputeDepthReference(QTV_Viewport* viewport, float x, float y, float out[3]);
  // Commits the mesh's scratch map into its current morph and zeroes it.
  void CommitScratchMap(QTV_Mesh* mesh);
  // The camera's view direction and axes in the scene (the inverse rotation
  // applied to the view axes).
  void ViewAxis(int32_t axis, float out[3]) const;
  // The length in the scene of one pixel step across the view at the press.
  float PixelLength() const;
  bool IsDragActive() const { return dragActive; }

  // ---- Fields, in declaration order ----
  float* TempInitNormals = nullptr;
  bool keepsInitNormals = false;
  float selectionBox[6] = {};
  float viewMatrix[16];
  float projectionMatrix[16];
  float projectionViewMatrix[16];
  float averageNormal[3] = {};
  float inverseViewMatrix[16];
  float inverseProjectionMatrix[16];
  float inverseProjectionViewMatrix[16];
  float viewSelectionBox[6] = {};
  float referencePoint[3] = {};
  float Depth = 0.5f;
  int32_t depthMode = 0;  // 0 Center, 1 Surface, 2 Closest, 3 Farthest, 4 Variable
  QTV_RigidnessBlend rigidness;
  bool dragActive = false;
  // The camera rotation (scene to view) and its inverse at the press.
  float cameraRotation[16];
  float inverseCameraRotation[16];
  int32_t viewportWidth = 1;
  float farClip = 0.0f;

 protected:
  // The press point's normalized device depth limits of the selection.
  float closestDepth_ = 0.0f;
  float farthestDepth_ = 0.0f;
  // PrepareRigidness: a byte per vertex of the mesh, set once it is listed
  // (1), and to 2 once its displacement reached the positions. Kept between
  // steps; a step clears the bytes the last one set (its entries').
  std::vector<uint8_t> listed_;
  // PrepareRigidness: the entries of one step, handed to the list at once
  // (kept until the next step, which clears their bytes).
  std::vector<QTV_AffectedList::AffectedPoint> gathered_;

 private:
  void SnapshotCamera(QTV_Viewport* viewport);
  bool Release(QTV_Viewport* viewport, int32_t button, float x, float y);
  // The normalized device point of the surface (or, snapping, the nearest
  // visible corner) under (x, y); false on a miss.
  bool PickSurfaceDepth(QTV_Viewport* viewport, float x, float y, float device[3]);
  // The press point moves to the nearest visible corner of the picked
  // polygon; false when the pick hits without naming a mesh.
  bool SnapPressPoint(QTV_Viewport* viewport, float x, float y);
  // Each octree node above the polygons around the selection loses its display list once.
  void DropDisplayListsAroundSelection(QTV_Mesh* mesh);
  void RemoveInitNormalsEverywhere();
  // The common part of the two reference computations; answers the centroid
  // and its normalized device depth.
  void GatherSelection(float centroid[3], float& centreDepth);
  bool RefusePress();
};

class QTV_Bulge : public QTV_Deformer {
 public:
  QTV_Bulge();  // "Bulge - Dent Hammer", "Bulge"; keeps initial normals
  bool AllowsSnapToClosestVertex() override { return false; }
  bool HasDirectionParameter() override { return false; }
  bool UsesDirectionLocks() override { return false; }
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  // out = N x (w x a) with N the press-time normal; nothing without initial normals.
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3], float weight,
                    const float reference[3], const float direction[3], float out[3]) override;
};

class QTV_MoveInPlane : public QTV_Deformer {
 public:
  QTV_MoveInPlane();  // "Move Hammer", "MoveInPlane"
  bool AllowsSnapToClosestVertex() override { return false; }
  bool DepthFollowsHorizontalDrag() override { return false; }
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3], float weight,
                    const float reference[3], const float direction[3], float out[3]) override;
};

class QTV_Rotate : public QTV_Deformer {
 public:
  QTV_Rotate();  // "Rotate Hammer", "Rotate"; all three direction switches on
  bool UsesDepthOption() override { return !IsDepthOn(); }
  bool ReferencesPressPoint() override { return true; }
  const char* DepthLabel() override;  // text 148 "Tilt"
  const char* DepthHelp() override;   // text 149
  void AddToolParameters() override;
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3], float weight,
                    const float reference[3], const float direction[3], float out[3]) override;

  float rotationCentre[3] = {};
  // The program-wide step tables the motion fills and the per-vertex work reads.
  static float tableA[100][16];
  static float tableB[100][16];
};

class QTV_Scale : public QTV_Deformer {
 public:
  QTV_Scale();  // "Scale Hammer", "Scale3D"; all three direction switches on
  bool IsScaleKind() override { return true; }
  bool UsesDepthOption() override { return true; }
  bool ReferencesPressPoint() override { return true; }
  bool DepthExcludesPlanarDirections() override { return false; }
  // The mouse is never held to an axis.
  void ConstrainMouseToDirections(float& x, float& y) override {}
  void AddToolParameters() override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3], float weight,
                    const float reference[3], const float direction[3], float out[3]) override;
};

class QTV_GeometricShaper : public QTV_Deformer {
 public:
  enum Shape : int32_t { kSphere = 0, kBox, kCylinder, kPlane, kParaboloid };

  QTV_GeometricShaper();  // "Geometric Hammer", "GeometricShaper"
  bool UsesDepthOption() override;
  bool ReferencesPressPoint() override { return true; }
  bool UsesDirectionLocks() override { return shape == kCylinder || shape == kPlane || shape == kParaboloid; }
  bool DepthExcludesPlanarDirections() override { return false; }
  bool ConstrainsPointerToDirections() override { return false; }
  // The shaper's own three direction switches.
  bool* HorizontalFlag() override { return &shaperHorizontal; }
  bool* VerticalFlag() override { return &shaperVertical; }
  bool* DepthFlag() override { return &shaperDepth; }
  bool IsHorizontalOn() override { return shaperHorizontal; }
  bool IsVerticalOn() override { return shaperVertical; }
  bool IsDepthOn() override { return shaperDepth; }
  void SetHorizontalOn(bool on) override { shaperHorizontal = on; }
  void SetVerticalOn(bool on) override { shaperVertical = on; }
  void SetDepthOn(bool on) override { shaperDepth = on; }
  void OnParameterChanged(QTV_Parameter* row) override;
  void AddToolParameters() override;
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  // The current shape's variant; nothing for a shape outside 0..4.
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3], float weight,
                    const float reference[3], const float direction[3], float out[3]) override;
  // The target T' in view space of a view-space point for the current shape
  // (C the reference point in view space); false: the vertex stays.
  bool ShapeTarget(const float p[3], const float centre[3], float target[3]) const;
  void FitRadialShape();
  // The press fit of the current shape to the view selection box.
  void FitShape();
  static bool ShapeTypeCallback(QTVEvent& event);
  // While a drag is on: the guide of the current shape.
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  void DrawSphereGuide(QTV_Viewport* viewport);
  void DrawBoxGuide(QTV_Viewport* viewport);
  void DrawCylinderGuide(QTV_Viewport* viewport);
  void DrawPlaneGuide(QTV_Viewport* viewport);

  float shaperAmount = 0.0f;
  bool shaperHorizontal = true;
  bool shaperVertical = false;
  bool shaperDepth = false;
  float planes[6][4] = {};   // normal, offset
  float shapeParameters[4] = {};
  int32_t shapeAxis = 0;
  int32_t shape = kSphere;

 private:
  // x and y of the snapshot's projection of a view-space point.
  void ProjectToViewport(const float p[3], float out[2]) const;
  // The line through the projected reference point along the switch that is
  // on (vertical or horizontal), then the crosshair at the press.
  void DrawAxisLine(QTV_Viewport* viewport);
};

class QTV_TouchupDeformer : public QTV_Deformer, public QTV_PostVertexSmoother {
 public:
  enum Type : int32_t { kSmooth = 0, kFlatten, kUnmorph };

  QTV_TouchupDeformer();  // "Touch-up Hammer", "Touchup_Deformer"
  float GetStrength() override { return Strength; }
  float* StrengthValue() override { return &Strength; }
  void SetStrength(float value) override { Strength = value; }
  bool AllowsSnapToClosestVertex() override { return false; }
  bool UsesDirectionLocks() override { return false; }
  bool SupportsDepthDirection() override { return false; }
  bool UsesDepthOption() override { return touchupType == kFlatten; }
  void OnParameterChanged(QTV_Parameter* row) override;
  void AddToolParameters() override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3], float weight,
                    const float reference[3], const float direction[3], float out[3]) override;
  virtual void DeformVertex_Unmorph(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3],
                                    float weight, const float reference[3], const float direction[3], float out[3]);
  virtual void DeformVertex_Flatten(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3],
                                    float weight, const float reference[3], const float direction[3], float out[3]);
  virtual void DeformVertex_Smooth(QTV_Mesh*, QTV_Viewport*, int32_t, const float*, float, const float*,
                                   const float*, float*) {}
  static bool TouchupTypeCallback(QTVEvent& event);
  // The Smooth type's step for one mesh: hint, rigidness list, smoothing passes, apply.
  void SmoothStep(QTV_Mesh* mesh, float amount);

  bool UsesPostUnwarp() override { return touchupType != kUnmorph; }
  // The Smooth type's passes into the map: floor(amount) + 1 passes, the last
  // at the fraction; each pass reads one buffer of positions and writes the other.
  void SmoothSelection(QTV_Mesh* mesh, float* map, float amount);

  float Strength = 1.0f;
  int32_t touchupType = kSmooth;
};

// The unwarp hammer: a vertical drag unwarps the selection, the further the
// stronger. Absolute (the default): each vertex gets its unwarp displacement;
// Relative: the displacement stays zero and the post unwarp does the work.
class QTV_Deformer_Unwarper : public QTV_Deformer {
 public:
  QTV_Deformer_Unwarper();  // "Unwarp Hammer", "UnwarpHammer", Absolute
  bool AllowsSnapToClosestVertex() override { return false; }
  bool UsesDirectionLocks() override { return false; }
  void OnAffectedListBuilt(QTV_Mesh* mesh) override { PrepareVertexScales(mesh); }
  void AddToolParameters() override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3], float weight,
                    const float reference[3], const float direction[3], float out[3]) override;
  // Relative: the first drag offset; otherwise 0.
  float GetPostUnwarpAmount() override { return unwarpMode == 1 ? dragOffsetX : 0.0f; }
  bool HasPostUnwarpRow() override { return false; }
  bool UsesPostUnwarp() override { return unwarpMode == 1; }
};
