// The Unwarp Chisel declares the unwarp base's own weights and Retain Shape
// as its answers, so its strokes work them out inline in the prepared
// passes: strokes with them inline and with the chisel asked must leave the
// same positions and deltas bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qtv_cruncher_threads.h"
#include "chisels/QTV_Chisel.h"
#include "chisels/QTV_Chisel_TransMorph.h"
#include "chisels/QTV_Chisel_Unwarper.h"
#include "mesh/QTV_Mesh.h"
#include "threads/QTV_ThreadCruncher.h"
#include "tools/chisels/chisel_scene.h"

namespace unwarp_chisel_answers {

using namespace chisel_test;

// The driven Unwarp Chisel, declaring the answers for its own class as the
// chisel does.
class PlainDriven : public Driven<QTV_UnwarperChisel> {
 public:
  PlainDriven() { DeclarePlainAnswers(this); }
};

using CruncherThreads = QTV_TestCruncherThreads;

std::vector<uint32_t> StrokeBits(const std::vector<float>& values) {
  std::vector<uint32_t> bits(values.size());
  if (!values.empty()) std::memcpy(bits.data(), values.data(), values.size() * sizeof(float));
  return bits;
}

}  // namespace unwarp_chisel_answers

class UnwarpChiselAnswers : public chisel_test::ChiselScene {
 protected:
  static constexpr int kGridSide = 101;

  struct Stroke {
    std::vector<float> positions, deltas, start;
  };

  // A stroke of the Unwarp Chisel (Relative) over a bumpy grid whose bumps
  // are in its morph's deltas; `inlineAnswers` as given.
  Stroke Run(const std::string& name, float retainShape, bool inlineAnswers, bool transformed) {
    QTV_Object* grid = AddGrid(name.c_str(), kGridSide);
    MakeCurrentMorphs({grid});
    QTV_Mesh* mesh = grid->GetMesh();
    float* deltas = mesh->GetCurrentDeltas();
    uint32_t state = 4711u;
    for (int v = 0; v < mesh->GetVertexCount(); ++v)
      for (int k = 0; k < 3; ++k) {
        state = state * 1664525u + 1013904223u;
        deltas[3 * v + k] = (k == 2 ? 0.05f : 0.006f) * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
      }
    mesh->GetMorphContainer().ResolveMorphs(true);
    if (transformed) RotateAndStretch(mesh);
    mesh->CalculateNormals(false);
    unwarp_chisel_answers::PlainDriven chisel;
    chisel.meshes = {mesh};
    chisel.inlineAnswers = inlineAnswers;
    chisel.retainShape = retainShape;
    chisel.SetSize(0.8f);
    Stroke out;
    out.start = Copy(mesh->GetDisplayedPositions());
    EXPECT_TRUE(chisel.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(chisel.OnMotion(nullptr, 2.0f * static_cast<float>(i), 1.0f));
    EXPECT_TRUE(chisel.OnMouse(nullptr, 0, 1, 4.0f, 1.0f));
    out.positions = Copy(mesh->GetDisplayedPositions());
    out.deltas = Deltas(mesh);
    return out;
  }
};

TEST_F(UnwarpChiselAnswers, TheChiselDeclaresItsOwnClassOnly) {
  EXPECT_TRUE(QTV_UnwarperChisel().HasPlainAnswers());
  // Every chisel kind answers with the base's weights and Retain Shape.
  EXPECT_TRUE(QTV_BulgeChisel().HasPlainAnswers());
  EXPECT_TRUE(QTV_ContourChisel().HasPlainAnswers());
  EXPECT_TRUE(QTV_ResurfaceChisel().HasPlainAnswers());
  EXPECT_TRUE(QTV_TouchupChisel().HasPlainAnswers());
  EXPECT_TRUE(QTV_Chisel_TransMorph().HasPlainAnswers());
  EXPECT_TRUE(unwarp_chisel_answers::PlainDriven().HasPlainAnswers());
  // A class derived from the chisel may answer otherwise: it is asked.
  EXPECT_FALSE(chisel_test::Driven<QTV_UnwarperChisel>().HasPlainAnswers());
}

TEST_F(UnwarpChiselAnswers, StrokesWithTheAnswersInlineEqualAskingTheChisel) {
  using unwarp_chisel_answers::StrokeBits;
  int run = 0;
  for (int threads : {1, 4, 8})
    for (float retainShape : {0.0f, 0.6f})
      for (bool transformed : {false, true}) {
        const unwarp_chisel_answers::CruncherThreads cruncher(threads);
        const std::string at = std::to_string(threads) + " threads, Retain Shape " + std::to_string(retainShape) +
                               (transformed ? ", transformed" : "");
        const Stroke asked = Run("Asked " + std::to_string(run), retainShape, false, transformed);
        const Stroke inlined = Run("Inline " + std::to_string(run), retainShape, true, transformed);
        ++run;
        EXPECT_EQ(StrokeBits(inlined.positions), StrokeBits(asked.positions)) << at;
        EXPECT_EQ(StrokeBits(inlined.deltas), StrokeBits(asked.deltas)) << at;
        EXPECT_NE(StrokeBits(asked.positions), StrokeBits(asked.start)) << at;
      }
}
