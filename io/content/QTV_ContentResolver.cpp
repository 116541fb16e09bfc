// The resolver of content references.
#include "content/QTV_ContentResolver.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "content/QTV_ContentPaths.h"
#include "files/QTV_FileHandling.h"
#include "platform/QTV_OS.h"

namespace {

// Turns a reference written in a content file into the path of an existing file. The text is
// optionally percent-decoded, stripped of quotes and outer blanks, then passed with the referring
// folder and the engine's roots to QTV_FindContentFile, which decides what may be found. Only
// after that fails can a dialog let the user pick a file, whose folder is then learned. Failure
// leaves the output empty.
std::string PercentDecoded(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  DecodePercentEscapes(buffer.data());
  return buffer.data();
}

std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The user may point at the file: their choice, taken as it is.
bool AskForFile(const std::string& reference, const std::string& folder, std::string& found) {
  std::string name = FileNameOf(reference);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  // A reference ending in a separator, such as "Textures/", has no file name, so the user is not
  // asked.
  if (name.empty() || name.size() >= static_cast<size_t>(QTV_String::kCapacity)) return false;
  if (!QTV_OS::Confirm("The file '%s' cannot be found. Do you want to find it now?", name.c_str())) return false;
  char chosen[QTV_String::kCapacity] = {};
  char start[QTV_String::kCapacity] = {};
  std::snprintf(start, sizeof start, "%s", folder.c_str());
  if (!QTV_OS::OpenFileDialogForExtension(chosen, start, "", "", name.c_str(), false) || !QTV_OS::FileExists(chosen)) return false;
  found = chosen;
  // Without a '/' in the path, npos + 1 wraps to 0 and the folder is empty, which
  // QTV_LearnContentFolder ignores.
  QTV_LearnContentFolder(found.substr(0, found.find_last_of('/') + 1));
  return true;
}

}  // namespace

std::string QTV_ReferringFolder(const std::string& referring) {
  std::string text = referring;
  for (char& c : text)
    if (c == '\\') c = '/';
  if (text.empty() || text.back() == '/') return text;
  if (QTV_DirectoryExists(text.c_str())) return text + "/";
  const size_t cut = text.find_last_of('/');
  // A bare file name gives an empty folder, so only the listed roots are searched.
  return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}

std::string QTV_UnresolvedReferenceText(const std::string& reference, const std::string& referring) {
  return "Cannot locate the file " + reference + (referring.empty() ? std::string() : " named in " + referring);
}

bool QTV_ResolveContentReference(const std::string& reference, const std::string& referring, std::string& found,
                                 unsigned flags) {
  QTV_TRACE("QTV_ResolveContentReference", 1);
  found.clear();
  std::string text;
  // Decoding comes first, so a quote or backslash written as %22 or %5C is dropped or turned like
  // a plain one.
  for (char c : (flags & kQTV_PercentEscapes) ? PercentDecoded(reference) : reference)
    if (c != '"') text += c == '\\' ? '/' : c;
  const size_t first = text.find_first_not_of(" \t\r\n");
  text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  const std::string folder = QTV_ReferringFolder(referring);
  const std::vector<std::string> roots = QTV_ContentRoots();
  const bool absolute = !text.empty() && text[0] == '/';
  const bool drive = absolute && text.size() > 3 && text[2] == ':';  // "/C:/x": a drive path
  // A DSON path is first taken from the library root ("/data/x.dsf"); a
  // drive or absolute path is then reduced as any other.
  std::string form = text;
  // "/C:/x" becomes "C:/x", since the drive test in QTV_ContentPaths.cpp expects the colon at
  // index 1.
  if (drive)
    form = text.substr(1);
  else if (absolute && (flags & kQTV_RootRelative))
    form = text.substr(std::min(text.find_first_not_of('/'), text.size()));
  // With kQTV_RootRelative a text of slashes alone leaves the form empty, and the lookup is
  // skipped.
  if (!form.empty() && QTV_FindContentFile(form, folder, roots, found)) return true;
  // With its slash kept, "/home/x/Runtime/a.png" counts as absolute and is tried as
  // "Runtime/a.png", then "a.png"; the first try looked for "home/x/Runtime/a.png" below the
  // roots.
  if (absolute && !drive && (flags & kQTV_RootRelative) && QTV_FindContentFile(text, folder, roots, found)) return true;
  found.clear();
  if ((flags & kQTV_AskForReference) && AskForFile(text, folder, found)) return true;
  found.clear();
  if (!(flags & kQTV_QuietReference)) QTV_OS::PrintWarning("%s", QTV_UnresolvedReferenceText(text, referring).c_str());
  return false;
}
