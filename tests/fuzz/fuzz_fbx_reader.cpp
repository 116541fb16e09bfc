// Fuzz target of the FBX document layer and the import: the input is read in
// whichever form it has, every array decoded, and the document written in
// both forms and read again; then the input is imported as a file into an
// empty scene.
//
// Findings besides crashes and sanitizer reports: a document that does not
// read back from its own binary or ASCII form; a binary form written from a
// binary read that is not read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/QTV_Engine.h"
#include "fbx/QTV_FbxDocument.h"
#include "fbx/QTV_FbxExchange.h"
#include "fuzz_support.h"

namespace {

void DecodeArrays(const QTV_FbxNode& node, int depth) {
  if (depth > QTV_FbxDocument::kMaxDepth + 1) fuzz::Finding("a document deeper than the reader allows was read");
  for (const QTV_FbxProperty& p : node.properties) {
    std::vector<double> doubles;
    std::vector<int64_t> ints;
    if (p.IsArray() && p.GetDoubles(doubles) != p.GetInts(ints))
      fuzz::Finding("an array decodes as numbers of one kind only");
  }
  for (const QTV_FbxNode& child : node.children) DecodeArrays(child, depth + 1);
}

// Whether every record name is one the ASCII form can carry.
bool PlainNames(const QTV_FbxNode& node) {
  for (const QTV_FbxNode& child : node.children) {
    if (child.name.empty()) return false;
    for (char c : child.name)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '|' ||
            c == '-' || c == '.'))
        return false;
    if (!PlainNames(child)) return false;
  }
  return true;
}

void Import(const uint8_t* data, size_t size) {
  fuzz::IOEngine();
  QTV_Engine* engine = fuzz::Engine();
  const std::string path = fuzz::WriteFile("input.fbx", data, size);
  if (path.empty()) return;
  {
    QTV_FbxExchange exchange;
    exchange.SetImportTextures(false);
    exchange.ImportFile(path);
  }
  engine->ResetScene();
  fuzz::Reclaim();
}

}  // namespace

int FuzzFbxReader(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  Import(data, size);
  QTV_FbxDocument doc;
  std::string error;
  if (!doc.Parse(reinterpret_cast<const char*>(data), size, "input.fbx", error)) {
    if (error.find("input.fbx") == std::string::npos) fuzz::Finding("an error that does not name the file: %s", error.c_str());
    return 0;
  }
  DecodeArrays(doc.Root(), 0);
  const std::string binary = doc.ToBinary();
  QTV_FbxDocument again;
  if (!again.Parse(binary.data(), binary.size(), "again.fbx", error))
    fuzz::Finding("the binary form of a document read does not read back: %s", error.c_str());
  else if (again.ToBinary() != binary)
    fuzz::Finding("the binary form of a document read back writes other bytes");
  if (doc.Root().children.empty() || !PlainNames(doc.Root())) return 0;
  const std::string ascii = doc.ToAscii();
  QTV_FbxDocument text;
  if (!text.Parse(ascii.data(), ascii.size(), "again.fbx", error))
    fuzz::Finding("the ASCII form of a document read does not read back: %s", error.c_str());
  return 0;
}
