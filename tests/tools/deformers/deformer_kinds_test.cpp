// The deformer kinds beyond the drag cycle: the bulge and wave hammers with
// their press-time normals, the geometric shaper's shapes and fit, the scale
// limit, the touch-up smoothing passes and the unwarp hammer.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "deformers/QTV_Deformer_Wave.h"
#include "tools/deformers/deformer_scene.h"

namespace {

QTV_Viewport* Viewport() { return DeformViewport(); }

void ExpectNear3(const float* actual, std::initializer_list<float> expected, float tolerance = 1e-4f) {
  const float* e = expected.begin();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], e[i], tolerance) << "component " << i;
}

TEST(WaveDisplacement, FollowsTheSineOfTheDistanceAndNeverMakesNaN) {
  const float origin[3] = {0.0f, 0.0f, 0.0f}, normal[3] = {0.0f, 0.0f, 1.0f};
  const float diagonal = 10.0f, waveSize = 0.4f;
  float out[3];
  QTV_WaveDisplacement(origin, origin, normal, diagonal, 0.5f, waveSize, 1.0f, 1.0f, out);
  ExpectNear3(out, {0.0f, 0.0f, 0.0f});
  // A quarter wavelength away along x: sin = 1, the twist along y (x cross z = -y).
  const float quarter[3] = {diagonal * waveSize * waveSize / 4.0f, 0.0f, 0.0f};
  QTV_WaveDisplacement(quarter, origin, normal, diagonal, 0.5f, waveSize, 1.0f, 1.0f, out);
  ExpectNear3(out, {0.0f, -0.35f, 0.175f});
  QTV_WaveDisplacement(quarter, origin, normal, diagonal, 0.0f, waveSize, 1.0f, 1.0f, out);
  ExpectNear3(out, {0.0f, 0.0f, 0.0f});
  for (float size : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
    QTV_WaveDisplacement(quarter, origin, normal, diagonal, 0.5f, size, 1.0f, 1.0f, out);
    ExpectNear3(out, {0.0f, 0.0f, 0.0f});
  }
  QTV_WaveDisplacement(quarter, origin, normal, 0.0f, 0.5f, waveSize, 1.0f, 1.0f, out);
  ExpectNear3(out, {0.0f, 0.0f, 0.0f});
}

TEST(GeometricShaper, EachShapeGivesItsTarget) {
  QTV_GeometricShaper shaper;
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  float target[3];

  shaper.shape = QTV_GeometricShaper::kSphere;
  std::fill(shaper.shapeParameters, shaper.shapeParameters + 4, 1.0f);
  const float far[3] = {2.0f, 0.0f, 0.0f};
  ASSERT_TRUE(shaper.ShapeTarget(far, centre, target));
  ExpectNear3(target, {1.0f, 0.0f, 0.0f}, 1e-3f);
  ASSERT_TRUE(shaper.ShapeTarget(centre, centre, target));  // no direction: onto the centre
  ExpectNear3(target, {0.0f, 0.0f, 0.0f});

  // The box fitted to the view selection box (-1, -1, -1)..(1, 1, 1).
  shaper.shape = QTV_GeometricShaper::kBox;
  const float box[6] = {-1, -1, -1, 1, 1, 1};
  std::memcpy(shaper.viewSelectionBox, box, sizeof(box));
  shaper.FitShape();
  const float inside[3] = {0.8f, 0.1f, 0.0f};
  ASSERT_TRUE(shaper.ShapeTarget(inside, centre, target));
  ExpectNear3(target, {1.0f, 0.1f, 0.0f});
  const float middle[3] = {0.0f, 0.0f, 0.0f};  // a tie: the face listed first (-x)
  ASSERT_TRUE(shaper.ShapeTarget(middle, centre, target));
  ExpectNear3(target, {-1.0f, 0.0f, 0.0f});

  // Cylinder about view y: y kept, onto the circle of the fitted radius.
  shaper.shape = QTV_GeometricShaper::kCylinder;
  shaper.shaperHorizontal = false;
  shaper.shaperVertical = true;
  shaper.FitShape();
  EXPECT_EQ(shaper.shapeAxis, 1);
  EXPECT_NEAR(shaper.shapeParameters[1], 1.0f, 1e-6f);
  const float off[3] = {3.0f, 0.7f, 0.0f};
  ASSERT_TRUE(shaper.ShapeTarget(off, centre, target));
  ExpectNear3(target, {1.0f, 0.7f, 0.0f}, 1e-3f);

  // Paraboloid, exponent 0.5: radius 0 at the centre's height, R at the far end, R/2 at a quarter.
  shaper.shape = QTV_GeometricShaper::kParaboloid;
  shaper.shapeParameters[2] = 0.5f;
  const float quarterUp[3] = {3.0f, 0.25f, 0.0f};
  ASSERT_TRUE(shaper.ShapeTarget(quarterUp, centre, target));
  ExpectNear3(target, {0.5f, 0.25f, 0.0f}, 1e-3f);
  const float level[3] = {3.0f, 0.0f, 0.0f};
  ASSERT_TRUE(shaper.ShapeTarget(level, centre, target));
  ExpectNear3(target, {0.0f, 0.0f, 0.0f}, 1e-3f);
  const float flatBox[6] = {-1, 0, -1, 1, 0, 1};  // no reach along the axis: nothing moves
  std::memcpy(shaper.viewSelectionBox, flatBox, sizeof(flatBox));
  EXPECT_FALSE(shaper.ShapeTarget(quarterUp, centre, target));

  // Plane with Depth: along the view direction onto the reference's depth.
  shaper.shape = QTV_GeometricShaper::kPlane;
  shaper.shaperVertical = false;
  shaper.shaperDepth = true;
  const float reference[3] = {0.0f, 0.0f, -2.0f};
  std::memcpy(shaper.referencePoint, reference, sizeof(reference));
  shaper.FitShape();
  ASSERT_TRUE(shaper.ShapeTarget(off, reference, target));
  ExpectNear3(target, {3.0f, 0.7f, -2.0f});

  shaper.shape = 7;
  EXPECT_FALSE(shaper.ShapeTarget(off, reference, target));
}

TEST(GeometricShaper, AChangedDirectionBecomesTheOnlyOne) {
  QTV_GeometricShaper shaper;
  QTV_Parameter vertical(&shaper, "Vertical", "", QTV_PARAMETER_CHECKBOX, &shaper.shaperVertical, nullptr, 0);
  shaper.shaperVertical = true;
  shaper.OnParameterChanged(&vertical);
  EXPECT_FALSE(shaper.shaperHorizontal);
  EXPECT_TRUE(shaper.shaperVertical);
  EXPECT_FALSE(shaper.shaperDepth);
  EXPECT_TRUE(shaper.UsesDirectionLocks() == false);  // the sphere
}

class DeformerKinds : public DeformerScene {
 protected:
  void SetUp() override {
    DeformerScene::SetUp();
    if (HasFatalFailure()) return;
    box_ = AddGridObject("Box", {{4, 1.0f}, {5, 0.5f}});
    MakeUnion({{box_, "M1"}});
    before_ = Positions();
  }

  std::vector<float> Positions() const { return DeformerScene::Positions(box_); }
  float Moved(int vertex, int k) const { return Positions()[3 * vertex + k] - before_[3 * vertex + k]; }
  void Drag(QTV_Deformer* tool, float fromY, float toY) {
    ASSERT_TRUE(tool->OnMouse(Viewport(), 0, 0, 0.0f, fromY));
    ASSERT_TRUE(tool->OnMotion(Viewport(), 0.0f, toY));
  }

  QTV_Object* box_ = nullptr;
  std::vector<float> before_;
};

TEST_F(DeformerKinds, BulgeMovesAlongThePressNormalsAndTheReleaseDropsThem) {
  QTV_Bulge* bulge = Tool<QTV_Bulge>("Bulge - Dent Hammer");
  Drag(bulge, 0.0f, 0.1f);
  // Amount = strength x zoom (2) x 0.1 along the grid's normal (0, 0, 1), weighted.
  EXPECT_NEAR(Moved(4, 2), 0.2f, 1e-4f);
  EXPECT_NEAR(Moved(5, 2), 0.1f, 1e-4f);
  EXPECT_NEAR(Moved(4, 0), 0.0f, 1e-6f);
  int32_t count = 0;
  EXPECT_NE(box_->GetMesh()->GetCustomPropertyFloatArray("DEFORMER_InitNormals", &count), nullptr);
  EXPECT_EQ(count, 9);
  // Downwards dents.
  ASSERT_TRUE(bulge->OnMotion(Viewport(), 0.0f, -0.1f));
  EXPECT_NEAR(Moved(4, 2), -0.2f, 1e-4f);
  ASSERT_TRUE(bulge->OnMouse(Viewport(), 0, 1, 0.0f, -0.1f));
  EXPECT_EQ(box_->GetMesh()->GetCustomPropertyFloatArray("DEFORMER_InitNormals", &count), nullptr);

  // Without press-time normals the per-vertex work writes nothing.
  bulge->TempInitNormals = nullptr;
  float out[3] = {7.0f, 7.0f, 7.0f};
  const float drag[3] = {1.0f, 0.0f, 0.0f}, zero[3] = {};
  bulge->DeformVertex(box_->GetMesh(), Viewport(), 4, drag, 1.0f, zero, zero, out);
  ExpectNear3(out, {7.0f, 7.0f, 7.0f});
}

TEST_F(DeformerKinds, StoredInitialNormalsReuseTheirStorage) {
  QTV_Bulge* bulge = Tool<QTV_Bulge>("Bulge - Dent Hammer");
  int32_t count = 0;
  bulge->StoreInitNormals(box_);
  float* first = box_->GetMesh()->GetCustomPropertyFloatArray("DEFORMER_InitNormals", &count);
  bulge->StoreInitNormals(box_);
  EXPECT_EQ(box_->GetMesh()->GetCustomPropertyFloatArray("DEFORMER_InitNormals", &count), first);
  bulge->FetchInitNormals(box_);
  EXPECT_EQ(bulge->TempInitNormals, first);
  ExpectNear3(first + 12, {0.0f, 0.0f, 1.0f}, 1e-3f);
}

TEST_F(DeformerKinds, ScaleFactorsStopAtZero) {
  QTV_Scale* scale = Tool<QTV_Scale>("Scale Hammer");
  scale->SetHorizontalOn(true);
  scale->SetVerticalOn(false);
  scale->SetDepthOn(false);
  Drag(scale, 0.5f, -1.0f);  // far down: 1 - 1.5 would be negative
  // Every selected vertex at weight 1 lands on the reference point along x only.
  const float reference = scale->referencePoint[0];
  EXPECT_NEAR(Positions()[12], reference, 1e-4f);
  EXPECT_NEAR(Moved(4, 1), 0.0f, 1e-6f);
  scale->OnMouse(Viewport(), 0, 1, 0.0f, -1.0f);
  scale->SetVerticalOn(true);
  scale->SetDepthOn(true);
}

TEST_F(DeformerKinds, TouchupSmoothRunsWholeAndFractionalPasses) {
  QTV_TouchupDeformer* touchup = Tool<QTV_TouchupDeformer>("Touch-up Hammer");
  // Raise the middle vertex first, as a bump to smooth.
  QTV_MoveInPlane* move = Tool<QTV_MoveInPlane>("Move Hammer");
  move->SetDepthOn(true);
  Drag(move, 0.0f, 0.5f);
  ASSERT_TRUE(move->OnMouse(Viewport(), 0, 1, 0.0f, 0.5f));
  move->SetDepthOn(false);
  const float raised = Moved(4, 2);
  ASSERT_GT(raised, 0.1f);

  tools_->CurrentTool = touchup;
  touchup->preventShrinking = false;
  float* map = box_->GetMesh()->GetMorphContainer().GetDeformationBuffer().GetData();
  touchup->SmoothSelection(box_->GetMesh(), map, 0.0f);  // one pass of weight 0
  for (int i = 0; i < 27; ++i) ASSERT_EQ(map[i], 0.0f);
  touchup->SmoothSelection(box_->GetMesh(), map, 1.0f);  // one full pass, one of weight 0
  // The middle vertex goes to the mean of its four polygons' twelve other
  // corners, among them twice its raised neighbour 5.
  const float pull = 2.0f * Moved(5, 2) / 12.0f - raised;
  EXPECT_NEAR(map[14], pull, 1e-5f);
  touchup->SmoothSelection(box_->GetMesh(), map, 0.5f);
  EXPECT_NEAR(map[14], 0.5f * pull, 1e-5f);
  std::memset(map, 0, sizeof(float) * 27);

  // A drag: the rigidness list, the passes and the apply step.
  Drag(touchup, 0.0f, 0.05f);
  EXPECT_LT(Moved(4, 2), raised);
  touchup->OnMouse(Viewport(), 0, 1, 0.0f, 0.05f);
  touchup->preventShrinking = true;
}

TEST_F(DeformerKinds, TouchupFlattenPullsOntoThePlaneOfTheSelection) {
  QTV_TouchupDeformer* touchup = Tool<QTV_TouchupDeformer>("Touch-up Hammer");
  touchup->touchupType = QTV_TouchupDeformer::kFlatten;
  Drag(touchup, 0.0f, 1.0f);
  // The grid is flat already: the average normal is (0, 0, 1) and nothing moves.
  ExpectNear3(touchup->averageNormal, {0.0f, 0.0f, 1.0f}, 1e-3f);
  EXPECT_NEAR(Moved(4, 2), 0.0f, 1e-5f);
  touchup->OnMouse(Viewport(), 0, 1, 0.0f, 1.0f);
  touchup->touchupType = QTV_TouchupDeformer::kSmooth;
}

TEST_F(DeformerKinds, UnwarpHammerClampsTheWeightedAmount) {
  QTV_Deformer_Unwarper* hammer = Tool<QTV_Deformer_Unwarper>("Unwarp Hammer");
  EXPECT_EQ(hammer->GetUnwarpMode(), 0);
  EXPECT_FALSE(hammer->UsesPostUnwarp());
  // Displace the middle vertex so that there is something to unwarp.
  box_->GetMesh()->GetDisplayedPositions().GetData()[14] += 1.0f;
  float halfWeight[3], fullWeight[3];
  const float four[3] = {4.0f, 0.0f, 0.0f}, one[3] = {1.0f, 0.0f, 0.0f}, zero[3] = {};
  hammer->DeformVertex(box_->GetMesh(), Viewport(), 4, four, 0.5f, zero, zero, halfWeight);
  hammer->DeformVertex(box_->GetMesh(), Viewport(), 4, one, 1.0f, zero, zero, fullWeight);
  ExpectNear3(halfWeight, {fullWeight[0], fullWeight[1], fullWeight[2]}, 1e-6f);
  EXPECT_LT(fullWeight[2], -0.5f);

  // Relative mode: no displacement of its own, the post unwarp does the work.
  hammer->SetUnwarpMode(1);
  EXPECT_TRUE(hammer->UsesPostUnwarp());
  float none[3] = {};
  hammer->DeformVertex(box_->GetMesh(), Viewport(), 4, one, 1.0f, zero, zero, none);
  ExpectNear3(none, {0.0f, 0.0f, 0.0f});
  hammer->SetUnwarpMode(0);
  box_->GetMesh()->GetDisplayedPositions().GetData()[14] -= 1.0f;

  // A downward drag gives amount 0: nothing changes.
  Drag(hammer, 0.0f, -0.5f);
  EXPECT_EQ(Positions(), before_);
  hammer->OnMouse(Viewport(), 0, 1, 0.0f, -0.5f);
}

TEST_F(DeformerKinds, WaveHammerRipplesFromTheSurfaceUnderThePress) {
  QTV_Deformer_Wave wave;
  tools_->CurrentTool = &wave;
  EXPECT_EQ(wave.depthMode, 1);
  EXPECT_FALSE(wave.HasDirectionParameter());
  wave.AddToolParameters();
  EXPECT_EQ(wave.GetParameters().size(), 5u);  // Strength, Rigidness, Post Unwarp, Amplitude, Wave Size
  ASSERT_TRUE(wave.OnMouse(Viewport(), 0, 0, 0.0f, 0.0f));
  ASSERT_TRUE(wave.OnMotion(Viewport(), 0.0f, 0.2f));
  for (float value : Positions()) ASSERT_TRUE(std::isfinite(value));
  wave.amplitude = 0.0f;
  ASSERT_TRUE(wave.OnMotion(Viewport(), 0.0f, 0.3f));
  // The step before is taken back by subtraction: each coordinate comes back
  // to within rounding of where it started.
  const std::vector<float> after = Positions();
  ASSERT_EQ(after.size(), before_.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], before_[i], 1e-6f) << "coordinate " << i;
  ASSERT_TRUE(wave.OnMouse(Viewport(), 0, 1, 0.0f, 0.3f));
  tools_->CurrentTool = nullptr;
}

}  // namespace

namespace {

TEST_F(DeformerKinds, CalculateDepthByPicksTheReferenceDepth) {
  QTV_Scale* scale = Tool<QTV_Scale>("Scale Hammer");
  // Vertex 4 (weight 1) in front, vertex 5 (weight 0.5) behind; the camera is the identity.
  float* positions = box_->GetMesh()->GetDisplayedPositions().GetData();
  positions[14] = -0.5f;
  positions[17] = 0.4f;
  const float centre = (1.0f * -0.5f + 0.5f * 0.4f) / 1.5f;
  struct Case {
    int32_t mode;
    float depth;
    float expected;
  } cases[] = {{0, 0.5f, centre}, {2, 0.5f, -0.5f}, {3, 0.5f, 0.4f},  {4, 0.0f, 0.4f},
               {4, 0.5f, centre}, {4, 1.0f, -0.5f}, {4, 0.25f, 0.5f * 0.4f + 0.5f * centre}};
  for (const Case& c : cases) {
    scale->depthMode = c.mode;
    scale->Depth = c.depth;
    ASSERT_TRUE(scale->OnMouse(Viewport(), 0, 0, 0.3f, -0.2f));
    EXPECT_NEAR(scale->referencePoint[2], c.expected, 1e-5f) << c.mode << " " << c.depth;
    EXPECT_NEAR(scale->referencePoint[0], 0.3f, 1e-6f);  // under the press point
    ASSERT_TRUE(scale->OnMouse(Viewport(), 0, 1, 0.3f, -0.2f));
  }
  // Surface over empty space falls back to the centroid's depth.
  scale->depthMode = 1;
  ASSERT_TRUE(scale->OnMouse(Viewport(), 0, 0, 0.3f, -0.2f));
  EXPECT_NEAR(scale->referencePoint[2], centre, 1e-5f);
  ASSERT_TRUE(scale->OnMouse(Viewport(), 0, 1, 0.3f, -0.2f));
  scale->depthMode = 0;
  scale->Depth = 0.5f;
  // The selection boxes: scene box of both vertices, view box through the identity camera.
  EXPECT_FLOAT_EQ(scale->selectionBox[0], 1.0f);
  EXPECT_FLOAT_EQ(scale->selectionBox[3], 2.0f);
  EXPECT_FLOAT_EQ(scale->viewSelectionBox[2], -0.5f);
  EXPECT_FLOAT_EQ(scale->viewSelectionBox[5], 0.4f);
}

}  // namespace
