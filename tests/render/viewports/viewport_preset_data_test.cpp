// The saved camera of a viewport and the view setup of a preset.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "render/viewports/viewport_scene.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportPresetData.h"

namespace {

// Checks how a preset's view records take a camera from a viewport, give it back, set up the four
// viewports together, and pass through text. The setup test hands the fixture's four records to
// the manager, which fills them on capture and reads them on apply. The other tests work on a
// local record, so the shared array plays no part there. Text goes out as one named block and
// comes back key by key, and the parser's return value and the logged warnings are checked
// separately.
class ViewportPresetTest : public ViewportScene {
 protected:
  ViewportPresetTest() {
    for (auto& record : owned_) record = std::make_unique<QTV_ViewportPresetData>();
    for (int i = 0; i < 4; ++i) records_[i] = owned_[i].get();
  }
  std::unique_ptr<QTV_ViewportPresetData> owned_[4];
  // Borrowed from owned_ in the same order, because the manager's setup calls take an array of
  // plain pointers.
  QTV_ViewportPresetData* records_[4];
};

TEST_F(ViewportPresetTest, CaptureAndApplyOneCamera) {
  QTV_ViewportPresetData record;
  EXPECT_EQ(record.GetName(), "ViewportPresetData");
  EXPECT_EQ(record.Zoom, 1.0f);
  EXPECT_EQ(record.RotationMatrix[5], 1.0f);

  QTV_Viewport* v = viewports_->GetViewport(2);
  // A zoom of zero is captured as 1.1920929e-7, the float epsilon, so the record never takes over
  // the zero from this viewport.
  v->Zoom = 0.0f;
  engine_->repaintCounter = 17;
  record.CaptureFromViewport(v);
  EXPECT_EQ(record.Zoom, 1.1920929e-7f);
  EXPECT_EQ(record.ViewportIndex, 2);
  EXPECT_TRUE(record.AutoView);
  EXPECT_EQ(record.FrameStamp, 17);

  QTV_Viewport* target = viewports_->GetViewport(0);
  record.LookAt[0] = 4.0f;
  record.Maximized = true;
  target->HoldCamera();
  record.ApplyToViewport(target, false);
  EXPECT_EQ(target->LookAt[0], 0.0f);  // a held camera keeps its values
  EXPECT_TRUE(target->AutoView);       // AutoView is always written
  target->ReleaseCamera();
  target->SetAutoView(false);
  record.ApplyToViewport(target, true);
  EXPECT_EQ(target->LookAt[0], 4.0f);
  EXPECT_EQ(target->Zoom, 1.1920929e-7f);
  EXPECT_TRUE(target->Maximized);
}

TEST_F(ViewportPresetTest, ApplyMaximisesTheFirstMaximisedRecordOnly) {
  viewports_->SetCanvasSize(1000, 700);
  // Starting at -1 shows that the capture really writes both values.
  int32_t mode = -1, layout = -1;
  // The capture runs while the temporary display is on, so the mode it reports is 1.
  viewports_->ShowSelectionTemporarily();
  viewports_->CaptureViewportSetup(records_, mode, layout);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(layout, 5);
  viewports_->EndTemporaryHotSelection();

  EXPECT_TRUE(records_[0]->Maximized);  // the start: the main viewport maximised
  records_[0]->Maximized = false;
  records_[1]->Maximized = true;
  // Two records now ask to be maximised. Index 1 comes before 3, so viewport 1 wins and viewport 3
  // must end with its flag cleared.
  records_[3]->Maximized = true;
  viewports_->ApplyViewportSetup(records_, 0, 4);
  EXPECT_EQ(viewports_->maximizedIndex, 1);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(viewports_->GetViewport(n)->Maximized, n == 1) << n;
    EXPECT_EQ(viewports_->GetViewport(n)->Shown, n == 1) << n;
  }
  EXPECT_EQ(viewports_->GetViewportConfiguration(), 4);

  // With no record maximised the index goes back to -1, and layout 2 alone decides what is shown:
  // viewport 1 but not viewport 2.
  for (auto* record : records_) record->Maximized = false;
  viewports_->ApplyViewportSetup(records_, 1, 2);
  EXPECT_EQ(viewports_->maximizedIndex, -1);
  EXPECT_TRUE(viewports_->GetViewport(1)->Shown);
  EXPECT_FALSE(viewports_->GetViewport(2)->Shown);
  EXPECT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), 1);
  EXPECT_EQ(viewports_->currentIndex, 0);

  // Layout 2 was in force just before, so the 5 read back is the fallback for an unknown layout
  // and not a leftover.
  viewports_->ApplyViewportSetup(records_, 0, 12);  // a layout from a damaged file
  EXPECT_EQ(viewports_->GetViewportConfiguration(), 5);
}

TEST_F(ViewportPresetTest, RecordBlockRoundTrip) {
  QTV_ViewportPresetData record;
  record.SetName("Viewport %d", 2);
  record.ViewportIndex = 2;
  // The values set here are exact in binary and fit in eight decimals, so the reloaded floats can
  // be compared for equality.
  record.LookAt[1] = 1.5f;
  record.RotationMatrix[0] = -1.0f;
  record.Zoom = 0.25f;
  record.AutoView = true;
  const std::string text = Written([&](FILE* f) { EXPECT_TRUE(record.SaveToStream_Text(f, true)); });
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(text.rfind("ViewportPresetData\tViewport 2\n{\n", 0), 0u) << text;
  EXPECT_NE(text.find("\tViewportIndex\t2\n\tLookAt\t0.00000000 1.50000000 0.00000000\n\tRotationMatrix\t-1.00000000 "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" 1.00000000 \n\tZoom\t0.25000000\n\tAutoView\t1\n\tMaximized\t0\n}\n"), std::string::npos) << text;

  QTV_ViewportPresetData read;
  FILE* file = Readable(text);
  read.LoadFromStream_Text(file, false);
  fclose(file);
  EXPECT_EQ(read.GetName(), "Viewport 2");
  EXPECT_EQ(read.LookAt[1], 1.5f);
  EXPECT_EQ(read.RotationMatrix[0], -1.0f);
  EXPECT_EQ(read.Zoom, 0.25f);
  EXPECT_TRUE(read.AutoView);
  EXPECT_EQ(read.FrameStamp, 0);

  // Keys match regardless of case, and text without a number reads as zero while the key still
  // counts as handled.
  EXPECT_TRUE(read.ParseKeyValue_Text(nullptr, QTV_String("zoom"), QTV_String("none")));
  EXPECT_EQ(read.Zoom, 0.0f);
  // Two numbers are too few for LookAt, so the whole value is dropped: element 1 stays 1.5 and
  // does not become 2.
  EXPECT_TRUE(read.ParseKeyValue_Text(nullptr, QTV_String("LookAt"), QTV_String("1 2")));
  EXPECT_EQ(read.LookAt[1], 1.5f);
  EXPECT_FALSE(read.ParseKeyValue_Text(nullptr, QTV_String("Other"), QTV_String("1")));

  read.SetCustomPropertyBool("excludeFromSaving", true);
  // An excluded record reports false and leaves the stream empty, without even a header.
  EXPECT_TRUE(Written([&](FILE* f) { EXPECT_FALSE(read.SaveToStream_Text(f, true)); }).empty());
}

}  // namespace

namespace {

// A camera value that is not finite (NaN, an infinity, beyond the float
// range) is refused with a warning naming the record and the key; the
// record and the viewport keep their values.
TEST_F(ViewportPresetTest, NumbersThatAreNotFiniteAreRefusedWithAWarningNamingTheKey) {
  const struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"LookAt", "nan 0 0"},
      {"LookAt", "0 0 inf"},
      {"RotationMatrix", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 -inf 1"},
      {"Zoom", "nan"},
      {"Zoom", "1e39"},
  };
  for (const auto& c : cases) {
    QTV_ViewportPresetData record;
    record.SetName("%s", "Viewport 1");
    record.Zoom = 0.5f;
    record.LookAt[0] = 2.0f;
    // Emptied before each parse so that the count of one belongs to that parse alone.
    log_.warnings.clear();
    EXPECT_TRUE(record.ParseKeyValue_Text(nullptr, QTV_String(c.key), QTV_String(c.value))) << c.key;
    // Stops the test on a wrong count, since the next lines index the first warning.
    ASSERT_EQ(log_.warnings.size(), 1u) << c.key << " " << c.value;
    EXPECT_NE(log_.warnings[0].find(c.key), std::string::npos) << log_.warnings[0];
    EXPECT_NE(log_.warnings[0].find("Viewport 1"), std::string::npos) << log_.warnings[0];
    EXPECT_EQ(record.Zoom, 0.5f) << c.key;
    // For "0 0 inf" the leading zeros are valid, so a 2 here shows that nothing was stored before
    // the bad third number was found.
    EXPECT_EQ(record.LookAt[0], 2.0f) << c.key;
    // Element 14 is where the matrix case puts its -inf.
    EXPECT_EQ(record.RotationMatrix[14], 0.0f) << c.key;

    // The viewport's own block refuses them the same way.
    QTV_Viewport viewport;
    viewport.SetName("%s", "Front");
    const float zoom = viewport.Zoom;
    log_.warnings.clear();
    // Unlike the record, which returns true for a refused value, the viewport returns false.
    EXPECT_FALSE(viewport.ParseKeyValue_Text(nullptr, QTV_String(c.key), QTV_String(c.value))) << c.key;
    ASSERT_EQ(log_.warnings.size(), 1u) << c.key << " " << c.value;
    EXPECT_NE(log_.warnings[0].find(c.key), std::string::npos) << log_.warnings[0];
    EXPECT_NE(log_.warnings[0].find("Front"), std::string::npos) << log_.warnings[0];
    EXPECT_EQ(viewport.Zoom, zoom) << c.key;
    for (float v : viewport.LookAt) EXPECT_TRUE(std::isfinite(v)) << c.key;
  }
}

}  // namespace
