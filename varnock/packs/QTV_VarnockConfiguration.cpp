/*
 * Gathers the paths of settings files from loose folders or from packs, reads each into a
 * configuration record and keeps the records in a job. A load first resets the job, then collects
 * the paths, then adds one configuration per path in the order found and makes the first current.
 * A settings file in a pack is named "<pack>/<member>", so both forms go through the same reader
 * and get their folder prefix in the same way. The job owns the records and currentConfiguration
 * only points at one of them, so a pointer kept from before a reset or a new load is no longer
 * valid.
 */
#include "packs/QTV_VarnockConfiguration.h"

#include <algorithm>

#include "base/QTV_Lists.h"
#include "base/QTV_Memory.h"
#include "base/String_Functions.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_Zip.h"
#include "packs/QTV_VarnockPackFiles.h"
#include "packs/QTV_VarnockTextLines.h"
#include "platform/QTV_OS.h"

namespace {

// A null file name is matched as an empty text.
bool MatchesAny(const std::vector<std::string>& patterns, const char* fileName) {
  for (const std::string& pattern : patterns)
    if (QTV_OS::MatchWildcard(pattern.c_str(), fileName ? fileName : "", false)) return true;
  return false;
}

bool IsKey(const char* key, const char* name) { return StrCmpNoCase(key, name) == 0; }

// The files QTV_OS::FindFiles collects, as texts, in the order found.
std::vector<std::string> FindAll(const char* pattern, const char* folder, bool recursive) {
  QTV_List<char*> list;
  QTV_OS::FindFiles(pattern, folder, list, recursive);
  std::vector<std::string> paths;
  for (char* path : list) {
    // The path is copied before it is freed; the list holds bare pointers, and each of them is
    // released here.
    paths.emplace_back(path);
    QTV_Free(path);
  }
  return paths;
}

}  // namespace

std::string ReplaceEscapedNewlines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The test of i + 1 keeps a backslash that ends the text. The four characters a, backslash, n,
    // b come out as three, the extra step of i passing over the n. A backslash cannot itself be
    // escaped: two of them before an n give one backslash and a line feed.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void VarnockConfiguration::ReadSettings(const char* path) {
  std::vector<QTV_VarnockKeyLine> lines;
  QTV_ReadVarnockKeyLines(path, 255, lines);
  // When a key is repeated, the last description, note or switch wins, while the object patterns
  // add up. Lines with other keys are ignored.
  for (const QTV_VarnockKeyLine& line : lines) {
    const char* key = line.key.c_str();
    const char* value = line.value.c_str();
    if (IsKey(key, "description")) description = value;
    else if (IsKey(key, "sourceObj")) sourceObjPatterns.emplace_back(value);
    else if (IsKey(key, "destObj")) destObjPatterns.emplace_back(value);
    else if (IsKey(key, "sourceNotes")) sourceNotes = ReplaceEscapedNewlines(value);
    else if (IsKey(key, "destNotes")) destNotes = ReplaceEscapedNewlines(value);
    else if (IsKey(key, "secondMaterialFileSupported")) secondMaterialFileSupported = QTV_ParseVarnockInteger(value) != 0;
    else if (IsKey(key, "useDummySourceObject")) useDummySourceObject = QTV_ParseVarnockInteger(value) != 0;
  }
}

bool VarnockConfiguration::MatchesSourceObject(const char* fileName) const {
  return MatchesAny(sourceObjPatterns, fileName);
}

bool VarnockConfiguration::MatchesDestObject(const char* fileName) const {
  return MatchesAny(destObjPatterns, fileName);
}

// ---- The job ----

VarnockConversionJob::VarnockConversionJob() = default;
VarnockConversionJob::~VarnockConversionJob() = default;

void VarnockConversionJob::Reset() {
  configurations.clear();
  packProblems.clear();
  packProblemsShown = false;
  // This pointed into the list cleared above and must not outlast it. The authoring flag is not
  // touched here; the loader sets it after the reset.
  currentConfiguration = nullptr;
  sourceFile.clear();
  destinationFile.clear();
  outputFolder.clear();
  filePrefix.clear();
  imageFormat = "PNG";
  outputSize = 2;
  clientMode = true;
  materialFormat = 9;
  enhancedFilterStrength = 1.0f;
}

VarnockConfiguration* VarnockConversionJob::AddConfiguration(const char* settingsPath) {
  auto configuration = std::make_unique<VarnockConfiguration>();
  std::string path = settingsPath ? settingsPath : "";
  size_t slash = path.find_last_of('/');
  // The slash stays in the prefix: "data/A/settings.ini" gives "data/A/", and a bare
  // "settings.ini" gives an empty folder.
  configuration->folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  if (!configuration->folder.empty()) AddTrailingBackslashStd(configuration->folder);
  configuration->ReadSettings(path.c_str());
  configurations.push_back(std::move(configuration));
  // The list holds pointers to the records, so this address stays good when later additions make
  // the list grow.
  return configurations.back().get();
}

bool VarnockConversionJob::SelectConfiguration(int index) {
  // Cleared before the check, so a bad index leaves no configuration current instead of the former
  // one.
  currentConfiguration = nullptr;
  if (index < 0 || index >= static_cast<int>(configurations.size())) return false;
  currentConfiguration = configurations[static_cast<size_t>(index)].get();
  return true;
}

bool VarnockConversionJob::SelectConfigurationByDescription(const char* text) {
  currentConfiguration = nullptr;
  for (auto& configuration : configurations) {
    // When descriptions are equal, the first in the list is taken. A null text selects a
    // configuration whose description is empty.
    if (configuration->description == (text ? text : "")) {
      currentConfiguration = configuration.get();
      return true;
    }
  }
  return false;
}

const char* VarnockConversionJob::GetOutputSizeName(int level) {
  switch (level) {
    case 0: return "Low ( typically 1000x1000 max size )";
    case 1: return "Medium ( typically 2000x2000 max size )";
    case 2: return "High ( typically 4000x4000 max size )";
    default: return "ERROR";
  }
}

VarnockConversionJob& QTV_GetVarnockConversionJob() {
  // One job for the whole program, made on the first call; every caller works on the same record.
  static VarnockConversionJob job;
  return job;
}

// ---- Finding the configurations ----

std::string QTV_GetVarnockDataFolder() {
  std::string folder = QTV_OS::GetDataFolder().GetData();
  AddTrailingBackslashStd(folder);
  return folder + "VarnockData/";
}

void QTV_LoadVarnockConfigurations(VarnockConversionJob& job, bool authoring) {
  QTV_LoadVarnockConfigurationsFrom(job, authoring, QTV_GetVarnockDataFolder().c_str());
}

void QTV_LoadVarnockConfigurationsFrom(VarnockConversionJob& job, bool authoring, const char* varnockFolder) {
  // The reset must come first: it empties the list that is filled below and would otherwise keep
  // the configurations of the last load.
  job.Reset();
  job.authoring = authoring;
  std::string folder = varnockFolder ? varnockFolder : "";
  if (!folder.empty()) AddTrailingBackslashStd(folder);
  std::vector<std::string> settings;
  if (authoring) {
    // Loose files only: a settings file whose path runs through a pack is not one.
    for (const std::string& path : FindAll("settings.ini", folder.c_str(), true))
      if (!QTV_IsPathInsideZip(path.c_str())) settings.push_back(path);
  } else {
    // A pack that gives no configuration is not silently missing from the
    // list: why it gives none is kept for the wizard and the message line.
    QTV_AddZipExtension("VKPack");
    for (const std::string& pack : FindAll("*.VKPack", folder.c_str(), false)) {
      if (!QTV_OS::FileExists(pack.c_str())) continue;
      // The growth of the list tells whether this pack gave anything. With 3 paths before and 3
      // after, a problem text is kept; with 4 after, the pack counts as good, even if a later
      // entry of it could not be read.
      const size_t before = settings.size();
      std::string problem;
      FindFilesInZip(pack.c_str(), settings, "settings.ini", &problem);
      if (settings.size() != before) continue;
      const std::string text = problem.empty()
                                   ? "The conversion pack " + pack + " holds no settings.ini."
                                   : "The conversion pack " + pack + " cannot be read: " + problem +
                                         ". It may be incomplete: install it again.";
      job.packProblems.push_back(text);
      QTV_OS::PrintWarning("%s", text.c_str());
    }
  }
  for (const std::string& path : settings) job.AddConfiguration(path.c_str());
  job.currentConfiguration = job.configurations.empty() ? nullptr : job.configurations.front().get();
}

void FindFilesInZip(const char* archivePath, std::vector<std::string>& out, const char* pattern,
                    std::string* problem) {
  if (problem) problem->clear();
  QTV_ZipReader reader;
  if (!archivePath || !reader.Open(archivePath)) {
    if (problem) *problem = archivePath ? reader.Error() : "no archive path";
    return;
  }
  const auto& entries = reader.Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].IsFolder()) continue;
    // This test comes before the name checks, so an unreadable entry ends the search whatever its
    // name is. Paths found before it stay in the result.
    if (!reader.CanReadEntry(i)) {
      QTV_OS::PrintWarning("Can not read zip entry '%s'.", entries[i].name.c_str());
      if (problem) *problem = reader.Error();
      return;
    }
    if (!QTV_IsSafePackMemberName(entries[i].name.c_str())) continue;
    std::string name = entries[i].name;
    // Some archives store backslashes; with one kind of separator the last slash always ends the
    // folder part. The member "sub\settings.ini" of "d/a.VKPack" is added as
    // "d/a.VKPack/sub/settings.ini", and only "settings.ini" is held against the pattern.
    std::replace(name.begin(), name.end(), '\\', '/');
    size_t slash = name.find_last_of('/');
    std::string fileName = slash == std::string::npos ? name : name.substr(slash + 1);
    if (QTV_OS::MatchWildcard(pattern, fileName.c_str(), false)) out.push_back(std::string(archivePath) + "/" + name);
  }
}
