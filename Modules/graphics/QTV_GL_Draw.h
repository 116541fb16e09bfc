// Small OpenGL 1.x utilities shared by the drawing code: the canvas's state
// reset, raster placement, pixel rectangles with the right unpack alignment,
// display lists that go stale together, and the deletion of GL objects whose
// owner goes away off the interface thread.
//
// Everything here runs on the interface thread, which owns the GL context,
// except the deferred deletions, which may be requested from any thread.
#pragma once

#include <GL/gl.h>

#include <cstdint>

// Resets the fixed-function state before a repaint of the drawing canvas (after
// clearing, before the viewports draw); also deletes the GL objects queued by
// other threads. Leaves the modelview matrix current.
void QTV_GL_SetDefaultState();

// Raster position at the origin, moved by (-x, -y) pixels with an empty bitmap
// (so that it may leave the viewport without being clipped away).
void QTV_GL_SetRasterPos(int x, int y);

// Draws tight rows (no gaps) at the current raster position. The unpack
// alignment is set to the largest of 8, 4, 2, 1 that divides the row's byte
// count and the buffer address, and stays set. With a width that is a multiple
// of 8 and an 8-byte-aligned buffer only GL_RGB and GL_RGBA are drawn (other
// formats get the warning "Only RGB and RGBA are supported by QTV_glDrawPixels").
void QTV_glDrawPixels(int width, int height, GLenum format, GLenum type, const void* pixels);

// Bytes per pixel of a format/type pair; 0 for a pair this module does not know.
int QTV_GL_BytesPerPixel(GLenum format, GLenum type);
// Sets GL_UNPACK_ALIGNMENT for tight rows of `width` pixels of `bytesPerPixel`
// bytes starting at `pixels` (1 when the pixel size is unknown, i.e. <= 0) and
// answers the value set. Every upload of pixel rows goes through it.
int QTV_GL_SetUnpackAlignmentForRows(int width, int bytesPerPixel, const void* pixels);

// A display list owned by whatever draws through it. Valid when it has a GL
// name and was completed in the current generation. Owners call Delete when
// they free or reset what it shows.
struct QTV_DisplayList {
  int32_t generation;
  uint32_t listId = 0;
  uint32_t contextEpoch = 0;  // the context epoch listId belongs to

  QTV_DisplayList();
  void BeginRecord();  // drops the old list, records the drawing calls that follow
  void EndRecord();    // completes the list in the current generation
  bool CallIfValid();  // replays a valid list; deletes a stale one and answers false
  bool IsValid();      // deletes a stale list and answers false
  void Delete();       // deletes the list (deferred off the interface thread)
};

// Makes every existing display list stale at once.
void QTV_InvalidateDisplayLists();
int32_t QTV_GetDisplayListGeneration();

// The canvas's GL context: the names of textures and lists made in one
// context mean nothing in the next, where the same numbers may name other
// objects. Whoever destroys a context calls QTV_GL_ContextEnding first, with
// that context current: the queued names are deleted, every display list goes
// stale and a new epoch begins. A cache keeps the epoch its names were made in
// and forgets (never deletes) names of an earlier epoch.
void QTV_GL_ContextEnding();
uint32_t QTV_GL_ContextEpoch();
// Whether a name made in `epoch` still belongs to the current context.
inline bool QTV_GL_IsCurrentEpoch(uint32_t epoch) { return epoch == QTV_GL_ContextEpoch(); }

// Deletes a texture / display list now on the interface thread; from another
// thread the name is queued and deleted by the next QTV_GL_FlushDeferredDeletions.
// A zero name is ignored.
void QTV_GL_DeleteTextureDeferred(GLuint textureId);
void QTV_GL_DeleteListDeferred(GLuint listId);
// Deletes the queued names (interface thread, context current); answers how many.
int QTV_GL_FlushDeferredDeletions();
