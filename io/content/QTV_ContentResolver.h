// The one lookup of the files that content files name: DUF and DSF URLs
// (geometry, UV sets, morphs), a figure's geometry file, textures, morph
// targets and material-pose maps, the images of material presets and the
// fixed assets a project records. A reference resolves only to an existing
// file inside a content root (the rule of content/QTV_ContentPaths.h); it
// never falls back to the program folder or to the text as written.
#pragma once

#include <string>

enum QTV_ContentReferenceFlags : unsigned {
  // Percent escapes are decoded (once) before the lookup.
  kQTV_PercentEscapes = 1u << 0,
  // A leading '/' stands for the library root rather than the file system's.
  kQTV_RootRelative = 1u << 3,
  // A DSON URL's file part: both of the above.
  kQTV_DsonReference = kQTV_PercentEscapes | kQTV_RootRelative,
  // Not found: the user is asked whether to find the file; a file the user
  // picks is taken and its folder learned as a content folder.
  kQTV_AskForReference = 1u << 1,
  // Not found: no warning here (the caller reports it in its own words).
  kQTV_QuietReference = 1u << 2,
};

// Resolves `reference` as the file `referring` names it (`referring` is that
// file, or its folder when it ends with '/' or is a folder). True with
// `found` the existing file. Not found (and not picked by the user): false,
// `found` empty, and unless quiet the warning of QTV_UnresolvedReferenceText.
bool QTV_ResolveContentReference(const std::string& reference, const std::string& referring, std::string& found,
                                 unsigned flags = 0);

// "Cannot locate the file <reference> named in <referring>" (without the
// second part when no referring file is known): the text of a reference that
// does not resolve.
std::string QTV_UnresolvedReferenceText(const std::string& reference, const std::string& referring);

// The folder a reference is looked up from: `referring` itself when it is a
// folder (or ends with '/'), else the folder it lies in (with a trailing '/').
std::string QTV_ReferringFolder(const std::string& referring);
