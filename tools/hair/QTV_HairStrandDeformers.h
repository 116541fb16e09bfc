// The strand deformers: eight drag tools that reshape hair strands strand
// by strand. QTV_HairStrandDeformer<Base> wraps one deformer: a left press
// first picks the clicked strand and weights it along its root distances
// around the chosen origin (Alt or Shift add strands), and the drag then
// moves only vertices that carry a root distance. Each tool keeps its own
// Strength, Size, Hardness and Post Unwarp. Curl, Widen-Narrow and Move
// bring their own per-vertex displacement, built on the strand frame below.
// Interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/QTV_Lists.h"
#include "catalogue/QTV_DeformerTools.h"
#include "deformers/QTV_Deformer_Wave.h"
#include "hair/QTV_HairPickerBase.h"
#include "strokes/QTV_AffectedList.h"

class QTV_Mesh;
struct QTVEvent;

// ---- The strand frame of a vertex ----
// The row of a strand vertex: the vertices joined to it through edges whose
// root distance lies within a tenth of the vertex's largest neighbour step
// of its own. `centre` := the row's mean position; `direction` := the unit
// vector from the centre toward the mean of the neighbours above the row
// (higher root distance), else from the mean below toward the centre, else
// (1, 0, 0). Uses the mesh's neighbour rows and edge lookup; `distances`
// holds one root distance per vertex. The walk keeps its own stack and
// visited stamps (a generation counter, no per-call clearing and no lock) in
// `scratch`, reused between calls, so a row of any length is walked.
struct QTV_StrandFrameScratch {
  std::vector<int32_t> stack;
  std::vector<uint32_t> stamps;  // one per vertex: the pass that reached it
  uint32_t pass = 0;
  std::vector<int32_t> row, above, below;  // the last walk's vertices
};
void QTV_GetStrandFrame(QTV_Mesh& mesh, int32_t vertex, const float* distances, float centre[3], float direction[3],
                        QTV_StrandFrameScratch& scratch);

// The strand frames of one drag's affected vertices. The rows do not move
// with the drag: each listed vertex's row (the frame walk's row vertices and
// its neighbours above and below, in walk order) is found once, vertices
// whose walks find the same vertices sharing one row. Each step then works
// out every row's centre and direction once, at the step's first Frame call
// (on the thread cruncher when there are many rows), from the positions of
// that step. The rows are kept while the mesh, its counts, the distances and
// the listed vertices stay those they were found for, and dropped at Forget
// (a new drag).
class QTV_StrandFrameCache {
 public:
  // A new step of the mesh's drag (new positions); the rows are checked
  // against the affected list at the step's first Frame call.
  void BeginStep(QTV_Mesh& mesh, const float* distances);
  // The frame of a vertex of the affected list of the step's mesh, as
  // QTV_GetStrandFrame finds it; false (nothing written) for a vertex not
  // listed, another mesh or distances than the step's, or no step. `serial`,
  // when given, gets the number of this working-out of the row's frame:
  // vertices given the same number got the same frame (numbers never repeat
  // over the cache's life; never 0).
  bool Frame(const QTV_Mesh* mesh, const float* distances, int32_t vertex, float centre[3], float direction[3],
             QTV_StrandFrameScratch& scratch, uint64_t* serial = nullptr);
  void Forget();

 private:
  bool Matches(const QTV_AffectedList::PointArray& listed) const;
  void Build(const QTV_AffectedList::PointArray& listed, QTV_StrandFrameScratch& scratch);
  void WorkOutFrames();

  // The step.
  QTV_Mesh* mesh_ = nullptr;
  const float* distances_ = nullptr;
  uint32_t step_ = 0;
  bool checked_ = false;
  // What the rows were found for.
  QTV_Mesh* builtMesh_ = nullptr;
  const float* builtDistances_ = nullptr;
  int32_t builtVertices_ = -1;
  int32_t builtPolygons_ = -1;
  std::vector<int32_t> builtListed_;
  // The rows: vertex lists one after another, three per row (row vertices,
  // above, below), each row's start in `starts` (3 x rows + 1 entries).
  std::vector<int32_t> indices_;
  std::vector<int32_t> starts_;
  std::vector<int32_t> rowOfVertex_;  // per mesh vertex; -1 when not listed
  // Per row: the step its frame was worked out in, the centre and direction,
  // and the serial number of that working-out.
  std::vector<uint32_t> frameStep_;
  std::vector<float> frames_;  // 6 per row
  std::vector<uint64_t> frameSerial_;
  uint64_t serial_ = 0;
};

// ---- The wrapper ----
template <class Base>
class QTV_HairStrandDeformer : public Base, public QTV_HairPickerBase {
 public:
  QTV_HairStrandDeformer();

  // The template's own operation: the Auto-Selection rows (a separator, the
  // option list "Selection Origin", the sliders "Origin", Size, Hardness and
  // "Root Stiffness"); answers the last row.
  virtual QTV_Parameter* AddStrandParameters();
  // The "Selection Origin" row's requests; false for a row of another tool.
  static bool OnOriginParameter(QTVEvent& event);

  void AddToolParameters() override;
  // A left press picks the strand first (a new drag: the frame rows of the
  // last one are dropped); then the base deformer's handling.
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  // Alt only adds strands: never the fine control.
  bool AllowsFineControl() override { return false; }
  // No direction is forced back on.
  void OnDirectionChanged(void*) override {}
  // The tool's own settings; the setters store them too, so brush-adjust
  // drags and presets change what the rows show.
  float GetSize() override { return size; }
  float GetHardness() override { return hardness; }
  float GetStrength() override { return strength; }
  float* SizeValue() override { return &size; }
  float* HardnessValue() override { return &hardness; }
  float* StrengthValue() override { return &strength; }
  void SetSize(float value) override { size = value; }
  void SetHardness(float value) override { hardness = value; }
  void SetStrength(float value) override { strength = value; }
  // Hidden, display-group excluded and strandless vertices (root distance
  // below -0.001) stay; nothing moves without a bound map.
  bool IsVertexEnabled(QTV_Mesh* mesh, int32_t vertex) override;
  float GetUnwarpWeight(float weight) override;
  float* PostUnwarpValue() override { return &postUnwarp; }
  bool HasPostUnwarpRow() override { return true; }
  bool UsesPostUnwarp() override { return true; }
  // The base's preparation, then the mesh's root-distance map bound (made
  // when missing or stale) and the strandless vertices taken out of the
  // affected list, so that no pass over the list (the post unwarp) moves
  // them; false, leaving the mesh alone, without a map.
  bool PrepareRigidness(QTV_Mesh* mesh, bool includePartners) override;
  // The picked strand selected at the Strength, then weighted by root
  // distance; nothing with Alt and Shift both held.
  void Pick(QTV_Viewport* viewport, QTV_Object* object, int32_t polygon) override;

  // The strand frame of a vertex over the bound root distances: from the
  // step's rows for a listed vertex, else walked. `serial` as the cache's
  // Frame gives it; 0 for a walked frame.
  void GetStrandFrame(QTV_Mesh* mesh, int32_t vertex, float centre[3], float direction[3],
                      uint64_t* serial = nullptr);

  QTV_SimpleArray<float> rootDistances;  // a view of the mesh's map after a bind
  float strength = 1.0f;
  float postUnwarp = 1.0f;
  float size = 0.3f;
  float hardness = 0.0f;

 private:
  void DropStrandlessEntries(QTV_Mesh* mesh);

  QTV_StrandFrameScratch frameScratch_;
  QTV_StrandFrameCache frameCache_;
  std::vector<QTV_AffectedList::AffectedPoint> kept_;
};

extern template class QTV_HairStrandDeformer<QTV_Bulge>;
extern template class QTV_HairStrandDeformer<QTV_Deformer>;
extern template class QTV_HairStrandDeformer<QTV_Deformer_Wave>;
extern template class QTV_HairStrandDeformer<QTV_MoveInPlane>;
extern template class QTV_HairStrandDeformer<QTV_Rotate>;
extern template class QTV_HairStrandDeformer<QTV_TouchupDeformer>;

// ---- The eight tools ----

class QTV_HairStrandMove : public QTV_HairStrandDeformer<QTV_MoveInPlane> {
 public:
  QTV_HairStrandMove();  // "Strand Move", "hairMove"
  // The plain move, up to a quarter more in the last 5 % of the strand when
  // the pick's origin lies there too, scaled by Post Unwarp.
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3], float weight,
                    const float reference[3], const float direction[3], float out[3]) override;
};

class QTV_HairStrandRotate : public QTV_HairStrandDeformer<QTV_Rotate> {
 public:
  QTV_HairStrandRotate();  // "Strand Rotate", "hairRotate"
  bool ShowsDepthRows() override { return false; }
};

class QTV_HairStrandCurl : public QTV_HairStrandDeformer<QTV_Deformer> {
 public:
  QTV_HairStrandCurl();  // "Strand Curl", "hairCurl"
  bool AllowsSnapToClosestVertex() override { return false; }
  bool HasDirectionParameter() override { return false; }
  // Only horizontal motion counts.
  bool IsHorizontalOn() override { return true; }
  bool IsVerticalOn() override { return false; }
  bool IsDepthOn() override { return false; }
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  // A turn by weight x drag[0] degrees about the strand's own axis through
  // its row centre.
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3], float weight,
                    const float reference[3], const float direction[3], float out[3]) override;

 private:
  // The last turn built: the vertices of one row mostly share their angle
  // and take its matrix without a new sine and cosine. A turn is kept for
  // the angle and the frame's serial number (a walked frame has none).
  float turnAngle_ = 0.0f;
  uint64_t turnFrame_ = 0;
  float turn_[16] = {};
};

class QTV_HairStrandStraightener : public QTV_HairStrandDeformer<QTV_TouchupDeformer> {
 public:
  QTV_HairStrandStraightener();  // "Strand Straightener", "hairStraightener"
  void AddToolParameters() override;
};

class QTV_HairStrandRestore : public QTV_HairStrandDeformer<QTV_TouchupDeformer> {
 public:
  QTV_HairStrandRestore();  // "Strand Restore", "hairRestore"
  void AddToolParameters() override;
  bool HasPostUnwarpRow() override { return false; }
  bool UsesPostUnwarp() override { return false; }
};

class QTV_HairStrandCurler : public QTV_HairStrandDeformer<QTV_Deformer_Wave> {
 public:
  QTV_HairStrandCurler();  // "Strand Waver", "hairWaver"
};

class QTV_HairStrandWidenNarrow : public QTV_HairStrandDeformer<QTV_Deformer> {
 public:
  QTV_HairStrandWidenNarrow();  // "Strand Widen-Narrow", "hairWiden"
  bool HasDirectionParameter() override { return false; }
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  // (position - row centre) x weight x drag[0]: -1 lands on the centre.
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3], float weight,
                    const float reference[3], const float direction[3], float out[3]) override;
};

class QTV_HairStrandVolumize : public QTV_HairStrandDeformer<QTV_Bulge> {
 public:
  QTV_HairStrandVolumize();  // "Strand Volumizer", "hairVolumizer"
};
