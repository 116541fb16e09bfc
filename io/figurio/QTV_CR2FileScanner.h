// Reading a character file as a stream of lines while keeping track of where
// each line stands: brace depth, the open actor block and its name, the
// figure block. The morph loading walks the morph data once with it and
// files its full-body morph join nodes in the scanner, which owns them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "base/QTV_Lists.h"
#include "base/QTV_String.h"
#include "files/QTV_Compression.h"
#include "object/QTV_BaseClass.h"

class QTV_Morph;

// One morph of a full-body morph and its weight; the morph is not owned.
class TJoinFullBodyMorphs_MorphNode : public virtual QTV_RootClass {
 public:
  TJoinFullBodyMorphs_MorphNode(QTV_Morph* morph, float weight) : weight(weight), morph(morph) {}
  ~TJoinFullBodyMorphs_MorphNode() override = default;

  float weight = 0.0f;
  QTV_Morph* morph = nullptr;
};

// A full-body morph being joined from the morphs of the actors: owns its
// morph nodes (not the morphs they point to).
class TJoinFullBodyMorphsNode : public virtual QTV_BaseClass {
 public:
  TJoinFullBodyMorphsNode();
  ~TJoinFullBodyMorphsNode() override;

  QTV_List<TJoinFullBodyMorphs_MorphNode*>* morphs = nullptr;
};

class CR2FileScanner {
 public:
  // Opens the file; a name ending in 'z' or 'Z' is read through an inflated
  // temporary copy. A file that cannot be opened or inflated leaves no file.
  explicit CR2FileScanner(const char* fileName);
  // Deletes the join nodes, closes the file and deletes the temporary copy.
  ~CR2FileScanner();
  CR2FileScanner(const CR2FileScanner&) = delete;
  CR2FileScanner& operator=(const CR2FileScanner&) = delete;

  void Close();
  // Updates the context from one trimmed line. A "}" without a matching "{"
  // is a warning naming the file; the reading stops there, the context stays.
  void TrackLine(const char* line);
  // Reads from the start until figureResFile, the figure's name and root are
  // known or the file ends; then rewinds and sets the depth to 0.
  void ScanFigureHeader();
  // buffer (1000 characters) = the next line, trimmed and tracked; empty when
  // there is no file, no further line, or the reading stopped.
  void ReadNextLine(char* buffer);

  bool IsOpen() const { return file != nullptr; }
  bool Failed() const { return failed; }

  FILE* file = nullptr;
  int depth = 0;
  QTV_String actorName;
  int actorDepth = 0;
  bool inActor = false;
  int figureDepth = 0;
  bool inFigure = false;
  QTV_String figureName;
  QTV_String figureRoot;
  QTV_String figureResFile;
  std::map<std::string, TJoinFullBodyMorphsNode*> joinNodes;  // owned
  void* mesh = nullptr;  // the morph loading's own bookkeeping; never read here
  void* groupA = nullptr;
  void* groupB = nullptr;

 private:
  std::string fileName_;
  QTV_InflatedCopy tempCopy_;
  bool failed = false;
};
