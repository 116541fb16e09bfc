// Reading a character file as a stream of lines while keeping track of where
// each line stands: brace depth, the open actor block and its name, the
// figure block. The morph loading walks the morph data once with it and
// files its full-body morph join nodes in the scanner, which owns them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "base/QTV_Lists.h"
#include "base/QTV_String.h"
#include "files/QTV_Compression.h"
#include "object/QTV_BaseClass.h"

class QTV_LineSource;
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
  // The next line, trimmed but not tracked (text and length, not
  // zero-terminated; it lives until the next line is taken): for lines the
  // caller knows change nothing tracked. False when there is no file, no
  // further line, or the reading stopped.
  bool TakeUntrackedLine(const char*& text, size_t& length);

  bool IsOpen() const { return file != nullptr; }
  bool Failed() const { return failed; }
  // No line is left (or there is no file).
  bool AtEnd();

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
  FILE* file = nullptr;
  // The file's lines are taken in bulk, split as QTV_ReadLine splits them.
  std::unique_ptr<QTV_LineSource> lines_;
  char held_[QTV_String::kCapacity];  // a line with a control character, cut at a zero
  std::string fileName_;
  QTV_InflatedCopy tempCopy_;
  bool failed = false;
};

// "d <index> <x> <y> <z>" (a trimmed line of `length` characters) with the
// word exactly "d": the numbers as strtol and strtof read them in the C locale.
bool ParseCR2DeltaLine(const char* line, size_t length, int& index, float delta[3]);
