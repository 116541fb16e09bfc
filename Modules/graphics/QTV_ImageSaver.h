// Saving pixel buffers as image files through the toolkit's image handlers.
#pragma once

// Writes width x height pixels (3 bytes RGB, or 4 bytes RGBA with withAlpha;
// rows bottom-up, as OpenGL reads them) to `path` (UTF-8). The file type
// follows the extension; JPEG is written at quality 100. Answers true when the
// file was written; otherwise an error box names the file and the reason.
bool SaveMapToFile(const char* path, const unsigned char* pixels, int width, int height, bool withAlpha);

// Writes `rgb` (3 bytes per pixel, rows bottom-up) with an optional separate
// alpha plane (1 byte per pixel, rows bottom-up; null for none), as
// SaveMapToFile does.
bool QTV_WriteImageFile(const char* path, const unsigned char* rgb, const unsigned char* alpha, int width,
                        int height);

// Registers the toolkit's image handlers once; safe from any thread and to call often.
void QTV_InitImageHandlers();
