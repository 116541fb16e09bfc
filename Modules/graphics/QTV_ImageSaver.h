// Saving pixel buffers as image files through the toolkit's image handlers.
#pragma once

// Writes width x height pixels (3 bytes RGB, or 4 bytes RGBA with withAlpha;
// rows bottom-up, as OpenGL reads them) to `path` (UTF-8). The file type
// follows the extension; JPEG is written at quality 100. Answers true when the
// file was written; otherwise an error box names the file and the reason.
bool SaveMapToFile(const char* path, const unsigned char* pixels, int width, int height, bool withAlpha);

// Registers the toolkit's image handlers once; safe from any thread and to call often.
void QTV_InitImageHandlers();
