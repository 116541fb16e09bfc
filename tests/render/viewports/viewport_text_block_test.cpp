// The "viewport" blocks: what is written, how lines are read back and the
// round trip of the four blocks through the manager.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "object/QTV_TextBlock.h"
#include "render/viewports/viewport_scene.h"

namespace {

// Checks that viewports written as text blocks can be read back, first line by line and then as
// the manager's set of four. Line hands one key and value to a viewport's parser with no file
// behind it. ReadBlocks walks a whole text and gives the manager the same open file, so the
// manager continues from the position the loop has reached. The round trip depends on its order:
// change, write, reset the scene, read, then apply the loaded current viewport.
class ViewportTextBlockTest : public ViewportScene {
 protected:
  static bool Line(QTV_Viewport* v, const char* key, const char* value) {
    return v->ParseKeyValue_Text(nullptr, QTV_String(key), QTV_String(value));
  }
  // Reads every "viewport" block of the text through the manager.
  void ReadBlocks(const std::string& text) {
    FILE* file = Readable(text);
    char line[QTV_String::kCapacity], key[QTV_String::kCapacity], value[QTV_String::kCapacity];
    while (QTV_ReadTextBlockLine(file, line)) {
      QTV_SplitTextBlockLine(line, key, value);
      // Lines with any other key are passed over, so braces or stray lines outside a handled block
      // do not stop the loop.
      if (std::string(key) == "viewport") viewports_->LoadViewportBlock(file, value);
    }
    fclose(file);
  }
};

TEST_F(ViewportTextBlockTest, WritesTheBlockLines) {
  QTV_Viewport* v = viewports_->GetViewport(0);
  v->Zoom = 0.0f;
  const std::string text = Written([&](FILE* f) { EXPECT_TRUE(v->SaveToStream_Text(f, true)); });
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(text.rfind("viewport\t0\n{\n", 0), 0u) << text;
  EXPECT_NE(text.find("\tRotationMatrix\t1.00000000 0.00000000 0.00000000 0.00000000 0.00000000 1.00000000 "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("1.00000000 \n\tDefaultRotationMatrix\t"), std::string::npos) << text;
  // The zoom was set to exactly 0 and a tiny positive number is written in its place; the -0.5
  // further down is written unchanged, so negative values are not replaced.
  EXPECT_NE(text.find("\tZoom\t0.00000012\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tCurrent\t1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tMaterialChannelName\tColor\n"), std::string::npos) << text;
  // The flags are matched as one run up to the closing brace, so a key added between them or a
  // changed order fails here.
  EXPECT_NE(text.find("\tUseViewportDefault\t1\n\tTextured\t1\n\tStippled\t0\n\tWireFrame\t0\n\tWireFrameOverlay\t0\n"
                      "\tVertexOverlay\t0\n\tHidden\t0\n\tSmooth\t1\n\tFilter\t0\n\tUseLighting\t1\n}\n"),
            std::string::npos)
      << text;

  v->Zoom = -0.5f;
  QTV_Viewport* aux = viewports_->GetViewport(1);
  aux->TemporaryOverride = true;  // a load in progress: the stored lock is written
  const std::string auxText = Written([&](FILE* f) { aux->SaveToStream_Text(f, true); });
  aux->TemporaryOverride = false;
  EXPECT_NE(auxText.find("\tViewLocked\t1\n"), std::string::npos) << auxText;
  EXPECT_NE(auxText.find("\tCurrent\t0\n"), std::string::npos) << auxText;
  EXPECT_NE(Written([&](FILE* f) { v->SaveToStream_Text(f, true); }).find("\tZoom\t-0.50000000\n"), std::string::npos);

  // With this property set the save has to answer false and also leave the stream empty, without
  // even a block header.
  v->SetCustomPropertyBool("excludeFromSaving", true);
  EXPECT_TRUE(Written([&](FILE* f) { EXPECT_FALSE(v->SaveToStream_Text(f, true)); }).empty());
}

TEST_F(ViewportTextBlockTest, ReadsLinesWithoutRegardToCase) {
  QTV_Viewport v;
  v.HoldCamera();
  v.ViewLocked = false;
  v.AutoView = true;  // held for the setters; the reader acts regardless
  struct Case {
    const char* key;
    const char* value;
    bool consumed;
  };
  // The cases run in order on one viewport, and the checks below see the state they leave
  // together. Consumed does not mean stored: the 15-number DefaultRotationMatrix is consumed, yet
  // its element 0 stays 1 rather than 2.
  const Case cases[] = {
      {"zoom", "2", true},
      {"LookAt", "1 2 3", true},
      {"LookAt", "1 2", false},
      {"RotationMatrix", "0 0 -1 0 0 1 0 0 1 0 0 0 0 0 0", false},
      {"RotationMatrix", "0 0 -1 0 0 1 0 0 1 0 0 0 0 0 0 nan", false},
      {"DefaultRotationMatrix", "2 0 0 0 0 2 0 0 0 0 2 0 0 0 0", true},
      {"DisplayMode", "99", true},
      {"Textured", "0", true},
      {"Filter", "5", true},
      {"ViewLocked", "x", false},
      {"CopyViewportIndex", "x", true},
      {"NoSuchKey", "1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Line(&v, c.key, c.value), c.consumed) << c.key << " " << c.value;
  EXPECT_EQ(v.Zoom, 2.0f);
  EXPECT_EQ(v.LookAt[2], 3.0f);
  EXPECT_EQ(v.BackgroundOffset[0], 1.0f);
  // Both rejected matrix lines begin with 0, so a 1 here shows that neither was stored in part.
  EXPECT_EQ(v.RotationMatrix[0], 1.0f);
  EXPECT_EQ(v.InverseRotationMatrix[2], 0.0f);
  EXPECT_EQ(v.DefaultRotationMatrix[0], 1.0f);
  EXPECT_EQ(v.DisplayMode, 99);
  EXPECT_FALSE(v.HasShadingFlag(QTV_Viewport::kTextured));
  // The text was "5": a number other than 1 also turns the flag on.
  EXPECT_TRUE(v.HasShadingFlag(QTV_Viewport::kFilter));
  EXPECT_EQ(v.CopyViewportIndex, 0);
  EXPECT_FALSE(v.TemporaryOverride);
  EXPECT_TRUE(v.LoadedFromFile);

  EXPECT_TRUE(Line(&v, "RotationMatrix", "0 0 -1 0 0 1 0 0 1 0 0 0 0 0 0 1"));
  EXPECT_EQ(v.RotationMatrix[2], -1.0f);
  // The inverse holds the transpose: the -1 at index 2 (4*0+2) moves to index 8 (4*2+0).
  EXPECT_EQ(v.InverseRotationMatrix[8], -1.0f);
  EXPECT_TRUE(Line(&v, "MaterialChannelName", "Bump map two"));
  EXPECT_STREQ(v.MaterialChannelName.c_str(), "Bump map two");
}

TEST_F(ViewportTextBlockTest, FourBlocksSurviveAWriteAndRead) {
  viewports_->SetCurrentViewportIndex(2);
  QTV_Viewport* locked = viewports_->GetViewport(1);
  locked->SetViewLocked();
  locked->SetAutoView(false);
  QTV_Viewport* concave = viewports_->GetViewport(3);
  concave->SetDisplayMode(5);
  concave->ClearShadingFlags(QTV_Viewport::kFilter);
  concave->SetShadingFlags(QTV_Viewport::kWireFrame);
  const float look[3] = {4.0f, 5.0f, 6.0f};
  concave->TemporaryOverride = true;
  concave->MoveLookAt(look);
  concave->TemporaryOverride = false;
  concave->Zoom = 3.5f;

  const std::string text = Written([&](FILE* f) { EXPECT_TRUE(viewports_->SaveViewportBlocks(f)); });
  // A block named 7 changes no viewport and the reading goes on after it.
  const std::string extra = "viewport\t7\n{\n\tZoom\t9\n}\n";

  engine_->ResetScene();
  // Moving the index away from 2 means the later check for 2 can pass only through the text that
  // was read.
  viewports_->SetCurrentViewportIndex(0);
  // Shows that the reset undid the 5 set above, so a 5 found after reading comes from the block.
  EXPECT_EQ(viewports_->GetViewport(3)->DisplayMode, 3);
  EXPECT_TRUE(viewports_->GetViewport(1)->AutoView);  // the defaults: top view, following the main one
  ReadBlocks(extra + text);
  viewports_->ApplyLoadedCurrentViewport();

  EXPECT_EQ(viewports_->currentIndex, 2);
  EXPECT_TRUE(viewports_->GetViewport(1)->ViewLocked);
  EXPECT_FALSE(viewports_->GetViewport(1)->AutoView);
  QTV_Viewport* read = viewports_->GetViewport(3);
  EXPECT_EQ(read->DisplayMode, 5);
  EXPECT_FALSE(read->HasShadingFlag(QTV_Viewport::kFilter));
  EXPECT_TRUE(read->HasShadingFlag(QTV_Viewport::kWireFrame));
  EXPECT_EQ(read->LookAt[1], 5.0f);
  EXPECT_EQ(read->Zoom, 3.5f);
  for (int n = 0; n < 4; ++n) {
    EXPECT_TRUE(viewports_->GetViewport(n)->LoadedFromFile) << n;
    // Only the block named 7 carries a zoom of 9, so finding it in one of the four would mean that
    // block was applied to a real viewport.
    EXPECT_NE(viewports_->GetViewport(n)->Zoom, 9.0f) << n;
  }
}

}  // namespace
