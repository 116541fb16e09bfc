// The pack writer: turns a conversion configuration in authoring form (a
// folder F under the conversion data folder) into the client pack F's parent
// + F's name + ".VKPack". Members, in order and without folder parts:
// "DestMapGroups.txt", "settings.ini", "SourceBleedIndices.txt",
// "DestBleedIndices.txt", "a01.dat", "source.obj", then per map group its
// lookup file "_S2D_<group>.raw" and, when present, "<group>_BlurMap.png".
//
// The pack is written under a temporary name beside it and takes the pack's
// name only when it is complete: a failure removes the partial file and
// leaves an existing pack as it was. Interface thread only.
#pragma once

class QTV_Mesh;
class QTV_ZipWriter;
class VarnockConfiguration;

// "source.obj": the mesh's topology and polygon materials with every
// coordinate a random number. False (after the box "Cannot create file %s")
// when the file cannot be created.
bool QTV_WriteDummySourceObj(QTV_Mesh* mesh, const char* path);
// "a01.dat": one random triangle per material of the mesh, after its
// "usemtl" line; no materials give an empty file. False as above.
bool QTV_WriteDummyMaterialObj(QTV_Mesh* mesh, const char* path);
// Adds the file as an entry named with its file name. A file that cannot be
// opened adds nothing and answers false, with the warning "Cannot add the
// file %s to the package ( file missing? )" when `reportMissing`.
bool QTV_AddFileToZip(QTV_ZipWriter& zip, const char* path, bool reportMissing);

// Writes "source.obj" and "a01.dat" into the configuration folder and the
// pack beside it, asking before an existing pack is replaced; prints "Package
// export complete" and answers true only when the pack is complete in place.
bool QTV_WriteVarnockPack(VarnockConfiguration* configuration, QTV_Mesh* source, QTV_Mesh* dest);
