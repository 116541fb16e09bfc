// The interface graphics: the named icons, cursors and placeholder images that
// the interface draws, read once at start-up from the graphics pack
// "Data/Graphics.dat" in the program's folder into the global texture list.
//
// The pack is a headerless run of entries (a 256-byte zero-terminated name, a
// 32-bit little-endian size, then a whole image file); each entry becomes a
// texture named after the entry without its extension. A pack that does not
// give "BrushTileTool" belongs to an older installation.
#pragma once

#include "base/QTV_String.h"

// What loading a pack came to.
enum class QTV_GraphicsLoadResult {
  Loaded,      // read to its end or to its first bad entry, and "BrushTileTool" exists
  CannotOpen,  // the pack file could not be opened
  Obsolete,    // read, but no texture "BrushTileTool" exists afterwards
  CannotUnpack,  // an entry could not be written to the temporary folder (a full disk, a file-size limit)
};

// The pack's path: the program folder's data folder (found without regard to
// case) and "Graphics.dat".
QTV_String QTV_GetGraphicsDataPath();

// Unpacks every entry of the pack at `packPath` into `tempFolder` (ending with
// '/'), registers each one that loads as an image as a texture and deletes the
// unpacked file. A bad entry ends the reading; what it was is logged, the
// textures before it stay. Needs QTV_GL_InitTextures first. `textureCount`
// (may be null) gets the number of textures made; `unpackError` (may be null)
// the system's error number of a CannotUnpack.
QTV_GraphicsLoadResult QTV_LoadGraphicsData(const char* packPath, const char* tempFolder,
                                            int* textureCount = nullptr, int* unpackError = nullptr);

// Shows the box for a failed load ("Cannot open the file %s" with the path,
// interface text 953 with the program folder, or for CannotUnpack that the
// temporary folder could not be written, with the folder and the system's
// reason); answers false after a box and true for Loaded.
bool QTV_ReportGraphicsLoadResult(QTV_GraphicsLoadResult result, const char* packPath, const char* tempFolder = "",
                                  int unpackError = 0);

// The start-up step: loads the pack into the texture list; ends the process
// (with an error exit code) after the box of a missing or out-of-date pack.
void Ternvale_LoadTextures();

// The language step of the start-up: no language file is read, the built-in
// interface texts stay.
void LoadLanguageData();
