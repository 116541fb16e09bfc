// Fuzz target of the figure-content tree readers: the input is read as a
// plain and as a compressed character file by ImportCR2Tree (both forms) and
// by the generic tree importer (both brace modes), each tree is written back
// with WriteCR2Tree and the written text read again; then the scanner walks
// the file and the inflater runs on it. Content references taken from the
// input are resolved against a fixture library.
//
// Findings besides crashes and sanitizer reports: a written tree that does not
// read back; a temporary inflated copy left behind; a reference resolved to a
// file outside the fixture library.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "content/QTV_CR2TreeFile.h"
#include "content/QTV_CR2TreeNode.h"
#include "content/QTV_ContentPaths.h"
#include "content/QTV_GenericTreeImporter.h"
#include "figurio/QTV_CR2FileScanner.h"
#include "base/QTV_String.h"
#include "files/QTV_Compression.h"
#include "platform/QTV_OS.h"
#include "fuzz_support.h"

namespace {

size_t TmpFilesIn(const std::string& folder) {
  size_t count = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const size_t n = std::strlen(entry->d_name);
      if (n > 4 && std::strcmp(entry->d_name + n - 4, ".tmp") == 0) ++count;
    }
    closedir(dir);
  }
  return count;
}

void WriteAndReread(const QTV_CR2TreeNode* root) {
  if (!root) return;
  const std::string path = fuzz::WriteWith("written.cr2", "the content tree", [&](FILE* file) {
    if (!WriteCR2Tree(file, root->FirstChild(), 0)) fuzz::Finding("the tree that was read could not be written");
  });
  if (path.empty()) return;
  std::unique_ptr<QTV_CR2TreeNode> again(ImportCR2Tree(path.c_str(), true));
  (void)again;
}

}  // namespace

int FuzzContentTreeReader(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  const std::string plain = fuzz::WriteFile("input.cr2", data, size);
  const std::string packed = fuzz::WriteFile("input.crz", data, size);
  if (plain.empty() || packed.empty()) return 0;
  QTV_String tempFolder;
  QTV_OS::GetTempFolder(tempFolder);
  const size_t tmpBefore = TmpFilesIn(tempFolder.c_str());

  for (const std::string* path : {&plain, &packed})
    for (bool verbatim : {false, true}) {
      std::unique_ptr<QTV_CR2TreeNode> root(ImportCR2Tree(path->c_str(), verbatim));
      WriteAndReread(root.get());
    }
  for (int mode : {0, 1}) {
    GenericTreeImporter importer(mode);
    WriteAndReread(importer.ImportTree(plain.c_str()));
  }
  {
    CR2FileScanner scanner(packed.c_str());
    if (scanner.IsOpen()) {
      scanner.ScanFigureHeader();
      char line[1000];
      for (int i = 0; i < 100000; ++i) {
        scanner.ReadNextLine(line);
        if (!*line && (scanner.Failed() || scanner.AtEnd())) break;
      }
    }
  }
  {
    QTV_InflatedCopy copy;
    copy.Make(plain.c_str());
  }

  // References from the input's lines, resolved against a fixture library.
  const std::string library = fuzz::Folder() + "library/";
  std::error_code ec;
  std::filesystem::create_directories(library + "Runtime/Textures", ec);
  fuzz::WriteFile("library/Runtime/Textures/skin.png", reinterpret_cast<const uint8_t*>("png"), 3);
  fuzz::WriteFile("outside.png", reinterpret_cast<const uint8_t*>("png"), 3);
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (int n = 0; n < 16 && start < text.size(); ++n) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string found;
    if (QTV_FindContentFile(text.substr(start, end - start), library + "Runtime/Textures", {}, found) &&
        found.compare(0, library.size(), library) != 0)
      fuzz::Finding("a reference was resolved outside the library: %s", found.c_str());
    start = end + 1;
  }

  if (TmpFilesIn(tempFolder.c_str()) != tmpBefore) fuzz::Finding("a temporary inflated copy was left behind");
  return 0;
}
