// The steps the geometry importers share: finding the file (asking the user
// where it moved), whether a read mesh can be shown, and framing new objects.
#pragma once

#include <string>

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
