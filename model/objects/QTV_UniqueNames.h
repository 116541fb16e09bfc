// Unique names for the items of the group trees: a wanted name that is taken
// gets " (n)" appended, n one above the highest number already in use after
// it; a duplicate's name ends in " Copy"; the rename checks tell whether a
// name is free for an item. Names are compared without regard to case.
//
// The utility manager's makers and checks are built on these: each gathers
// the names of its row (display groups, polygon groups, materials, morph
// unions, selections, image maps, preset trees) and hands them here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

#include "object/QTV_BaseClass.h"
#include "base/QTV_Lists.h"
#include "base/QTV_String.h"

class QTV_TreeGroup;

// The numbering rule over a sequence of existing names, which may come from
// several lists (taken and the highest number run over all of them).
class QTV_UniqueNameRule {
 public:
  explicit QTV_UniqueNameRule(const char* wanted);
  // One existing name: an equal one makes the wanted name taken; "wanted (n)"
  // (blanks match any white space, text after n is ignored) raises the highest n.
  void Consider(const char* existing);
  void Consider(const QTV_List<QTV_BaseClass*>& items);  // the live items' names, in order
  bool IsTaken() const { return taken_; }
  // The wanted name when free, else "wanted (highest + 1)"; never a name in
  // use: when that one is (the highest number is the largest 64-bit one, or a
  // long wanted name had to be shortened), the smallest free number instead.
  QTV_String Result() const;

 private:
  // "wanted (n)", the wanted part shortened when the whole would be too long.
  QTV_String Numbered(int64_t n) const;

  QTV_String wanted_;
  bool taken_ = false;
  int64_t highest_ = 0;
  // The existing names (lower case) that a numbered result could equal.
  std::unordered_set<std::string> candidatesInUse_;
};

class QTV_UniqueNames {
 public:
  // Turns a wanted name into a free one (e.g. for a new morph, display group, selection).
  using Maker = std::function<QTV_String(const char* name)>;

  static QTV_String MakeUniqueName(const char* name, const QTV_List<QTV_BaseClass*>& items);
  // Against the members of the group, then of each child group, depth first;
  // the group's siblings are not searched.
  static QTV_String MakeUniqueNodeName(QTV_TreeGroup* group, const char* name);
  // "base (n).ext" or "base.ext" against the names of the maps other than
  // mapToLeaveOut, each without its extension; an unknown extension becomes "PNG".
  static QTV_String MakeUniqueMapFileName(const char* fileName, const QTV_List<QTV_BaseClass*>& maps,
                                          const QTV_BaseClass* mapToLeaveOut);
  // The name without a trailing "(...)", ending in " Copy", passed through the maker when given.
  static QTV_String MakeCopyName(const char* name, const Maker& maker = nullptr);

  // True when no item other than `item` has the name.
  static bool IsNameAvailable(const char* name, const QTV_BaseClass* item, const QTV_List<QTV_BaseClass*>& items);
  // The preset trees' check: the node maker gives back the very same name.
  static bool IsNodeNameAvailable(QTV_TreeGroup* tree, const char* name);
  // A known extension and no other map of the same base name. For an unknown
  // extension the message (when given) lists the supported ones.
  static bool IsMapNameAvailable(const char* fileName, const QTV_List<QTV_BaseClass*>& maps, const QTV_BaseClass* item,
                                 QTV_String* message);
  // PNG, BMP, JPG, TGA or TIF, ignoring case.
  static bool IsKnownMapExtension(const char* extension);
};
