// Reading an MTL material library into the materials an OBJ read created:
// colours, transparency, glossiness and the image files named for the
// channels. The reader never creates materials: an entry whose name matches
// no material of the mesh (compared without case) is skipped.
#pragma once

class QTV_Mesh;

// Looks for the library beside the OBJ file: the OBJ path's folder plus the
// part of `mtlName` after its last '\' (a name written on another system);
// '/' folders in the name stay, relative to the OBJ's folder. Without a
// folder in the OBJ path the name is opened as it is. Nothing happens for an
// empty name or a file that cannot be opened.
void LoadMtlFile(const char* mtlName, QTV_Mesh* mesh, const char* objPath);

// Whether map lines ("map_Kd", "map_Bump", "map_Ks", "map_Ka", "disp",
// "map_d") set the channels' import map file names: the input/output
// manager's "ImportMaps" option (on by default). A name relative to the
// library is stored with the library's folder in front ('\' read as '/').
void SetMtlImportMaps(bool importMaps);
bool GetMtlImportMaps();
