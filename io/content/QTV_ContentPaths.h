// Paths inside figure content: the Runtime-relative forms the host writes
// (":Runtime:Textures:skin.png", "/Runtime/...") and the lookup of a file
// that content references, kept inside the user's content folders.
//
// Rule for every automatic lookup of a referenced file: a reference is found
// only inside the content libraries the user has. The roots are the user's
// search paths, the learned content folders, the referring file's own folder
// and the referring file's library, if it lies in one. That library is the
// one whose own "Runtime" or "data" folder (in any case) the referring file's
// path runs through, and all of it counts; else the nearest ancestor that
// holds such a folder and below which the referring file's path runs through
// one of a figure library's top folders ("People", "Props", "Scenes", "Light
// Presets" and the like, see QTV_ContentLibraryRoot), of which only its
// "data" and "Runtime" folders count besides the referring file's own folder
// (presets in "People" find their files in "data"). An ancestor that merely
// holds a folder of that name lends nothing: a preset downloaded into a
// folder of a home folder that happens to hold a "data" folder has only its
// own folder and the listed roots. A reference is joined only onto a root or
// onto a folder between the referring file and its library root; a
// ".." part makes it not found, and so does a candidate whose real path
// (links resolved) leaves what counts. A drive or absolute path from content
// is reduced to its part from "Runtime" or "data" on, and to its file name,
// and looked up so. Every reference a content file makes goes through
// QTV_FindContentFile (by way of content/QTV_ContentResolver.h).
#pragma once

#include <string>
#include <vector>

// Cuts `path` to its part from the first "/Runtime/" (without case; '\\' or
// '/' around it) and turns every separator of that part into `separator`.
// False and `path` unchanged when it holds no Runtime folder. `path` holds
// 1000 characters.
bool MakeFileNameRuntimeRelative(char* path, char separator);
bool MakeFileNameRuntimeRelative(std::string& path, char separator);

// The library root of a folder, with a trailing '/': the folder above the
// nearest "Runtime" or "data" part (any case) of the folder's own path (never
// the file system's root); else the nearest ancestor (never the file system's
// root) that holds a "Runtime" or "data" folder and whose child on the
// folder's line is one of a figure library's top folders (any case: data,
// Runtime, People, Props, Environments, Animals, Vehicles, Figures, Poses,
// Scenes, Scene Subsets, Scripts, Presets, Light Presets, Camera Presets,
// Render Presets, Render Settings, Shader Presets); else the folder itself.
// `whole` tells whether everything below the root counts: false for the
// ancestor, of which only its "data" and "Runtime" folders count.
std::string QTV_ContentLibraryRoot(const std::string& folder, bool* whole = nullptr);

// The reference in the program's form: quotes gone, trimmed, '\\' and (for a
// ":runtime:" path) ':' turned into '/'; a drive or absolute path reduced to
// its part from its first "Runtime" or "data" folder on (without the leading
// '/'), else its file name. Empty when the reference can never be found (a
// ".." part, 1000 or more characters, nothing left).
std::string QTV_ContentReference(const std::string& reference);
// The forms looked up, in order: the reference's own, or for a drive or
// absolute path its part from "Runtime" or "data" on and then its file name.
std::vector<std::string> QTV_ContentReferenceForms(const std::string& reference);

// Looks the reference up under the rule above, starting in `referringFolder`
// (empty: the roots only). `extraRoots` are the search paths and learned
// content folders. True with `found` the existing file's path.
bool QTV_FindContentFile(const std::string& reference, const std::string& referringFolder,
                         const std::vector<std::string>& extraRoots, std::string& found);

// Whether `file` exists and its real path lies inside what counts of the
// library of `referringFolder` (the rule above) or inside one of `extraRoots`.
bool QTV_IsInsideContentRoots(const std::string& file, const std::string& referringFolder,
                              const std::vector<std::string>& extraRoots);

// The engine's search paths and learned folders (none without an engine).
std::vector<std::string> QTV_ContentRoots();
// Learns a content folder (a folder the user picked a file in).
void QTV_LearnContentFolder(const std::string& folder);
