// Materials, channels and bindings: defaults, flags from names, lookup,
// copying, resolution through ids, the text blocks and the map numbering of
// project files.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_TreeGroup.h"
#include "qtv_test_managers.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Gives the id in the 32-bit form that the tests store in bindingID and mapSourceID and compare
// with.
int32_t IdOf(const QTV_BaseClass* object) { return static_cast<int32_t>(object->GetID()); }

// What the writer leaves in a temporary file.
template <class Write>
std::string Written(Write&& write) {
  FILE* file = tmpfile();
  // The depth is a global, so a writer that did not put it back would pass its own depth on to the
  // next block written. The check runs for each text made through this helper.
  const int32_t depth = QTV_TextBlockDepth;
  write(file);
  EXPECT_EQ(QTV_TextBlockDepth, depth);
  std::string text;
  rewind(file);
  // `c` is an int so that EOF stays distinct from a byte of value 255.
  for (int c; (c = fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  fclose(file);
  return text;
}

// Reads `text` into the object as its block.
void Read(QTV_BaseClassA& object, const std::string& text) {
  // The object is filled in place: what the text does not mention keeps its earlier value, which
  // the reading tests rely on.
  FILE* file = tmpfile();
  fputs(text.c_str(), file);
  rewind(file);
  object.LoadFromStream_Text(file, false);
  fclose(file);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A map source named `name`, owned by the test.
std::unique_ptr<QTV_MaterialMapSource> Source(const char* name) {
  // The unique_ptr lets a test end a source early to see what its users then resolve to. Sources
  // made by the fixture's AddSource belong to the tree instead.
  auto source = std::make_unique<QTV_MaterialMapSource>();
  source->SetName("%s", name);
  return source;
}

}  // namespace

TEST(Material, NewMaterialHasTheSevenChannelsWithTheirDefaults) {
  // `value` is the starting Strength, and `rgb` is the one number expected in all three colour
  // components.
  struct Expected {
    const char* name;
    bool strength, colour, offset;
    float minimum, value, rgb;
  };
  // The rows are in child order, which the loop relies on. Displacement stands out: it alone has
  // an offset and a minimum of -1, so its strength can go either way from zero.
  const Expected expected[] = {
      {"Color", false, true, false, 0, 1, 1},        {"Transparency", true, false, false, 0, 0, 1},
      {"Bump", true, false, false, 0, 1, 1},         {"Displacement", true, false, true, -1, 1, 1},
      {"Specular", false, true, false, 0, 1, 0},     {"Ambient", false, true, false, 0, 1, 0},
      {"Glossy", true, false, false, 0, 0.1f, 1},
  };
  QTV_Material material;
  EXPECT_EQ(material.GetName(), "");
  EXPECT_TRUE(material.GetCustomPropertyBool("EXPANDABLE_ITEM"));
  EXPECT_EQ(material.index, -1);
  ASSERT_EQ(material.GetChildCount(), 7);
  for (int row = 0; row < 7; ++row) {
    SCOPED_TRACE(expected[row].name);
    // The cast checks that the child really is a channel; the name and the flags are read only
    // after that.
    auto* channel = dynamic_cast<QTV_MaterialChannel*>(material.GetChild(row).Raw());
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetName(), expected[row].name);
    EXPECT_EQ(channel->hasStrength, expected[row].strength);
    EXPECT_EQ(channel->hasColor, expected[row].colour);
    EXPECT_EQ(channel->hasOffset, expected[row].offset);
    EXPECT_TRUE(channel->viewable);
    EXPECT_FLOAT_EQ(channel->StrengthMin, expected[row].minimum);
    EXPECT_FLOAT_EQ(channel->StrengthMax, 1.0f);
    EXPECT_FLOAT_EQ(channel->Strength, expected[row].value);
    EXPECT_FLOAT_EQ(channel->Offset, 0.0f);
    for (float c : channel->color) EXPECT_FLOAT_EQ(c, expected[row].rgb);
    EXPECT_EQ(channel->bindingID, 0);
    EXPECT_EQ(channel->textureIndex, -1);
    EXPECT_TRUE(channel->GetCustomPropertyBool("manager/noRename"));
  }
  // Rows past either end give null rather than wrapping round or failing.
  EXPECT_EQ(material.GetChild(7).Raw(), nullptr);
  EXPECT_EQ(material.GetChild(-1).Raw(), nullptr);
  EXPECT_EQ(material.GetChild(0).Raw(), material.Color.Raw());
  EXPECT_EQ(material.Specular->GetHint(), QTV_UITextTable::GetText(596));
  // The named members must be the very objects in the child list, not equal ones, or an edit
  // through `material.Color` would not reach what is listed and saved.
  const QTV_MaterialChannel* cached[] = {material.Color, material.Transparency, material.Bump, material.Displacement,
                                         material.Specular, material.Ambient, material.Glossy};
  for (int row = 0; row < 7; ++row) EXPECT_EQ(cached[row], material.GetChild(row).Raw());
}

TEST(Material, FlagsFollowTheNameWithoutCase) {
  QTV_MaterialChannel displacement("dISPLACEMENT");
  EXPECT_TRUE(displacement.hasOffset);
  EXPECT_FALSE(displacement.hasColor);
  EXPECT_FLOAT_EQ(displacement.StrengthMin, -1.0f);
  // A name outside the seven gets both strength and colour but no offset. AddChannel and the text
  // reader give the same flags to such a channel.
  QTV_MaterialChannel sheen("Sheen");
  EXPECT_TRUE(sheen.hasStrength);
  EXPECT_TRUE(sheen.hasColor);
  EXPECT_FALSE(sheen.hasOffset);
  QTV_MaterialChannel named("Arm/Leg");
  // A slash in a name becomes an underscore, as it does in the names of material subsets.
  EXPECT_EQ(named.GetName(), "Arm_Leg");
}

TEST(Material, FindsChannelsByNameWithoutCase) {
  QTV_Material material;
  EXPECT_EQ(material.FindChannelByName("color"), material.Color.Raw());
  EXPECT_EQ(material.FindChannelByName("GLOSSY"), material.Glossy.Raw());
  EXPECT_EQ(material.FindChannelByName("Sheen"), nullptr);
  // A null name is allowed and finds nothing.
  EXPECT_EQ(material.FindChannelByName(nullptr), nullptr);
}

TEST(Material, CopyTakesNameAndNewChannelsButNotProperties) {
  QTV_Material source;
  source.SetName("%s", "Skin");
  source.SetCustomPropertyString("MATERIAL_SUBSET_NAME", "Torso");
  // The channel joins the material's child list, so it is not deleted here, and it brings the
  // count to eight.
  QTV_MaterialChannel* sheen = source.AddChannel("Sheen");
  sheen->Strength = 0.25f;
  // No binding is made for this number. It shows that a copy takes the id as it stands, without
  // resolving it.
  source.Color->bindingID = 4242;
  source.Color->color[1] = 0.5f;
  source.Displacement->Offset = 0.75f;
  source.Bump->StrengthMax = 3.0f;
  source.Bump->textureIndex = 6;
  source.Color->SetImportMapFileName("maps/skin.png");

  QTV_Material copy;
  // The old Color channel gets an import path so that the test can show it vanish: the channel is
  // replaced, not refilled.
  copy.Color->SetImportMapFileName("old.png");
  QTV_MaterialChannel* oldColor = copy.Color;
  copy.CopyFrom(source);
  EXPECT_EQ(copy.GetName(), "Skin");
  EXPECT_FALSE(copy.GetCustomPropertyString("MATERIAL_SUBSET_NAME") == "Torso");
  ASSERT_EQ(copy.GetChildCount(), 8);
  // CopyFrom deletes the target's former channels. A channel pointer taken before the call must
  // not be used after it; fetch it again from the material.
  EXPECT_FALSE(QTV_IsLive(oldColor));
  QTV_MaterialChannel* copiedSheen = copy.FindChannelByName("sheen");
  ASSERT_NE(copiedSheen, nullptr);
  // The copy has a channel object of its own, so later edits to one material's Sheen leave the
  // other's alone.
  EXPECT_NE(copiedSheen, sheen);
  EXPECT_TRUE(copiedSheen->hasStrength);
  EXPECT_TRUE(copiedSheen->hasColor);
  EXPECT_FALSE(copiedSheen->hasOffset);
  EXPECT_FLOAT_EQ(copiedSheen->Strength, 0.25f);
  // Both Color channels show the same map.
  EXPECT_EQ(copy.Color->bindingID, 4242);
  EXPECT_FLOAT_EQ(copy.Color->color[1], 0.5f);
  EXPECT_FLOAT_EQ(copy.Displacement->Offset, 0.75f);
  EXPECT_FLOAT_EQ(copy.Bump->StrengthMax, 3.0f);
  EXPECT_EQ(copy.Bump->textureIndex, 6);
  // The import path goes only to a channel that carried the property: the
  // copies are new channels, so none does.
  EXPECT_EQ(copy.Color->GetImportMapFileName(), "");
  // Copying straight between channels keeps the target object. `carrier` already has an import
  // path, so "x.png" gives way to "maps/skin.png"; `plain` has none and stays without.
  QTV_MaterialChannel carrier("Color");
  carrier.SetImportMapFileName("x.png");
  carrier.CopyFrom(*source.Color);
  EXPECT_EQ(carrier.GetImportMapFileName(), "maps/skin.png");
  QTV_MaterialChannel plain("Color");
  plain.CopyFrom(*source.Color);
  EXPECT_EQ(plain.GetImportMapFileName(), "");
}

// A channel reaches its map in two steps: bindingID names the binding, and the binding's
// mapSourceID names the source. Both are looked up by id at the time of the call, so deleting
// either one yields null instead of a dangling pointer.
TEST(Material, ChannelResolvesItsMapThroughLiveIdsOnly) {
  QTV_Material material;
  auto source = Source("skin");
  // No mesh takes this binding, so the test deletes it itself further down.
  auto* binding = new QTV_MaterialMapBinding();
  binding->mapSourceID = IdOf(source.get());
  material.Color->bindingID = IdOf(binding);
  EXPECT_EQ(material.Color->GetMapSource(), source.get());
  EXPECT_EQ(QTV_MaterialMapBinding::ResolveMapSource(material.Color), source.get());
  EXPECT_TRUE(material.UsesMapBinding(binding));

  // An id of another class is no binding.
  material.Bump->bindingID = IdOf(source.get());
  // The id belongs to a live object, but that object is a map source and not a binding, so a
  // matching id alone is not enough.
  EXPECT_EQ(material.Bump->GetMapSource(), nullptr);

  // The binding still lives here; only its source is gone. The second step of the lookup fails,
  // and the file name comes back empty.
  source.reset();
  EXPECT_EQ(material.Color->GetMapSource(), nullptr);
  EXPECT_EQ(material.Color->GetMapFileName(), "");
  delete binding;
  // The channel still holds the old id after the delete. It is not cleared, it just no longer
  // resolves.
  EXPECT_EQ(material.Color->GetBinding(), nullptr);
}

// ---------------------------------------------------------------------------
// Text blocks

TEST(MaterialText, UnboundChannelWritesAnEmptyFileNameAndNoIndex) {
  QTV_Material material;
  material.SetName("%s", "Skin");
  const std::string text = Written([&](FILE* file) { EXPECT_TRUE(material.SaveToStream_Text(file, true)); });
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(text.rfind("material\tSkin\n{\n", 0), 0u) << text;
  EXPECT_TRUE(Contains(text, "\tchannel\tColor\n\t{\n\t\tName\tColor\n")) << text;
  // The keys come in a fixed order with eight decimals. An unbound channel still writes its
  // MapFileName key, with nothing after the tab, and -1 as its index.
  EXPECT_TRUE(Contains(text,
                       "\t\tMapFileName\t\n"
                       "\t\tStrength\t1.00000000\n"
                       "\t\tOffset\t0.00000000\n"
                       "\t\tColor\t1.00000000 1.00000000 1.00000000\n"
                       "\t\tTextureIndex\t-1\n"
                       "\t}\n"))
      << text;
  EXPECT_TRUE(Contains(text, "\t\tStrength\t0.10000000\n"));  // Glossy
  // The channels follow in list order.
  EXPECT_LT(text.find("channel\tColor"), text.find("channel\tTransparency"));
  EXPECT_LT(text.find("channel\tAmbient"), text.find("channel\tGlossy"));
  EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

TEST(MaterialText, ExcludedObjectsWriteNothing) {
  QTV_Material material;
  material.SetCustomPropertyBool("excludeFromSaving", true);
  // An excluded object returns false and leaves the stream untouched, without even an empty block.
  EXPECT_EQ(Written([&](FILE* file) { EXPECT_FALSE(material.SaveToStream_Text(file, true)); }), "");

  QTV_Material other;
  // Excluding one channel drops just that block; the material and its next channel are still
  // written.
  other.Bump->SetCustomPropertyBool("excludeFromSaving", true);
  const std::string text = Written([&](FILE* file) { other.SaveToStream_Text(file, true); });
  EXPECT_FALSE(Contains(text, "channel\tBump"));
  EXPECT_TRUE(Contains(text, "channel\tDisplacement"));

  QTV_MaterialMapBinding binding;
  // A binding without a map source still counts as written: it returns true and leaves its id
  // line, with no braces round it.
  EXPECT_EQ(Written([&](FILE* file) { EXPECT_TRUE(binding.SaveToStream_Text(file, true)); }),
            "ID\t" + std::to_string(binding.GetID()) + "\n");
  binding.SetCustomPropertyBool("excludeFromSaving", true);
  EXPECT_EQ(Written([&](FILE* file) { EXPECT_FALSE(binding.SaveToStream_Text(file, true)); }), "");
}

TEST(MaterialText, ReadingFillsChannelsAndTakesLegacyKeys) {
  QTV_Material material;
  // "Diffuse" is the old word for Color and lands in that channel. "bump" finds the existing Bump
  // without regard to case, "Sheen" is new, and the Glossy block tries to take a name already in
  // use.
  Read(material,
       "material\tSkin\n{\n"
       "\tName\tSkin\n"
       "\tchannel\tDiffuse\n\t{\n"
       "\t\tName\tDiffuse\n"
       "\t\tMapFileName\tskin.png\n"
       "\t\tStrength\t0.5\n"
       "\t\tColor\t0.25\n"
       "\t\tunknownKey\tx\n\t\t{\n\t\t\tStrength\t0.9\n\t\t}\n"
       "\t}\n"
       "\tchannel\tSheen\n\t{\n\t\tStrength\tnot a number\n\t\tOffset\t0.125\n\t}\n"
       "\tchannel\tbump\n\t{\n\t\tName\tRelief\n\t}\n"
       "\tchannel\tGlossy\n\t{\n\t\tName\tcolor\n\t\tStrength\t0.5\n\t}\n"
       "}\n");
  EXPECT_EQ(material.GetName(), "Skin");
  EXPECT_EQ(material.Color->GetName(), "Color");
  // The nested Strength of 0.9 belongs to an unknown key, whose block is skipped whole, so 0.5
  // stays.
  EXPECT_FLOAT_EQ(material.Color->Strength, 0.5f);
  EXPECT_FLOAT_EQ(material.Color->color[0], 0.25f);
  EXPECT_FLOAT_EQ(material.Color->color[1], 1.0f);  // no number: kept
  QTV_MaterialChannel* sheen = material.FindChannelByName("Sheen");
  ASSERT_NE(sheen, nullptr);
  // Diffuse, bump and Glossy fill channels that are already there. Only Sheen is added: seven and
  // one make eight.
  EXPECT_EQ(material.GetChildCount(), 8);
  EXPECT_TRUE(sheen->hasStrength);
  EXPECT_TRUE(sheen->hasColor);
  // Text that is not a number reads as 0, whereas a colour component with no text at all keeps its
  // old value.
  EXPECT_FLOAT_EQ(sheen->Strength, 0.0f);
  EXPECT_FLOAT_EQ(sheen->Offset, 0.125f);
  // A "Name" key renames the channel and sets its flags again.
  auto* renamed = dynamic_cast<QTV_MaterialChannel*>(material.GetChild(2).Raw());
  ASSERT_NE(renamed, nullptr);
  // The channel is fetched by row, as its old name is gone. It keeps its place in the list, and
  // its flags now follow "Relief", which is not one of the seven.
  EXPECT_EQ(renamed->GetName(), "Relief");
  EXPECT_TRUE(renamed->hasColor);
  EXPECT_TRUE(renamed->hasStrength);
  // ... but never to the name of another channel of the material.
  EXPECT_EQ(material.Glossy->GetName(), "Glossy");
  // A refused name leaves the flags alone too, and the rest of the block is still read: Strength
  // becomes 0.5.
  EXPECT_FALSE(material.Glossy->hasColor);
  EXPECT_FLOAT_EQ(material.Glossy->Strength, 0.5f);
  // Refusing the duplicate keeps the lookup by name unambiguous.
  EXPECT_EQ(material.FindChannelByName("Color"), material.Color.Raw());

  // This channel has no material, so no other channel can hold the name. "diffuse" is turned into
  // "Color", and the flags change from strength to colour.
  QTV_MaterialChannel channel("Bump");
  Read(channel, "channel\tBump\n{\n\tName\tdiffuse\n}\n");
  EXPECT_EQ(channel.GetName(), "Color");
  EXPECT_TRUE(channel.hasColor);
  EXPECT_FALSE(channel.hasStrength);

  QTV_MaterialMapBinding binding;
  Read(binding, "{\n\tdummy\t0.5\n\tID\t17\n}\n");
  // The number in the file goes into savedID and not into mapSourceID, so reading by itself links
  // the binding to no map.
  EXPECT_EQ(binding.savedID, 17);
  EXPECT_EQ(binding.mapSourceID, 0);
  QTV_MaterialMapBinding other;
  Read(other, "{\n\tdummy\t0.5\n}\n");
  // Without an "ID" key savedID stays 0.
  EXPECT_EQ(other.savedID, 0);
}

TEST(MaterialText, TextureIndexTakesTheInputOffsetUnlessNone) {
  QTV_IOManagerInterface io;
  // The channel reader takes its offset from the manager registered under eIO. Being declared
  // after `io`, this object is destroyed before it.
  StandaloneManager standalone(QTV_Managers::eIO, &io);
  struct Case {
    int32_t offset;
    const char* written;
    int32_t expected;
  };
  // Only -1 means "no map" and is left unshifted; -2 with offset 3 becomes 1. 2147483647 + 5 does
  // not fit into 32 bits and gives -1 instead of wrapping round. "x" reads as 0.
  const Case cases[] = {
      {0, "2", 2}, {3, "2", 5}, {3, "-1", -1}, {3, "-2", 1}, {2147483647, "5", -1}, {0, "x", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written) + " + " + std::to_string(c.offset));
    io.SetCustomPropertyInt("INPUT_MAP_INDEX_OFFSET", c.offset);
    QTV_MaterialChannel channel("Color");
    Read(channel, std::string("channel\tColor\n{\n\tTextureIndex\t") + c.written + "\n}\n");
    EXPECT_EQ(channel.textureIndex, c.expected);
  }
}

TEST(MaterialText, WrittenMaterialReadsBackTheSame) {
  QTV_Material material;
  material.SetName("%s", "Eyes");
  // A new material has no Sheen, so this channel comes back only if reading creates it. The values
  // set here are exact in binary and in eight decimals, so the text loses nothing.
  material.AddChannel("Sheen")->Strength = 0.375f;
  material.Displacement->Strength = -0.5f;
  material.Displacement->Offset = 0.25f;
  material.Specular->color[2] = 0.75f;
  const std::string text = Written([&](FILE* file) { material.SaveToStream_Text(file, true); });

  QTV_Material read;
  Read(read, text);
  EXPECT_EQ(read.GetName(), "Eyes");
  // The counts must agree before the loop, which walks both lists by the same row and so checks
  // the channel order as well.
  ASSERT_EQ(read.GetChildCount(), material.GetChildCount());
  for (int row = 0; row < material.GetChildCount(); ++row) {
    auto* a = dynamic_cast<QTV_MaterialChannel*>(material.GetChild(row).Raw());
    auto* b = dynamic_cast<QTV_MaterialChannel*>(read.GetChild(row).Raw());
    ASSERT_NE(b, nullptr);
    SCOPED_TRACE(a->GetName());
    EXPECT_EQ(a->GetName(), b->GetName());
    EXPECT_FLOAT_EQ(a->Strength, b->Strength);
    EXPECT_FLOAT_EQ(a->Offset, b->Offset);
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(a->color[c], b->color[c]);
  }
}

// ---------------------------------------------------------------------------
// Map numbering of project files

class MaterialMapNumbering : public testing::Test {
 protected:
  // The code under test finds the maps through the registered manager, so its tree has to be in
  // place before the test body runs.
  void SetUp() override { maps_.mapTree = &tree_; }
  // The sources are deleted while the manager is still registered, because the fixture's members
  // are destroyed only after TearDown.
  void TearDown() override { tree_.DeleteChildren(); }

  // The tree owns the source from here on, and DeleteChildren frees it, so a test must not delete
  // it.
  QTV_MaterialMapSource* AddSource(const char* name) {
    auto* source = new QTV_MaterialMapSource();
    source->SetName("%s", name);
    tree_.AddMember(source);
    return source;
  }

  // The order of these three matters: members are destroyed in reverse, so the registration ends
  // before the manager goes, and the manager before the tree it points to.
  QTV_TopTreeGroup tree_;
  TestMapManager maps_;
  StandaloneManager standalone_{QTV_Managers::eMap, &maps_};
};

TEST_F(MaterialMapNumbering, AnUnsavedMapInFrontShiftsNoNumberAndEveryChannelRebindsToItsOwnMap) {
  // The excluded map stands first on purpose. If it were counted, skin would be numbered 1 and
  // eyes 2, and the channels would come back with the wrong maps.
  QTV_MaterialMapSource* scratch = AddSource("scratch");
  scratch->SetCustomPropertyBool("excludeFromSaving", true);
  QTV_MaterialMapSource* skin = AddSource("skin");
  QTV_MaterialMapSource* eyes = AddSource("eyes");
  skin->SetMapFileName("textures\\skin.png");  // a '\' read from a project becomes '/'
  std::vector<QTV_MaterialMapSource*> written;
  QTV_GetWrittenMapSources(written);
  EXPECT_EQ(written, (std::vector<QTV_MaterialMapSource*>{skin, eyes}));

  auto mesh = std::make_unique<QTV_Mesh>();
  auto* first = new QTV_Material();
  auto* second = new QTV_Material();
  mesh->AppendMaterial(first);
  mesh->AppendMaterial(second);
  QTV_MeshMaterialContainer& container = mesh->GetMaterialContainer();
  // The mesh is new and has no bindings yet, so `true` is what makes the container create one;
  // IdOf needs an object to read the id from.
  first->Color->bindingID = IdOf(container.FindMapBinding(skin, true));
  first->Bump->bindingID = IdOf(container.FindMapBinding(scratch, true));
  second->Color->bindingID = IdOf(container.FindMapBinding(eyes, true));
  // Two channels of different materials share skin's binding, so both must be written with skin's
  // number.
  second->Bump->bindingID = first->Color->bindingID;
  const std::string firstText = Written([&](FILE* file) { first->SaveToStream_Text(file, true); });
  const std::string secondText = Written([&](FILE* file) { second->SaveToStream_Text(file, true); });
  // Numbered among the written maps only: skin 0, eyes 1.
  std::vector<QTV_MaterialMapSource*> numbered;
  QTV_GetProjectMapSources(numbered);
  // This list also holds the map excluded from saving, so it must not be used to number channels:
  // skin is second in it but has the number 0.
  EXPECT_EQ(numbered, (std::vector<QTV_MaterialMapSource*>{scratch, skin, eyes}));
  EXPECT_TRUE(Contains(firstText, "\t\tTextureIndex\t0\n")) << firstText;
  // Unbound channels write -1 as well, so this line alone does not single out Bump; the check of
  // `a->Bump` after reading does.
  EXPECT_TRUE(Contains(firstText, "\t\tTextureIndex\t-1\n")) << firstText;
  EXPECT_TRUE(Contains(firstText, "\t\tMapFileName\ttextures/skin.png\n")) << firstText;
  EXPECT_TRUE(Contains(secondText, "\t\tTextureIndex\t1\n")) << secondText;
  EXPECT_TRUE(Contains(secondText, "\t\tTextureIndex\t0\n")) << secondText;

  // The file holds the written maps only, each under its number ("map 0",
  // "map 1"), which is also the order they come in.
  auto readSkin = Source("skin read");
  auto readEyes = Source("eyes read");
  // The position in this list is the map's number. The names differ from those saved, so the
  // channels can find their maps only by number.
  const std::vector<QTV_MaterialMapSource*> loaded = {readSkin.get(), readEyes.get()};
  auto loadedMesh = std::make_unique<QTV_Mesh>();
  auto* a = new QTV_Material();
  auto* b = new QTV_Material();
  Read(*a, firstText);
  Read(*b, secondText);
  loadedMesh->AppendMaterial(a);
  loadedMesh->AppendMaterial(b);
  EXPECT_EQ(a->Bump->textureIndex, -1);  // the unsaved map is not numbered
  // Until this call the channels hold only the numbers read from the text. It turns each usable
  // one into a binding owned by the mesh.
  loadedMesh->GetMaterialContainer().BindChannelsToLoadedMaps(loaded);
  EXPECT_EQ(a->Color->GetMapSource(), readSkin.get());
  EXPECT_EQ(a->Bump->GetMapSource(), nullptr);
  EXPECT_EQ(b->Color->GetMapSource(), readEyes.get());
  // Number 0 again, so this channel gets the same map as the first material's Color.
  EXPECT_EQ(b->Bump->GetMapSource(), readSkin.get());
  // One binding per map, the mesh's own; every index used up.
  EXPECT_EQ(a->Color->bindingID, b->Bump->bindingID);
  EXPECT_EQ(loadedMesh->GetMaterialContainer().GetMapList().size(), 2u);
  // A spent index goes back to -1, so no channel keeps a number that refers to a finished load.
  for (QTV_Material* m : {a, b})
    for (int row = 0; row < m->GetChildCount(); ++row)
      EXPECT_EQ(dynamic_cast<QTV_MaterialChannel*>(m->GetChild(row).Raw())->textureIndex, -1);
  // Both meshes go while the maps their bindings name are still alive; the tree's sources are
  // deleted only in TearDown.
  loadedMesh.reset();
  mesh.reset();
}

TEST_F(MaterialMapNumbering, AnIndexPastTheLoadedMapsBindsNothing) {
  auto only = Source("only");
  auto mesh = std::make_unique<QTV_Mesh>();
  auto* material = new QTV_Material();
  mesh->AppendMaterial(material);
  // With one map loaded, 0 is the only valid index: 1 is just past the end, and -7 is negative
  // without being the usual -1.
  material->Color->textureIndex = 1;
  material->Bump->textureIndex = -7;
  material->Glossy->bindingID = 99;  // stale, and not numbered: left alone
  mesh->GetMaterialContainer().BindChannelsToLoadedMaps({only.get()});
  EXPECT_EQ(material->Color->bindingID, 0);
  EXPECT_EQ(material->Bump->bindingID, 0);
  EXPECT_EQ(material->Glossy->bindingID, 99);
  // The index is used up even when it led to no map.
  EXPECT_EQ(material->Color->textureIndex, -1);
  // A failed index must not leave an unused binding behind in the mesh.
  EXPECT_TRUE(mesh->GetMaterialContainer().GetMapList().empty());
}
