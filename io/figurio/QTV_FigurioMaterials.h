// Figurio material blocks and shader trees: reading them into material
// channels (members of QTV_IOManager) and the shader-node writers that the
// material-file exporters share.
#pragma once

#include <cstdio>
#include <string>

// Writes one input block of the surface node: its name, its three values,
// its link to `imageNodeName` (node NO_NODE when `mapFileName` is empty).
void WriteShaderNodeInput(FILE* file, const char* inputName, float first, float second, float third,
                          const char* imageNodeName, const char* mapFileName);

// `count` numbers separated by blanks, read in the "C" form whatever the
// locale; false when fewer are there.
bool QTV_ParseFloats(const char* text, int count, float* out);

// QTV_IOManager::ResolveContentFilePath on a text of any length.
bool QTV_ResolveContentText(std::string& text, const char* baseFolder);
