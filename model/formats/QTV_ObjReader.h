// Reading Wavefront OBJ geometry, plain or compressed (a file name ending in a
// lower-case 'z'), into an empty mesh: positions, texture coordinates,
// polygons, polygon groups and material assignments (normals are never read;
// the mesh computes its own). The MTL library the file names is read by
// LoadMtlFile (QTV_MtlReader.h).
//
// Two passes: the first counts the "v", "vt" and "f" lines, the mesh's counts
// are set once, the second fills the arrays in place. Lines end at CR, LF,
// CR LF or LF CR; a line longer than 9,999 characters is split there and its
// remainder read as the next line. Numbers are read in the "C" locale.
//
// Problems that do not stop the read are queued in ObjLoadWarnings; callers
// call ClearObjLoadWarnings (and, for morph targets, SuppressObjUvWarning)
// before a read and ShowObjLoadWarnings after it. Interface thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class QTV_Mesh;
struct QTV_Polygon;

// Reads the OBJ file at `path` into `mesh`. False for an empty path, a file
// that cannot be opened or inflated, and a file without vertices.
bool LoadObjFile(const char* path, QTV_Mesh* mesh, bool useInternalNames);
// Reads from the stream's current position; with `endKeyword`, up to the
// first line whose first word equals it without case (the stream is then
// left behind that line). `path` finds the MTL file and names the default
// material. False when the stretch holds no vertex line or cannot be read.
bool LoadObjDataFromStream(FILE* stream, const char* path, QTV_Mesh* mesh, bool useInternalNames,
                           const char* endKeyword = nullptr);
// Fills `polygon` from the text behind the face keyword; false when the face
// is dropped (unreadable corner, fewer than 3 corners, a vertex outside the
// file's vertices). Corners beyond 999 are ignored.
bool ParseObjFace(const char* text, int32_t material, int32_t group, QTV_Polygon* polygon, int32_t verticesRead,
                  int32_t textureVerticesRead, int32_t vertexTotal, int32_t textureVertexTotal);

// The warning queue shared with the callers.
extern std::vector<std::string> ObjLoadWarnings;
extern bool ObjUvWarningGiven;
void ClearObjLoadWarnings();
void SuppressObjUvWarning();
// Every queued text, in order, as a warning line; the queue is kept.
void ShowObjLoadWarnings();

// Whether the first pass may cut the lines of a text without NUL bytes
// whose carriage returns all come right before line feeds by looking at
// its bytes 64 at a time (true unless set otherwise); false: every text's
// lines are cut one by one, as those of other texts are (so that the tests
// compare the two).
void AllowObjLinesByMasks(bool allowed);
// Whether those masks may be made 32 bytes at a time where the processor
// has AVX2, and their bits counted by its bit count instruction (true
// unless set otherwise); false: 16 bytes at a time and counted without it,
// as on a processor without AVX2.
void AllowObjWideMasks(bool allowed);

// Whether the face texts of up to 62 characters may be read from masks of
// their bytes (true unless set otherwise); false: every face is read token
// by token, as longer ones are (so that the tests compare the two).
void AllowObjFacesByMasks(bool allowed);

// How the last read went, for tests: how many of its pieces the first
// pass cut by looking at their bytes 64 at a time, of how many, whether
// every face got its corner array before the second pass as the first
// pass foretold it, and how many face lines were read from masks of their
// bytes (AllowObjFacesByMasks).
struct ObjReadRoute {
  int32_t pieces = 0;
  int32_t piecesByMasks = 0;
  bool cornersForetold = false;
  int64_t facesByMasks = 0;
};
ObjReadRoute GetLastObjReadRoute();

// Why the last read returned false ("" after a successful read): for the
// caller's report.
const std::string& GetObjLoadError();
