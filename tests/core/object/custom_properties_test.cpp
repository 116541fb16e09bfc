/*
 * Exercises named, typed properties attached to an object, first in memory and then as text
 * blocks. The first group covers setting and getting, flags, the fallback to a global container,
 * ownership of float arrays, copying and use from several threads. The second group saves objects
 * to temporary files or loads them from handwritten text, and compares the exact output, the
 * resulting properties and the warnings reported. The global container, the block depth and the
 * warning handler are shared by the whole process, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "object/QTV_BaseClass.h"
#include "base/QTV_Memory.h"
#include "object/QTV_TextBlock.h"
#include "platform/QTV_OS.h"
#include "core/object/text_file_test_support.h"

namespace {

class Holder : public QTV_BaseClass {};

// The array comes from QTV_Malloc because the container that receives it takes it over and frees
// it later; the tests never free it themselves. Values rise by one, so NewFloats(1000, -3) ends at
// 996.
float* NewFloats(int count, float start) {
  float* array = static_cast<float*>(QTV_Malloc(static_cast<uint64_t>(count) * sizeof(float)));
  for (int i = 0; i < count; ++i) array[i] = start + static_cast<float>(i);
  return array;
}

// Gives direct access to type and flags, which the getters do not return. The lock covers just the
// lookup, so the pointer may be used only while no other thread changes or removes the property. A
// missing name gives null.
const QTV_CustomProperty* Find(QTV_CustomPropertyContainer& container, const std::string& name) {
  ThreadLockerGuard guard(&container.GetPropertyLock());
  return container.FindCustomProperty(name);
}

// Writes a single property as if it were nested `depth` blocks deep and returns the text. The
// property must exist, since the result of Find is used unchecked. The depth is global and goes
// back to 0, or later output would be indented.
std::string SavedProperty(QTV_CustomPropertyContainer& container, const std::string& name, int depth) {
  TempFile file;
  QTV_TextBlockDepth = depth;
  const_cast<QTV_CustomProperty*>(Find(container, name))->SaveToStream_Text(file.get(), true);
  QTV_TextBlockDepth = 0;
  return file.Content();
}

// ---------------------------------------------------------------------------
// Values, types and flags

TEST(CustomProperties, EachTypeKeepsItsOwnMember) {
  Holder holder;
  holder.SetCustomPropertyInt("n", 5);
  // Setting a float under the same name changes the type but leaves the stored int alone, so both
  // getters still answer. Nothing is converted: the int 5 does not read as true, nor as the string
  // "5".
  holder.SetCustomPropertyFloat("n", 2.5f);
  EXPECT_EQ(holder.GetCustomPropertyInt("n"), 5);
  EXPECT_EQ(holder.GetCustomPropertyFloat("n"), 2.5f);
  EXPECT_EQ(Find(holder, "n")->Type, CustomPropertyType_Float);
  EXPECT_FALSE(holder.GetCustomPropertyBool("n"));
  EXPECT_EQ(holder.GetCustomPropertyString("n"), "");
}

TEST(CustomProperties, SettersAndGetters) {
  Holder holder;
  int target = 0;
  holder.SetCustomPropertyBool("b", true);
  holder.SetCustomPropertyPointer("p", &target);
  holder.SetCustomPropertyString("s", "text");
  holder.SetCustomPropertyString(std::string("s2"), "two");
  holder.SetCustomPropertyString("s3", std::string("three"));
  EXPECT_TRUE(holder.GetCustomPropertyBool("b"));
  EXPECT_EQ(holder.GetCustomPropertyPointer("p"), &target);
  EXPECT_EQ(holder.GetCustomPropertyString("s"), "text");
  EXPECT_EQ(holder.GetCustomPropertyString(std::string("s2")), "two");
  EXPECT_EQ(holder.GetCustomPropertyString("s3"), "three");
  EXPECT_EQ(holder.GetCustomPropertyCount(), 5);
  // Starting at -1 proves that the getter itself writes 0 when the name is missing.
  int32_t count = -1;
  EXPECT_EQ(holder.GetCustomPropertyFloatArray("missing", &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST(CustomProperties, EmptyStringNameCreatesNothing) {
  Holder holder;
  holder.SetCustomPropertyString("", "x");
  holder.SetCustomPropertyString(std::string(), "x");
  EXPECT_EQ(holder.GetCustomPropertyCount(), 0);
}

TEST(CustomProperties, FlagsAddUpUntilReset) {
  Holder holder;
  holder.SetCustomPropertyInt("f", 1, 2);
  // Flags from separate calls combine instead of the last one winning: 2 and then 4 leave 6.
  holder.SetCustomPropertyInt("f", 1, 4);
  EXPECT_EQ(Find(holder, "f")->Flags, 6);
  holder.SetCustomPropertyInt("f", 1, CustomPropertyFlag_Reset);
  EXPECT_EQ(Find(holder, "f")->Flags, 0);
}

TEST(CustomProperties, MissesFallBackToTheGlobalContainer) {
  Holder holder;
  EXPECT_FALSE(holder.GetCustomPropertyBool("excludeFromSaving"));
  QTV_GlobalCustomProperties.SetCustomPropertyBool("excludeFromSaving", true);
  QTV_GlobalCustomProperties.SetCustomPropertyInt("test/int", 7);
  QTV_GlobalCustomProperties.SetCustomPropertyString("test/string", "global");
  EXPECT_TRUE(holder.GetCustomPropertyBool("excludeFromSaving"));
  EXPECT_EQ(holder.GetCustomPropertyInt("test/int"), 7);
  EXPECT_EQ(holder.GetCustomPropertyString("test/string"), "global");
  // The getters fall back to the global container, but HasCustomProperty answers for the holder's
  // own properties alone.
  EXPECT_FALSE(holder.HasCustomProperty("test/int"));
  holder.SetCustomPropertyBool("excludeFromSaving", false);
  EXPECT_FALSE(holder.GetCustomPropertyBool("excludeFromSaving"));  // its own value wins
  // The global container outlives this test, so entries left behind would change what other tests
  // read on a miss.
  QTV_GlobalCustomProperties.RemoveCustomProperty("excludeFromSaving");
  QTV_GlobalCustomProperties.RemoveCustomProperty("test/int");
  QTV_GlobalCustomProperties.RemoveCustomProperty("test/string");
  EXPECT_EQ(holder.GetCustomPropertyInt("test/int"), 0);
}

TEST(CustomProperties, RemoveWithFlags) {
  Holder holder;
  const int flags[] = {2, 4, 8, 16, 12, 0};
  for (int f : flags) holder.SetCustomPropertyInt("p" + std::to_string(f), f, f);
  // The mask 12 is 4 + 8, and one shared bit is enough: the properties with flags 4, 8 and 12 go,
  // while 2, 16 and 0 stay.
  holder.RemoveCustomPropertiesWithFlags(12);
  for (int f : flags) {
    SCOPED_TRACE(f);
    EXPECT_EQ(holder.HasCustomProperty("p" + std::to_string(f)), (f & 12) == 0);
  }
  holder.RemoveCustomProperty("p2");
  holder.RemoveCustomProperty("never there");
  EXPECT_FALSE(holder.HasCustomProperty("p2"));
  holder.SetCustomPropertyInt("t", 1, CustomPropertyFlag_Temporary);
  holder.RemoveTemporaryCustomProperties();
  EXPECT_FALSE(holder.HasCustomProperty("t"));
  EXPECT_TRUE(holder.HasCustomProperty("p16"));
}

TEST(CustomProperties, FloatArrayOwnership) {
  Holder holder;
  float* first = NewFloats(4, 0);
  holder.SetCustomPropertyFloatArray("a", first, 4);
  holder.SetCustomPropertyFloatArray("a", first, 4);  // the same array again: kept, not freed
  int32_t count = 0;
  EXPECT_EQ(holder.GetCustomPropertyFloatArray("a", &count), first);
  EXPECT_EQ(count, 4);
  // Had the second call freed the array before storing the same pointer, this would read released
  // memory.
  EXPECT_EQ(first[3], 3.0f);
  float* second = NewFloats(2, 10);
  holder.SetCustomPropertyFloatArray("a", second, 2);  // the first array is freed
  EXPECT_EQ(holder.GetCustomPropertyFloatArray("a", &count), second);
  EXPECT_EQ(count, 2);
}

TEST(CustomProperties, CopyMakesSeparateArrays) {
  Holder source;
  source.SetCustomPropertyFloatArray("a", NewFloats(10, 1), 10, CustomPropertyFlag_MeshData);
  source.SetCustomPropertyString("s", "x", CustomPropertyFlag_Saved);
  Holder target;
  target.SetCustomPropertyInt("old", 1);
  // The copy replaces the target's contents instead of merging, so "old" disappears. Flags come
  // along, and the float array is duplicated so that each holder owns its own.
  target.CopyCustomPropertiesFrom(source);
  EXPECT_FALSE(target.HasCustomProperty("old"));
  int32_t sourceCount = 0, copyCount = 0;
  const float* from = source.GetCustomPropertyFloatArray("a", &sourceCount);
  const float* copy = target.GetCustomPropertyFloatArray("a", &copyCount);
  ASSERT_EQ(copyCount, 10);
  EXPECT_NE(copy, from);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(copy[i], from[i]);
  EXPECT_EQ(Find(target, "a")->Flags, CustomPropertyFlag_MeshData);
  EXPECT_EQ(target.GetCustomPropertyString("s"), "x");
  // Clearing the target before reading the source would lose everything here, as both are the same
  // object.
  target.CopyCustomPropertiesFrom(target);  // copying from itself keeps everything
  EXPECT_TRUE(target.HasCustomProperty("a"));
}

TEST(CustomProperties, TypeNames) {
  const char* names[] = {"UNKNOWN", "bool", "int", "float", "pointer", "float_array", "string", "UNKNOWN", "UNKNOWN",
                         "UNKNOWN"};
  for (int type = 0; type <= 9; ++type) EXPECT_EQ(QTV_CustomProperty::GetTypeName(type), names[type]) << type;
  EXPECT_EQ(QTV_CustomProperty::GetTypeName(-1), "UNKNOWN");
}

TEST(CustomProperties, ConcurrentUse) {
  Holder holder;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&holder, t] {
      for (int i = 0; i < 2000; ++i) {
        // The offset t makes the threads work on neighbouring names at once, and 17 names make
        // them collide often. Which sets and removals come last depends on scheduling, so the test
        // checks no values, just that no more than 17 properties exist at the end.
        const std::string name = "k" + std::to_string((i + t) % 17);
        holder.SetCustomPropertyInt(name, i);
        holder.GetCustomPropertyInt(name);
        if (i % 50 == 0) holder.RemoveCustomProperty(name);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_LE(holder.GetCustomPropertyCount(), 17);
}

// ---------------------------------------------------------------------------
// Property blocks

TEST(PropertyText, BoolBlockAtDepthOne) {
  Holder holder;
  holder.SetCustomPropertyBool("export/Template/doExport", true, CustomPropertyFlag_Saved);
  // At depth 1 the header and braces get one tab and the lines inside get two; slashes in the name
  // are written unchanged.
  EXPECT_EQ(SavedProperty(holder, "export/Template/doExport", 1),
            "\tproperty\texport/Template/doExport\n\t{\n\t\tpropertyType\tbool\n\t\tvalue\t1\n\t}\n");
}

TEST(PropertyText, ValueLines) {
  Holder holder;
  holder.SetCustomPropertyFloat("f", 0.5f, CustomPropertyFlag_Saved);
  holder.SetCustomPropertyInt("i", -42, CustomPropertyFlag_Saved);
  holder.SetCustomPropertyString("s", "Left Arm", CustomPropertyFlag_Saved);
  EXPECT_EQ(SavedProperty(holder, "f", 0), "property\tf\n{\n\tpropertyType\tfloat\n\tvalue\t0.50000000\n}\n");
  EXPECT_EQ(SavedProperty(holder, "i", 0), "property\ti\n{\n\tpropertyType\tint\n\tvalue\t-42\n}\n");
  EXPECT_EQ(SavedProperty(holder, "s", 0), "property\ts\n{\n\tpropertyType\tstring\n\tvalue\tLeft Arm\n}\n");
}

TEST(PropertyText, ContainerWritesSavedPropertiesInNameOrder) {
  Holder holder;
  holder.SetName("H");
  // "b" is set before "a" yet must come second in the file, which shows sorting by name. "c" lacks
  // the Saved flag and must not appear.
  holder.SetCustomPropertyInt("b", 2, CustomPropertyFlag_Saved);
  holder.SetCustomPropertyInt("a", 1, CustomPropertyFlag_Saved);
  holder.SetCustomPropertyInt("c", 3, CustomPropertyFlag_Temporary);
  TempFile file;
  EXPECT_TRUE(holder.SaveToStream_Text(file.get(), true));
  const std::string text = file.Content();
  const std::string id = std::to_string(holder.GetID());
  EXPECT_EQ(text, "Name\tH\nReadOnly\t0\nCollapsed\t1\nID\t" + id +
                      "\nproperty\ta\n{\n\tpropertyType\tint\n\tvalue\t1\n}\n"
                      "property\tb\n{\n\tpropertyType\tint\n\tvalue\t2\n}\n");
}

// Collects the warnings reported while it lives.
class WarningLog {
 public:
  // The handlers are stored before the new one is installed, so the destructor can restore them.
  // The lambda captures nothing, so the lines go to a static list that each new log clears; two
  // logs alive together would share it.
  WarningLog() : previous_(QTV_OS::GetHandlers()) {
    lines().clear();
    QTV_OS::SetWarningHandler([](const QTV_String& text) { lines().push_back(text.c_str()); });
  }
  ~WarningLog() { QTV_OS::SetHandlers(previous_); }
  WarningLog(const WarningLog&) = delete;
  WarningLog& operator=(const WarningLog&) = delete;

  static std::vector<std::string>& lines() {
    static std::vector<std::string> collected;
    return collected;
  }

 private:
  QTV_OS::Handlers previous_;
};

// A property that a file cannot hold is left out of the save with a warning;
// the save goes on with the object's other properties.
TEST(PropertyText, UnsavableTypesAreLeftOutWithAWarning) {
  for (int32_t type : {int32_t{CustomPropertyType_Pointer}, int32_t{CustomPropertyType_Unknown}, int32_t{9}}) {
    SCOPED_TRACE(type);
    Holder holder;
    holder.SetName("H");
    holder.SetCustomPropertyInt("a", 1, CustomPropertyFlag_Saved);
    {
      // A new property enters the registry: its lock comes first.
      ThreadLockerGuard registry(&QTV_BaseClassA::GetRegistryLock());
      ThreadLockerGuard guard(&holder.GetPropertyLock());
      // Created directly, because type 9 has no setter. The call needs both locks held.
      holder.FindOrCreateCustomProperty("p", type, CustomPropertyFlag_Saved);
    }
    holder.SetCustomPropertyInt("z", 26, CustomPropertyFlag_Saved);
    TempFile file;
    WarningLog warnings;
    bool wrote = false;
    EXPECT_EQ(RaisedError([&] { wrote = holder.SaveToStream_Text(file.get(), true); }), "");
    EXPECT_TRUE(wrote);
    const std::string text = file.Content();
    // By name, "a" comes before "p" and "z" after it, so finding "z" shows that the save continued
    // past the dropped property.
    EXPECT_NE(text.find("property\ta\n"), std::string::npos);
    EXPECT_EQ(text.find("property\tp\n"), std::string::npos);
    EXPECT_NE(text.find("property\tz\n{\n\tpropertyType\tint\n\tvalue\t26\n}\n"), std::string::npos);
    ASSERT_EQ(warnings.lines().size(), 1u);
    EXPECT_NE(warnings.lines()[0].find("Property type cannot be saved in files"), std::string::npos);
    EXPECT_NE(warnings.lines()[0].find("'p'"), std::string::npos);
    QTV_TextBlockDepth = 0;
  }
}

// A property block of a type that no save could write again (a pointer, the
// unknown type, a name not in the table, or no type at all) is refused with a
// warning naming it; the properties around it are read, and the object can be
// saved again.
TEST(PropertyText, UnreadableTypesAreRefusedWithAWarning) {
  Holder holder;
  holder.SetCustomPropertyInt("kept", 7, CustomPropertyFlag_Saved);
  TempFile file(
      "obj\tx\n{\n"
      "\tproperty\tbefore\n\t{\n\t\tpropertyType\tint\n\t\tvalue\t1\n\t}\n"
      "\tproperty\tpointer\n\t{\n\t\tpropertyType\tpointer\n\t\tvalue\t1234\n\t}\n"
      "\tproperty\tunknown\n\t{\n\t\tpropertyType\tunknown\n\t}\n"
      "\tproperty\tstrange\n\t{\n\t\tpropertyType\tcomplex\n\t\tvalue\t5\n\t}\n"
      "\tproperty\tuntyped\n\t{\n\t\tvalue\t5\n\t}\n"
      "\tproperty\tkept\n\t{\n\t\tpropertyType\tpointer\n\t}\n"
      "\tproperty\tafter\n\t{\n\t\tpropertyType\tstring\n\t\tvalue\tyes\n\t}\n"
      "}\n");
  // The log stays alive through the load and the later save, so an unchanged count at the end
  // proves that the save had nothing to warn about.
  WarningLog warnings;
  holder.LoadFromStream_Text(file.get(), false);
  EXPECT_EQ(holder.GetCustomPropertyInt("before"), 1);
  EXPECT_EQ(holder.GetCustomPropertyString("after"), "yes");
  EXPECT_EQ(holder.GetCustomPropertyInt("kept"), 7);  // not replaced by the refused one
  for (const char* name : {"pointer", "unknown", "strange", "untyped"}) EXPECT_EQ(Find(holder, name), nullptr) << name;
  // Warnings are expected in file order, which puts "kept" last.
  const std::vector<std::string> expected = {"pointer", "unknown", "strange", "untyped", "kept"};
  ASSERT_EQ(warnings.lines().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NE(warnings.lines()[i].find("'" + expected[i] + "'"), std::string::npos) << warnings.lines()[i];

  TempFile saved;
  EXPECT_EQ(RaisedError([&] { holder.SaveToStream_Text(saved.get(), true); }), "");
  EXPECT_EQ(warnings.lines().size(), expected.size());  // nothing left that the save must drop
}

TEST(PropertyText, ReadingProperties) {
  Holder holder;
  // The block read from the file must replace this property completely: 9 becomes 5, and the
  // Temporary flag is dropped instead of being combined with Saved.
  holder.SetCustomPropertyInt("n", 9, CustomPropertyFlag_Temporary);
  TempFile file(
      "obj\tx\n{\n"
      "\tproperty\tn\n\t{\n\t\tpropertyType\tint\n\t\tvalue\t5\n\t}\n"
      "\tproperty\tlate\n\t{\n\t\tvalue\t5\n\t\tpropertyType\tint\n\t}\n"
      "\tproperty\tf\n\t{\n\t\tpropertyType\tfloat\n\t\tvalue\t0.25\n\t}\n"
      "\tproperty\twith blank\n\t{\n\t\tpropertyType\tstring\n\t\tvalue\t a b \n\t}\n"
      "}\n");
  holder.LoadFromStream_Text(file.get(), false);
  const QTV_CustomProperty* n = Find(holder, "n");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->IntValue, 5);
  EXPECT_EQ(n->Flags, CustomPropertyFlag_Saved);  // replaced by the one read
  const QTV_CustomProperty* late = Find(holder, "late");
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->Type, CustomPropertyType_Int);
  EXPECT_EQ(late->IntValue, 0);  // the value came before the type
  EXPECT_EQ(holder.GetCustomPropertyFloat("f"), 0.25f);
  // Blanks around the value are trimmed, while the one inside it is kept.
  EXPECT_EQ(holder.GetCustomPropertyString("with blank"), "a b");
}

TEST(PropertyText, FloatArrayRoundTrip) {
  Holder holder;
  holder.SetCustomPropertyFloatArray("a", NewFloats(1000, -3), 1000, CustomPropertyFlag_Saved);
  holder.SetCustomPropertyFloatArray("empty", nullptr, 0, CustomPropertyFlag_Saved);
  TempFile file;
  {
    // The inner scope ends the block before the file's content is read, so the text includes the
    // closing brace.
    TStartTextFileBlock block("obj", "x", file.get(), true);
    holder.SaveToStream_Text(file.get(), true);
  }
  Holder copy;
  const std::string text = file.Content();
  // The extra line marks the place where loading should stop. Reading it next shows that the
  // loader consumed the object's block, including its array data, and nothing beyond.
  TempFile input(text + "after\n");
  copy.LoadFromStream_Text(input.get(), false);
  int32_t count = 0;
  const float* array = copy.GetCustomPropertyFloatArray("a", &count);
  ASSERT_EQ(count, 1000);
  EXPECT_EQ(array[0], -3.0f);
  EXPECT_EQ(array[999], 996.0f);
  EXPECT_EQ(copy.GetCustomPropertyFloatArray("empty", &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Find(copy, "empty")->Type, CustomPropertyType_FloatArray);
  char line[1000];
  QTV_ReadTextBlockLine(input.get(), line);
  EXPECT_STREQ(line, "after");
}

TEST(PropertyText, DataBlockOfAnotherTypeIsPassedOver) {
  Holder source;
  source.SetCustomPropertyFloatArray("a", NewFloats(64, 0), 64, CustomPropertyFlag_Saved);
  TempFile file;
  {
    TStartTextFileBlock block("obj", "x", file.get(), true);
    source.SaveToStream_Text(file.get(), true);
  }
  std::string text = file.Content();
  // Only the type word changes, so an int property is now followed by a data block that does not
  // belong to it and has to be skipped.
  text.replace(text.find("float_array"), 11, "int");
  // The last closing brace is the object's own, so the name lands after the property but still
  // inside the object. Reading it proves that the loader found its place again after the data.
  text.insert(text.rfind("}\n"), "\tName\tafter the data\n");
  Holder copy;
  TempFile input(text);
  copy.LoadFromStream_Text(input.get(), false);
  EXPECT_EQ(copy.GetName(), "after the data");
  EXPECT_EQ(Find(copy, "a")->Type, CustomPropertyType_Int);
  int32_t count = 0;
  EXPECT_EQ(copy.GetCustomPropertyFloatArray("a", &count), nullptr);
}

TEST(PropertyText, DamagedDataBlockLeavesTheArrayEmpty) {
  Holder holder;
  // The five bytes match the stated compressed size but do not unpack to the 400 bytes announced.
  // The property must end up with no array and a count of 0, not a partly filled one, and the Name
  // line after it must still be read.
  TempFile file(
      "obj\tx\n{\n\tproperty\ta\n\t{\n\t\tpropertyType\tfloat_array\n\t\tdata\t\n\t\t{\n"
      "\t\t\trawDataSize\t400\n\t\t\tcompressedDataSize\t5\nDATA_BEGIN\nxxxxx\nDATA_END\n\t\t}\n\t}\n"
      "\tName\tstill read\n}\n");
  holder.LoadFromStream_Text(file.get(), false);
  int32_t count = -1;
  EXPECT_EQ(holder.GetCustomPropertyFloatArray("a", &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(holder.GetName(), "still read");
}

}  // namespace
