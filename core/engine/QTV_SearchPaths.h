// The engine's lists of folders in which files named by content are looked
// for: the saved search paths (kept in the settings file) and the folders of
// files loaded since the last scene reset.
#pragma once

#include "object/QTV_BaseClass.h"
#include "base/QTV_Lists.h"
#include "base/QTV_String.h"

// One folder of a search-path list, stored with a trailing separator.
class QTV_SearchPath : public virtual QTV_BaseClass {
 public:
  // Copies the folder and appends the separator when the text is not empty and lacks it.
  explicit QTV_SearchPath(const char* folderText);
  ~QTV_SearchPath() override = default;

  QTV_String folder;
};

// An ordered list that owns its entries: whoever empties it destroys them.
// Path buffers passed in and out hold 1000 characters.
class QTV_SearchPaths : public QTV_List<QTV_SearchPath*> {
 public:
  QTV_SearchPaths() = default;
  ~QTV_SearchPaths() override;  // destroys the entries

  // True when an entry's stored folder equals the text without regard to case.
  bool Contains(const char* folderText) const;
  // Appends an entry unless the text is empty or already listed. Every folder
  // is searched alike, so `recursive` is accepted and ignored.
  void AddSearchPath(const char* folderText, bool recursive = false);
  // Appends the folder part of a file path (with its separator) unless empty or listed.
  void AddFolderOfFile(const char* path);
  // Destroys every entry and empties the list.
  void DeleteAll();
  // Looks for the bare file name of `name` directly in each listed folder, in
  // order; the first hit replaces `name`. Not found and `ask`: the user may
  // locate it (QTV_OS::LocateMissingFile with `cancelled`), and the folder of
  // the chosen file is listed. False for an empty name.
  bool FindFile(char* name, bool ask, bool* cancelled);
  // Tries `folder` (without its trailing separator) joined with `name`, then
  // each parent folder, up to the root; the first existing file replaces `name`.
  static bool FindFileInFolderOrParents(char* name, const char* folder);
};
