// Conversion configurations: one "settings.ini" each, found below the
// conversion data folder "<data>/VarnockData/" (authoring form: any folder
// holding the file) or at the root of a "*.VKPack" zip pack directly in that
// folder (client form). The job record holds the list, the chosen one and
// the options of one conversion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VarnockConfiguration {
 public:
  std::string folder;  // ends with '/': the prefix of every file of the configuration
  std::string description;
  std::string sourceNotes;
  std::string destNotes;
  bool secondMaterialFileSupported = false;
  bool useDummySourceObject = true;
  std::vector<std::string> sourceObjPatterns;
  std::vector<std::string> destObjPatterns;

  // Reads "settings.ini" (lines of at most 254 characters; keys without case);
  // an unreadable file leaves every member at its default.
  void ReadSettings(const char* path);
  // Whether a pattern matches the file name (wildcards, without case); false
  // for an empty list.
  bool MatchesSourceObject(const char* fileName) const;
  bool MatchesDestObject(const char* fileName) const;
};

// Every backslash followed by "n" becomes one line feed.
std::string ReplaceEscapedNewlines(const std::string& text);

class VarnockConversionJob {
 public:
  VarnockConversionJob();
  ~VarnockConversionJob();
  VarnockConversionJob(const VarnockConversionJob&) = delete;
  VarnockConversionJob& operator=(const VarnockConversionJob&) = delete;

  // Deletes the configurations and restores the file and option defaults
  // (the second material file, source files, templates and source name stay).
  void Reset();
  // A configuration for a settings file, read and appended.
  VarnockConfiguration* AddConfiguration(const char* settingsPath);
  // None current first; true when the index names a configuration, which becomes current.
  bool SelectConfiguration(int index);
  // The first configuration whose description equals the text exactly.
  bool SelectConfigurationByDescription(const char* text);
  // "Low ( typically 1000x1000 max size )", ... ; "ERROR" for other levels.
  static const char* GetOutputSizeName(int level);

  std::vector<std::unique_ptr<VarnockConfiguration>> configurations;
  VarnockConfiguration* currentConfiguration = nullptr;
  // Why each pack of the last load that gave no configuration gave none
  // ("The conversion pack <path> cannot be read: <what>."), in the order found.
  std::vector<std::string> packProblems;
  bool packProblemsShown = false;  // the wizard has told the user of them
  bool authoring = false;
  bool clientMode = true;
  std::string sourceFile;
  std::string secondMaterialFile;
  std::string destinationFile;
  std::string outputFolder;
  std::string filePrefix;
  std::string imageFormat = "PNG";
  std::vector<std::string> sourceFiles;
  std::string materialFilePath;
  std::string textureFilesPath;
  int32_t materialFormat = 9;
  float enhancedFilterStrength = 1.0f;
  int32_t outputSize = 2;
  std::string sourceName;
};

// The job of the conversion wizard.
VarnockConversionJob& QTV_GetVarnockConversionJob();

// "<data folder>VarnockData/".
std::string QTV_GetVarnockDataFolder();

// Fills job.configurations from the conversion data folder in authoring or
// client form and makes the first one current.
void QTV_LoadVarnockConfigurations(VarnockConversionJob& job, bool authoring);
// The same from the conversion data folder given (ending with '/').
void QTV_LoadVarnockConfigurationsFrom(VarnockConversionJob& job, bool authoring, const char* varnockFolder);

// Appends "<archive>/<member>" for every file member of the archive whose file
// name matches the pattern without case; members with absolute names or a
// ".." part are left out. A member that cannot be read ends the search (with
// the log line "Can not read zip entry '<name>'.").
// `problem`, when given, is set to what made the archive or an entry of it
// unreadable (empty when nothing did).
void FindFilesInZip(const char* archivePath, std::vector<std::string>& out, const char* pattern,
                    std::string* problem = nullptr);
