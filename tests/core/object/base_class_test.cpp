/*
 * Tests the engine's object base class: how ids are handed out and looked up, how flags, names and
 * custom properties behave, and how an object is written to and read from a text block. Two small
 * descendants serve as subjects, one plain and one with a key and a nested block. The text tests
 * go through Saved and Load, which hand a temporary file to the object. Ids and QTV_TextBlockDepth
 * are shared by the process, so Saved puts the depth back to 0 after each use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "object/QTV_BaseClass.h"
#include "base/QTV_Memory.h"
#include "object/QTV_TextBlock.h"
#include "core/object/text_file_test_support.h"

namespace {

// An engine object that writes its block with the keyword K and no lines of its own.
class PlainObject : public QTV_BaseClass {
 public:
  // The exclusion check comes before the block is opened, because constructing TStartTextFileBlock
  // starts the block in the file; checked later, an excluded object would still leave an empty
  // block. The block closes when the local is destroyed, after the base class has written its
  // lines.
  bool SaveToStream_Text(FILE* file, bool openBlock) override {
    if (GetCustomPropertyBool("excludeFromSaving")) return false;
    TStartTextFileBlock block("K", GetName().c_str(), file, openBlock);
    return QTV_BaseClass::SaveToStream_Text(file, openBlock);
  }
};

// A descendant with a key and a nested block of its own.
class ShapeObject : public QTV_UserAsset {
 public:
  bool SaveToStream_Text(FILE* file, bool openBlock) override {
    if (GetCustomPropertyBool("excludeFromSaving")) return false;
    TStartTextFileBlock block("shape", GetName().c_str(), file, openBlock);
    if (!QTV_UserAsset::SaveToStream_Text(file, openBlock)) return false;
    QTV_WriteKeyInt(file, "Sides", sides);
    {
      // The inner scope ends the corner block before the outer one closes, so the braces nest
      // correctly.
      TStartTextFileBlock inner("corner", "", file, true);
      QTV_WriteKeyFloat8(file, "x", corner);
    }
    return true;
  }
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override {
    QTV_TextBlockLine line(key, value);
    // The base class sees the line first, so common keys such as Name are settled there and the
    // keys below are tried on what it left over.
    if (line.SetHandled(QTV_UserAsset::LoadFromStream_Text_ConsiderCommand(file, key, value))) return true;
    if (line.IsKey("Sides")) {
      line.GetInt(sides);
    } else if (line.IsKey("corner")) {
      Corner reader;
      // The corner line has already been read as key and value, so this load starts at the opening
      // brace, whereas Load below starts at a name line; the loader has to cope with both.
      reader.LoadFromStream_Text(file, false);
      corner = reader.x;
    }
    return line.WasHandled();
  }

  // Passes nothing on to the base class, so a Name inside a corner block counts as unhandled. The
  // functions above can use the type before its declaration because member bodies see the complete
  // class.
  struct Corner : public QTV_BaseClass {
    bool LoadFromStream_Text_ConsiderCommand(FILE*, const QTV_String& key, const QTV_String& value) override {
      QTV_TextBlockLine line(key, value);
      if (line.IsKey("x")) line.GetFloat(x);
      return line.WasHandled();
    }
    float x = 0;
  };

  int32_t sides = 0;
  float corner = 0;
};

// Saves at the given depth and returns the bytes written. The save's own result is ignored, so an
// excluded object simply gives an empty string. The save must leave the depth as it found it.
std::string Saved(QTV_BaseClass& object, int depth = 0) {
  TempFile file;
  QTV_TextBlockDepth = depth;
  object.SaveToStream_Text(file.get(), true);
  EXPECT_EQ(QTV_TextBlockDepth, depth);
  QTV_TextBlockDepth = 0;
  return file.Content();
}

void Load(QTV_BaseClass& object, const std::string& text) {
  TempFile file(text);
  EXPECT_TRUE(object.LoadFromStream_Text(file.get(), false));
}

// ---------------------------------------------------------------------------
// Ids and the registry

TEST(BaseClass, GlobalPropertiesAreTheFirstObject) {
  EXPECT_EQ(QTV_GlobalCustomProperties.GetID(), 70000u);
  EXPECT_EQ(QTV_BaseClassA::GetFirstID(), 70000u);
}

TEST(BaseClass, IdsCountUpAndAreNeverReused) {
  auto first = std::make_unique<PlainObject>();
  const uint32_t id = first->GetID();
  EXPECT_GT(id, 70000u);
  // The first object is gone before the next is built, so a registry that recycled ids would give
  // its number again. With id 70001 the next two must be 70002 and 70003.
  first.reset();
  PlainObject second;
  PlainObject third;
  EXPECT_EQ(second.GetID(), id + 1);
  EXPECT_EQ(third.GetID(), id + 2);
}

TEST(BaseClass, NewObjectDefaults) {
  PlainObject object;
  EXPECT_FALSE(object.IsReadOnly());
  EXPECT_TRUE(object.IsEnabled());
  EXPECT_TRUE(object.IsCollapsed());
  EXPECT_FALSE(object.IsHighlighted());
  EXPECT_FALSE(object.Current);
  EXPECT_EQ(object.GetRelatedID(), -1);
  EXPECT_TRUE(object.GetDescendantFlag());
  EXPECT_FALSE(object.IsWritten());
  EXPECT_EQ(object.GetName(), "");
  EXPECT_EQ(object.GetHint(), "");
  EXPECT_STREQ(object.GetOwnedText(), "");
  EXPECT_EQ(object.GetMemorySize(), 0u);
  EXPECT_EQ(object.GetChildCount(), 0);
  EXPECT_EQ(object.GetChild(0).Raw(), nullptr);
  EXPECT_TRUE(object.IsRegistered());
}

TEST(BaseClass, FlagOperations) {
  PlainObject object;
  object.SetReadOnly(true);
  object.Disable();
  object.SetCollapsed(false);
  object.SetHighlighted(true);
  EXPECT_TRUE(object.IsReadOnly());
  EXPECT_FALSE(object.IsEnabled());
  EXPECT_FALSE(object.IsCollapsed());
  EXPECT_TRUE(object.IsHighlighted());
  object.Enable();
  EXPECT_TRUE(object.IsEnabled());
  object.SetEnabled(false);
  EXPECT_FALSE(object.IsEnabled());
}

TEST(BaseClass, SetNameReplacesSeparators) {
  PlainObject object;
  // The text goes through %s because it contains a percent sign, which would otherwise be read as
  // a conversion. The colon, slash, backslash and percent sign each become an underscore.
  object.SetName("%s", "a:b/c\\d%e");
  EXPECT_EQ(object.GetName(), "a_b_c_d_e");
  object.SetName(nullptr);
  EXPECT_EQ(object.GetName(), "a_b_c_d_e");
  object.SetName("Sphere %d", 2);
  EXPECT_EQ(object.GetName(), "Sphere 2");
}

TEST(BaseClass, SetHintKeepsTheText) {
  PlainObject object;
  object.SetHint("%s", "a:b/c");
  EXPECT_EQ(object.GetHint(), "a:b/c");
  object.SetHint(nullptr);
  EXPECT_EQ(object.GetHint(), "a:b/c");
}

TEST(BaseClass, OwnedText) {
  PlainObject object;
  std::string text = "Group/Arms";
  object.SetOwnedText(text.c_str());
  // Changing the caller's buffer shows that the object holds a copy.
  text[0] = 'X';
  EXPECT_STREQ(object.GetOwnedText(), "Group/Arms");
  object.SetOwnedText("Legs");
  EXPECT_STREQ(object.GetOwnedText(), "Legs");
  // Unlike a null name or hint, a null text clears the stored one.
  object.SetOwnedText(nullptr);
  EXPECT_STREQ(object.GetOwnedText(), "");
}

TEST(BaseClass, GetByID) {
  auto object = std::make_unique<PlainObject>();
  const uint32_t id = object->GetID();
  EXPECT_EQ(QTV_BaseClassA::GetByID(id), static_cast<QTV_BaseClass*>(object.get()));
  EXPECT_EQ(QTV_BaseClassA::GetByID(0), nullptr);
  object->RegisterID();  // already registered: no change
  EXPECT_EQ(QTV_BaseClassA::GetByID(id), static_cast<QTV_BaseClass*>(object.get()));
  object.reset();
  EXPECT_EQ(QTV_BaseClassA::GetByID(id), nullptr);

  PlainObject holder;
  // A custom property draws its id from the same registry, so the number is in use but must not
  // come back as an engine object.
  holder.SetCustomPropertyInt("n", 1);
  uint32_t propertyID = 0;
  {
    // The registry lock is never taken under a property lock.
    ThreadLockerGuard guard(&holder.GetPropertyLock());
    const QTV_CustomProperty* property = holder.FindCustomProperty("n");
    ASSERT_NE(property, nullptr);
    propertyID = property->GetID();
  }
  EXPECT_EQ(QTV_BaseClassA::GetByID(propertyID), nullptr);  // not a QTV_BaseClass
}

TEST(BaseClass, IdsAreUniqueAcrossThreads) {
  // The outer vector has its full size before the threads start, and each thread appends to its
  // own element, so the lists need no lock.
  std::vector<std::vector<uint32_t>> ids(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&ids, t] {
      for (int i = 0; i < 500; ++i) {
        PlainObject object;
        ids[t].push_back(object.GetID());
      }
    });
  for (auto& thread : threads) thread.join();
  std::set<uint32_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  // 4 threads times 500 objects gives 2000 ids; a duplicate would collapse in the set and lower
  // the count.
  EXPECT_EQ(all.size(), 2000u);
}

TEST(UserAsset, ExportMarkAndListing) {
  auto asset = std::make_unique<ShapeObject>();
  EXPECT_TRUE(asset->GetCustomPropertyBool("export/Template/doExport"));
  {
    ThreadLockerGuard guard(&asset->GetPropertyLock());
    const QTV_CustomProperty* mark = asset->FindCustomProperty("export/Template/doExport");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->Type, CustomPropertyType_Bool);
    EXPECT_EQ(mark->Flags, CustomPropertyFlag_Saved);
  }
  PlainObject plain;
  // The list starts with an object that is no user asset, which shows that the call replaces the
  // contents instead of adding to them.
  std::vector<QTV_BaseClass*> list = {&plain};
  QTV_UserAsset::GetAllUserAssets(list);
  EXPECT_NE(std::find(list.begin(), list.end(), static_cast<QTV_BaseClass*>(asset.get())), list.end());
  EXPECT_EQ(std::find(list.begin(), list.end(), static_cast<QTV_BaseClass*>(&plain)), list.end());
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                             [](QTV_BaseClass* a, QTV_BaseClass* b) { return a->GetID() < b->GetID(); }));
  QTV_BaseClass* gone = asset.get();
  asset.reset();
  QTV_UserAsset::GetAllUserAssets(list);
  EXPECT_EQ(std::find(list.begin(), list.end(), gone), list.end());
}

TEST(ObjectRegistry, CollectAllObjectsListsEveryEngineObjectInIdOrder) {
  PlainObject first;
  auto second = std::make_unique<ShapeObject>();
  QTV_CustomProperty property;  // registered, but no engine object: not listed
  std::vector<QTV_BaseClass*> list = {&first};
  QTV_BaseClassA::CollectAllObjects(list);
  const auto listed = [&](QTV_BaseClass* item) { return std::find(list.begin(), list.end(), item) != list.end(); };
  EXPECT_TRUE(listed(&first));
  EXPECT_TRUE(listed(second.get()));
  for (QTV_BaseClass* item : list) EXPECT_NE(dynamic_cast<QTV_BaseClassA*>(item), &property);
  EXPECT_EQ(std::count(list.begin(), list.end(), &first), 1) << "the list starts empty";
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                             [](QTV_BaseClass* a, QTV_BaseClass* b) { return a->GetID() < b->GetID(); }));
  QTV_BaseClass* gone = second.get();
  second.reset();
  QTV_BaseClassA::CollectAllObjects(list);
  EXPECT_FALSE(listed(gone));
}

// ---------------------------------------------------------------------------
// Text persistence of objects

TEST(ObjectText, SphereBlockBytes) {
  // Reach the id 70010 when this process has not yet gone past it.
  auto sphere = std::make_unique<PlainObject>();
  while (sphere->GetID() < 70010) sphere = std::make_unique<PlainObject>();
  // A new object takes a higher id, so the loop above ends. When the process is already past 70010
  // it does not run, and the expected text uses the actual id.
  sphere->SetName("Sphere");
  const std::string id = std::to_string(sphere->GetID());
  EXPECT_EQ(Saved(*sphere, 1),
            "\tK\tSphere\n\t{\n\t\tName\tSphere\n\t\tReadOnly\t0\n\t\tCollapsed\t1\n\t\tID\t" + id + "\n\t}\n");
  sphere->Current = true;
  sphere->SetReadOnly(true);
  sphere->SetCollapsed(false);
  EXPECT_EQ(Saved(*sphere), "K\tSphere\n{\n\tName\tSphere\n\tReadOnly\t1\n\tCollapsed\t0\n\tID\t" + id +
                                "\n\tCurrent\t1\n}\n");
}

TEST(ObjectText, ExcludedObjectWritesNothing) {
  PlainObject object;
  object.SetCustomPropertyBool("excludeFromSaving", true);
  EXPECT_EQ(Saved(object), "");
}

TEST(ObjectText, CommonKeysOnLoad) {
  PlainObject object;
  const uint32_t id = object.GetID();
  // Keys match without regard to case, the name gets the same separator replacement as in SetName,
  // and the ID in the file is ignored, so the object keeps the number it is registered under.
  Load(object, "K\tx\n{\n\tname\ta/b\n\tReadOnly\t1\n\tCURRENT\t1\n\tCollapsed\t0\n\tID\t5\n}\n");
  EXPECT_EQ(object.GetName(), "a_b");
  EXPECT_TRUE(object.IsReadOnly());
  EXPECT_TRUE(object.Current);
  EXPECT_TRUE(object.IsCollapsed());  // written, not read
  EXPECT_EQ(object.GetID(), id);
}

TEST(ObjectText, UnknownKeysAndNestedBlocksAreSkipped) {
  PlainObject object;
  // The inner Name must not reach the object, and the bare braces inside the group count too: with
  // the depth lost, the load would end at the wrong brace.
  TempFile file("K\tx\n{\n\tfoo\t1\n\tgroup\tg\n\t{\n\t\tName\tinner\n\t\t{\n\t\t}\n\t}\n\tName\touter\n}\nnext\n");
  object.LoadFromStream_Text(file.get(), false);
  EXPECT_EQ(object.GetName(), "outer");
  char line[1000];
  QTV_ReadTextBlockLine(file.get(), line);
  EXPECT_STREQ(line, "next");
}

TEST(ObjectText, RewindRestoresThePosition) {
  PlainObject object;
  TempFile file("K\tx\n{\n\tName\tA\n}\nnext\n");
  object.LoadFromStream_Text(file.get(), true);
  EXPECT_EQ(object.GetName(), "A");
  char line[1000];
  QTV_ReadTextBlockLine(file.get(), line);
  EXPECT_STREQ(line, "K\tx");
}

TEST(ObjectText, DamagedBlocksReadWhatIsThere) {
  // Nothing at all, no opening brace, no closing brace, and a nested block left open at the end.
  // Load checks that each one still reports success.
  const char* texts[] = {"", "no brace\n", "K\tx\n{\n\tName\tA", "K\tx\n{\n\tName\tA\n\t{\n\t\tdeep\t1\n"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    PlainObject object;
    Load(object, text);
  }
}

TEST(ObjectText, DescendantRoundTripWithPropertiesLfAndCrLf) {
  ShapeObject shape;
  shape.SetName("Cube");
  shape.sides = 6;
  shape.corner = 0.25f;
  shape.SetCustomPropertyString("import/source", "cube.obj", CustomPropertyFlag_Saved);
  shape.SetCustomPropertyFloat("scale", 1.5f, CustomPropertyFlag_Saved);
  // The array is handed to the property and the test does not free it, so it comes from QTV_Malloc
  // and not from the stack.
  float* array = static_cast<float*>(QTV_Malloc(3 * sizeof(float)));
  array[0] = 1.0f;
  array[1] = -2.0f;
  array[2] = 0.125f;
  shape.SetCustomPropertyFloatArray("hair/rootDistanceMap", array, 3, CustomPropertyFlag_Saved);
  shape.SetCustomPropertyInt("scratch", 3);  // not saved
  const std::string text = Saved(shape);
  // The binary run of the float array stays as written; only the text lines change.
  const size_t runStart = text.find("DATA_BEGIN\n") + 11;
  // Searched from the end, so that bytes within the run that happen to look like the marker are
  // not taken for it.
  const size_t runEnd = text.rfind("\nDATA_END");
  const std::string crlf =
      ToCrLf(text.substr(0, runStart)) + text.substr(runStart, runEnd - runStart) + ToCrLf(text.substr(runEnd));
  for (const std::string& variant : {text, crlf}) {
    ShapeObject copy;
    // Construction sets this mark to true, so it is turned off first; a true value afterwards must
    // have come from the file.
    copy.SetCustomPropertyBool("export/Template/doExport", false);
    Load(copy, variant);
    EXPECT_EQ(copy.GetName(), "Cube");
    EXPECT_EQ(copy.sides, 6);
    EXPECT_EQ(copy.corner, 0.25f);
    EXPECT_EQ(copy.GetCustomPropertyString("import/source"), "cube.obj");
    EXPECT_EQ(copy.GetCustomPropertyFloat("scale"), 1.5f);
    EXPECT_TRUE(copy.GetCustomPropertyBool("export/Template/doExport"));
    EXPECT_FALSE(copy.HasCustomProperty("scratch"));
    int32_t count = 0;
    const float* read = copy.GetCustomPropertyFloatArray("hair/rootDistanceMap", &count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(read[1], -2.0f);
    EXPECT_EQ(read[2], 0.125f);
  }
}

}  // namespace
