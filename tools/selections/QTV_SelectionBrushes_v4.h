// The selection brushes on the version-4 brush stroke: the Selection Brush
// paints selection weight into the meshes' hot selections, the Selection
// Eraser removes it and the Selection Touch-up reworks the weights under the
// brush by one of twelve rules (Soften, Harden, Grow, Shrink, Normalize,
// Random, Open Vertices, Open Texture Seams, Sharp, Concave, Convex,
// Artifacts).
//
// A stroke records one selection undo step at the press, before anything it
// clears; each iteration applies the affected list of a mesh to its weights;
// the release re-derives the other element kind of every touched mesh and
// recounts. The stroke mode (QTV_SelectableTool's selection mode) is set at
// each press: Shift adds, Alt subtracts, Shift wins, a plain press replaces.
// Interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "strokes/QTV_Brush_V4.h"

struct QTVEvent;

// The Touch-up's rules, in list order.
enum QTV_TouchupSelectionType : int32_t {
  eTouchupSoften = 0,
  eTouchupHarden,
  eTouchupGrow,
  eTouchupShrink,
  eTouchupNormalize,
  eTouchupRandom,
  eTouchupOpenVertices,
  eTouchupOpenTextureSeams,
  eTouchupSharp,
  eTouchupConcave,
  eTouchupConvex,
  eTouchupArtifacts,
  eTouchupTypeCount
};

// The mesh properties holding the Artifacts rule's base-shape normals for one stroke.
extern const char* const kArtifactsVertexNormalsProperty;   // "ARTIFACTS_OrigNormals"
extern const char* const kArtifactsPolygonNormalsProperty;  // "ARTIFACTS_OrigPolyNormals"

class QTV_SelectionBrush_v4 : public QTV_Brush_V4 {
 public:
  // Sets tool flag 0x400 (the culling choices).
  QTV_SelectionBrush_v4();

  // ---- Added virtual operations, in slot order ----
  virtual bool AcceptsPolygonSelection() { return true; }
  virtual void ChooseStrokeMode();
  virtual bool ClearsOnPlainStroke() { return false; }

  // ---- The stroke ----
  void BeforeFirstIteration() override;
  void DeformMesh(QTV_Mesh* mesh) override;
  void FinishMesh(QTV_Mesh* mesh) override;
  void FinishTouchedMeshes() override;
  // Applies the affected list of one iteration to the mesh's weights.
  virtual void ApplyToMesh(QTV_Mesh* mesh) {}

  // ---- Answers ----
  bool UsesSelectionMask() override { return false; }
  // The Direction row is shown and enabled, without its Depth option.
  bool HasDirectionParameter() override { return true; }
  bool UsesDirectionLocks() override { return true; }
  bool SupportsDepthDirection() override { return false; }

  // The number of meshes finished at the current release (shared by the three tools).
  static int32_t finishedMeshCount;

 protected:
  // Appends the reverse symmetry partners of the list's entries.
  void AppendMirrorEntries(QTV_Mesh* mesh);
};

class QTV_BasicSelectionBrush_v4 : public QTV_SelectionBrush_v4 {
 public:
  QTV_BasicSelectionBrush_v4();  // "Selection Brush", "Selection"

  bool ClearsOnPlainStroke() override { return true; }
  // The weight combination over the vertex entries, and in polygon selection
  // mode over the polygon entries.
  void ApplyToMesh(QTV_Mesh* mesh) override;
  // The new weight from the old one, the stroke weight x and the strength s:
  // k = (x s)², d = ((1 - x)(1 - k) + k) k; added (capped at 1) or, in
  // subtract mode, subtracted (floored at 0).
  float CombineWeight(float old, float x, float s) const;
};

class QTV_EraserSelectionBrush_v4 : public QTV_BasicSelectionBrush_v4 {
 public:
  QTV_EraserSelectionBrush_v4();  // "Selection Eraser", "SelectionEraser"
  // Always subtract, whatever keys are held.
  void ChooseStrokeMode() override;
};

class QTV_TouchupSelectionBrush_v4 : public QTV_BasicSelectionBrush_v4 {
 public:
  QTV_TouchupSelectionBrush_v4();  // "Selection Touch-up", "SelectionTouchup"

  bool AcceptsPolygonSelection() override { return false; }
  // True for the rules that select by a property of the surface (Random on).
  bool ClearsOnPlainStroke() override { return Type >= eTouchupRandom && Type < eTouchupTypeCount; }
  // The rule of Type; in subtract mode the Selection Brush's combination.
  void ApplyToMesh(QTV_Mesh* mesh) override;
  // The version-4 rows, "Low Cutoff" (enabled for Harden, Sharp and
  // Artifacts) and the Type list.
  void AddToolParameters() override;
  bool IsParameterDisabled(QTV_Parameter* row) override;
  // Removes the Artifacts normals from every object's mesh.
  void AfterMouseUp() override;

  // The Type list's requests (label, description, current, set, count).
  static bool OnTypeListEvent(QTVEvent& event);
  // The label and help of a type; "ERROR" and "" outside the list.
  static const char* GetTypeLabel(int32_t type);
  static const char* GetTypeHelp(int32_t type);

  float LowCutoff = 0.5f;
  int32_t Type = eTouchupSoften;

 private:
  // Blends the entries toward their targets (cur + (t - cur) s w).
  void BlendEntries(QTV_Mesh* mesh, float s);
  bool ComputeTargets(QTV_Mesh* mesh);
  bool PrepareArtifactNormals(QTV_Mesh* mesh, const float*& vertexNormals, const float*& polygonNormals);
  std::vector<float> targets_;  // one per vertex entry of the current call
};
