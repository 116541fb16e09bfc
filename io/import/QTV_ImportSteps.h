// The steps the importers share: finding the file (asking the user where it
// moved), whether a read mesh can be shown, framing new objects; the rotation
// the auto-rigging uses and the reader of an ABR set's sampled brushes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class QTV_Mesh;
class QTV_Object;

namespace qtv_import {

// The file as the engine finds it (asking the user where it has moved); false
// when it is not found or the user cancelled.
bool ResolveFile(const char* path, std::string& resolved);
// A freshly read mesh the viewports can show: a drawable polygon, and
// coordinates within the engine's range (else a warning names the file).
bool IsShowableObjMesh(const char* path, QTV_Mesh& mesh);
// Frames the object in every viewport that is not locked.
void FrameInEveryViewport(QTV_Object* object);

}  // namespace qtv_import

// The rotation X(rx) Y(ry) Z(rz) (radians) in `matrix` (16 floats, row by
// row); with `inverse` its inverse Z(-rz) Y(-ry) X(-rx).
void SetRotationMatrixXYZ(float matrix[16], float rx, float ry, float rz, bool inverse);

// The sampled brushes of a version-6 ABR set from the file positioned after
// its version (QTV_ExtractAbrSamples): `brushCount` restarts at 0 and counts
// every record; false when the file holds no sampled-brush section.
bool ReadABRSampleBrushes(FILE* file, const std::string& folder, int32_t& brushCount,
                          std::vector<std::string>& written);
