/*
 * Checks the rules of single layers and their subclasses, then how they survive being written as
 * text and read back. The text tests go through two helpers: one saves an object to a test file
 * and returns what was written, the other feeds a brace-delimited block to an object. Saved text
 * starts with a header line that the loader is not given, so round trips cut it off first. One
 * test leaves text aside and follows layer records by ID through deletion and replacement.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/QTV_DisplayGroup.h"
#include "maps/QTV_LayerData.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "object/QTV_TextBlock.h"
#include "qtv_process_scope.h"
#include "qtv_test_text_file.h"

namespace {

// Loads the block text (from its "{") into the object.
void Load(QTV_BaseClass& object, const std::string& block) {
  QTV_TestTextFile file(block);
  object.LoadFromStream_Text(file.get(), false);
}

// The returned text alone can't tell a refused save from an empty one, so a caller that cares
// passes result to get the save's own return value.
std::string Saved(QTV_BaseClass& object, bool* result = nullptr) {
  QTV_TestTextFile file;
  const bool saved = object.SaveToStream_Text(file.get(), true);
  if (result) *result = saved;
  return file.Text();
}

}  // namespace

TEST(LayerDefinition, StrengthStateAndTypeFollowTheirRules) {
  QTV_ProcessStateScope scope;
  QTV_LayerDefinition layer;
  EXPECT_EQ(layer.GetState(), 0);
  EXPECT_FLOAT_EQ(layer.SetStrength(1.5f), 1.0f);
  EXPECT_FLOAT_EQ(layer.SetStrength(-0.2f), 0.0f);
  EXPECT_FLOAT_EQ(layer.GetStrength(), 0.0f);
  // 3 is outside the accepted states, so the call leaves the state at 0.
  layer.SetState(3);
  EXPECT_EQ(layer.GetState(), 0);
  // Unlock must not clear a hidden state: locked and hidden are values of one state, not separate
  // flags.
  layer.Hide();
  layer.Unlock();
  EXPECT_TRUE(layer.IsHidden());
  layer.Lock();
  layer.Hide();
  EXPECT_TRUE(layer.IsHidden());
  EXPECT_EQ(layer.GetTypeCount(), 0);
  std::string name;
  layer.GetTypeName(7, name);
  EXPECT_EQ(name, "undef");
  layer.GetCurrentTypeShortName(name);
  EXPECT_EQ(name, "undef");

  QTV_LayerDefinition other;
  other.SetName("Other");
  other.MinStrength = 0.25f;
  other.MaxStrength = 0.75f;
  other.Strength = 0.5f;
  // Written straight to the field, because SetState would not let 7 through. The target layer is
  // hidden at this point, so a copied 7 or a reset to 0 would both show.
  other.State = 7;
  layer.CopySettingsFrom(other);
  EXPECT_EQ(layer.GetName(), "Other");
  EXPECT_FLOAT_EQ(layer.MinStrength, 0.25f);
  // The copied range now limits the setter: 1.0 is cut to the new maximum, 0.75.
  EXPECT_FLOAT_EQ(layer.SetStrength(1.0f), 0.75f);
  EXPECT_TRUE(layer.IsHidden());  // an unknown state is not copied
}

// With both Locked and Hidden set, the layer ends hidden (2). An out-of-range State leaves 0, and
// a strength of 1.5 ends at 1.0.
TEST(LayerDefinition, KeysAreReadWithoutCase) {
  QTV_ProcessStateScope scope;
  struct Case {
    const char* lines;
    int32_t state;
    float strength;
  } cases[] = {
      {"Locked\t1\nHidden\t1\n", 2, 1.0f},
      {"locked\t0\n", 0, 1.0f},
      {"STATE\t3\n", 0, 1.0f},
      {"State\t2\n", 2, 1.0f},
      {"strength\t1.5\n", 0, 1.0f},
      {"Strength\t0.25\n", 0, 0.25f},
  };
  for (const Case& c : cases) {
    QTV_LayerDefinition layer;
    Load(layer, std::string("{\n") + c.lines + "}\n");
    EXPECT_EQ(layer.GetState(), c.state) << c.lines;
    EXPECT_FLOAT_EQ(layer.GetStrength(), c.strength) << c.lines;
  }
}

TEST(LayerDefinition, ExcludedLayersWriteNothingNotEvenAHeader) {
  QTV_ProcessStateScope scope;
  QTV_LayerDefinition plain;
  QTV_DisplayGroup group;
  QTV_MapLayer layer;
  for (QTV_LayerDefinition* each : std::vector<QTV_LayerDefinition*>{&plain, &group, &layer}) {
    each->SetCustomPropertyBool("excludeFromSaving", true, 0);
    // Starts true so that the false below can only come from the save itself.
    bool result = true;
    EXPECT_EQ(Saved(*each, &result), "");
    EXPECT_FALSE(result);
  }
  // Without the mark the plain layer opens its own block.
  plain.SetCustomPropertyBool("excludeFromSaving", false, 0);
  plain.SetName("Plain");
  // rfind with position 0 matches only at the very start, so this is a prefix test.
  EXPECT_EQ(Saved(plain).rfind("LayerDefinition\tPlain\n{\n", 0), 0u);
}

TEST(LayerDataSet, OrderedWalkDeletesADeletedLayersRecordUnlessItIsTheSet) {
  QTV_ProcessStateScope scope;
  QTV_LayerDataSet set;
  auto* kept = new QTV_LayerDefinition;
  auto* gone = new QTV_LayerDefinition;
  auto* own = new QTV_LayerDefinition;
  auto* keptRecord = new QTV_LayerData;
  auto* goneRecord = new QTV_LayerData;
  kept->RegisterLayerData(&set, keptRecord);
  gone->RegisterLayerData(&set, goneRecord);
  // Records the set itself as this layer's data. Dropping that entry must not delete the set,
  // which here lives on the stack.
  set.SetLayerDataID(own->GetID(), set.GetID());
  EXPECT_EQ(kept->DataSetIDs.count(set.GetID()), 1u);
  // The ID is kept because the record is gone after the walk and its pointer could no longer be
  // used; looking up the ID gives null instead.
  const uint32_t goneRecordId = goneRecord->GetID();
  delete gone;
  delete own;
  const auto& ordered = set.GetOrderedLayerData();
  ASSERT_EQ(ordered.size(), 1u);
  EXPECT_EQ(ordered[0].dataID, keptRecord->GetID());
  EXPECT_EQ(QTV_BaseClassA::GetByID(goneRecordId), nullptr);
  EXPECT_EQ(QTV_BaseClassA::GetByID(set.GetID()), &set);
  // A second record for the same layer replaces (and deletes) the first.
  const uint32_t firstId = keptRecord->GetID();
  auto* second = new QTV_LayerData;
  kept->RegisterLayerData(&set, second);
  EXPECT_EQ(QTV_BaseClassA::GetByID(firstId), nullptr);
  EXPECT_EQ(set.FindLayerDataID(kept->GetID()), second->GetID());
  delete kept;
}

TEST(DisplayGroup, DefaultsAndTheLayerBlock) {
  QTV_ProcessStateScope scope;
  QTV_DisplayGroup group;
  EXPECT_FLOAT_EQ(group.Color[0], 0.7f);
  EXPECT_FLOAT_EQ(group.Color[1], 0.7f);
  EXPECT_FLOAT_EQ(group.Color[2], 0.8f);
  EXPECT_EQ(group.Number, 0);
  EXPECT_FALSE(group.IsFixed);
  EXPECT_TRUE(group.GetCustomPropertyBool("displayGroups/rigidEdges"));
  EXPECT_TRUE(group.GetCustomPropertyBool("export/Template/doExport"));

  group.SetName("Arm");
  group.Number = 5;
  group.IsFixed = true;
  // 0.125 is exact in binary and prints as 0.12500000, while the untouched 0.7f and 0.8f print as
  // 0.69999999 and 0.80000001.
  group.Color[0] = 0.125f;
  group.Lock();
  const std::string text = Saved(group);
  EXPECT_EQ(text.rfind("layer\tArm\n{\n", 0), 0u) << text;
  const size_t property = text.find("property");
  const size_t state = text.find("State\t1\n");
  const size_t strength = text.find("Strength\t1.00000000\n");
  const size_t color = text.find("Color\t0.12500000 0.69999999 0.80000001\n");
  // These must come before the order checks: npos is the largest size_t, so a missing key on the
  // right of a less-than would pass.
  ASSERT_NE(property, std::string::npos);
  ASSERT_NE(state, std::string::npos);
  ASSERT_NE(strength, std::string::npos);
  ASSERT_NE(color, std::string::npos) << text;
  EXPECT_LT(text.find("Name\tArm"), property);
  EXPECT_LT(property, state);
  EXPECT_LT(state, strength);
  EXPECT_LT(strength, color);
  // Number is 5 and IsFixed is true here, yet neither is written; a file can't restore them.
  EXPECT_EQ(text.find("Number"), std::string::npos);
  EXPECT_EQ(text.find("Fixed"), std::string::npos);

  QTV_DisplayGroup loaded;
  // Only two of three colour components are given; the third keeps its default, 0.8.
  Load(loaded, "{\nColor\t0.1 0.2\nHidden\t1\n}\n");
  EXPECT_FLOAT_EQ(loaded.Color[0], 0.1f);
  EXPECT_FLOAT_EQ(loaded.Color[1], 0.2f);
  EXPECT_FLOAT_EQ(loaded.Color[2], 0.8f);
  EXPECT_TRUE(loaded.IsHidden());

  QTV_DisplayGroup copy;
  // Unlike the saved text, a direct copy carries Number and IsFixed too.
  copy.CopyFrom(group);
  EXPECT_EQ(copy.GetName(), "Arm");
  EXPECT_EQ(copy.Number, 5);
  EXPECT_TRUE(copy.IsFixed);
  EXPECT_TRUE(copy.IsLocked());
}

TEST(MapLayerBlock, KeepsBlendTypeStrengthStateAndBase) {
  QTV_ProcessStateScope scope;
  QTV_MapLayer layer;
  EXPECT_EQ(layer.GetTypeCount(), 30);
  EXPECT_FALSE(layer.IsBase);
  EXPECT_TRUE(layer.GetCustomPropertyBool("export/Template/doExport"));
  layer.SetName("Paint");
  layer.SetTypeIndex(4);
  layer.SetStrength(0.5f);
  layer.Hide();
  layer.IsBase = true;
  const std::string text = Saved(layer);
  EXPECT_EQ(text.rfind("mapLayer\tPaint\n{\n", 0), 0u) << text;
  QTV_MapLayer loaded;
  // The header is cut off, so the name checked below has to come from inside the block.
  Load(loaded, text.substr(text.find('{')));
  EXPECT_EQ(loaded.GetName(), "Paint");
  EXPECT_EQ(loaded.GetTypeIndex(), 4);
  EXPECT_FLOAT_EQ(loaded.GetStrength(), 0.5f);
  EXPECT_TRUE(loaded.IsHidden());
  EXPECT_TRUE(loaded.IsBase);
}

// A group read back makes current the layer that was saved current, wherever
// it stands; the others keep their states.
TEST(MapLayerBlock, TheGroupReadBackHasTheSavedCurrentLayer) {
  QTV_ProcessStateScope scope;
  for (int current = 0; current < 3; ++current) {
    SCOPED_TRACE(current);
    QTV_MapLayerGroup group;
    group.SetName("Image Map Layers");
    std::vector<QTV_LayerDefinition*> made;
    for (const char* name : {"Background", "Paint", "Shade"}) {
      made.push_back(group.CreateLayer());
      // SetName takes a format string, so the name is passed as an argument.
      made.back()->SetName("%s", name);
    }
    made[2]->Hide();
    made[1]->Lock();
    QTV_LayerGroup::SetCurrentLayer(&group, made[static_cast<size_t>(current)]);
    const std::string text = Saved(group);

    QTV_MapLayerGroup loaded;
    Load(loaded, text.substr(text.find('{')));
    std::vector<QTV_LayerDefinition*> read;
    QTV_LayerGroup::CollectLayers(&loaded, read);
    ASSERT_EQ(read.size(), 3u) << text;
    EXPECT_EQ(QTV_LayerGroup::GetCurrentLayer(&loaded), read[static_cast<size_t>(current)]) << text;
    for (size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i]->GetName(), made[i]->GetName());
      // Compared with the source layer after it was made current, so any state change that causes
      // is expected in the loaded group as well.
      EXPECT_EQ(read[i]->GetState(), made[i]->GetState()) << read[i]->GetName();
      // Exactly one layer may carry the Current flag, at the saved position.
      EXPECT_EQ(read[i]->Current, i == static_cast<size_t>(current)) << read[i]->GetName();
    }
  }
}
