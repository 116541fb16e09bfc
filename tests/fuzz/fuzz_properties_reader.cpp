// Fuzz target of an object's own text block: the common keys (name, flags)
// and its "property" blocks of every type, float arrays in binary data blocks
// included, read into a plain object. The object is then written and read
// into a second one. An error the reader raises is its answer to damaged
// input; an error the writer raises for properties the reader accepted is a
// finding, and so (in strict mode) is a second writing that differs from the
// first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "object/QTV_BaseClass.h"
#include "object/QTV_TextBlock.h"
#include "fuzz_support.h"

namespace {

// Writes the object inside an "object" block, as a scene holds it.
std::string Write(QTV_BaseClass* object, const char* name) {
  return fuzz::WriteWith(name, "object", [object](FILE* file) {
    TStartTextFileBlock block("object", object->GetName().c_str(), file, true);
    object->SaveToStream_Text(file, false);
  });
}

}  // namespace

int FuzzPropertiesReader(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("properties.txt", data, size);
  if (path.empty()) fuzz::Finding("cannot write the input to a file");
  fuzz::Reclaim();
  std::unique_ptr<QTV_BaseClass> object(new QTV_BaseClass());
  if (fuzz::ReadObject(object.get(), path)) {
    const std::string written = Write(object.get(), "properties_written.txt");
    const std::string first = fuzz::ReadFile(written);
    std::unique_ptr<QTV_BaseClass> again(new QTV_BaseClass());
    if (!fuzz::ReadObject(again.get(), written)) fuzz::Finding("the object as written cannot be read again");
    const std::string second = fuzz::ReadFile(Write(again.get(), "properties_again.txt"));
    if (fuzz::Strict() && fuzz::WithoutIds(first) != fuzz::WithoutIds(second))
      fuzz::Finding("the object written reads back differently:\n--- written\n%s--- after reading it back\n%s",
                    first.c_str(), second.c_str());
  }
  return 0;
}
