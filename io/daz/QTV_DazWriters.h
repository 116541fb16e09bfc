// The JSON lines the DAZ Studio exports write: one member a line, and the
// entries of a DUF material preset's animations array. Keys and quoted values
// are escaped ('"', '\\' and control characters), so that the DAZ reader
// gives back the names as they were. Numbers are written in the "C" locale.
#pragma once

#include <cstdint>
#include <cstdio>

class QTV_Material;
class QTV_MaterialChannel;
class QTV_String;

// Flags of a member line: bit 0 a comma after the value, bit 1 a quoted value.
constexpr uint32_t kDazJsonComma = 1;
constexpr uint32_t kDazJsonQuoted = 2;

// `count` tab characters (none for 0 or less).
void WriteDazJsonIndent(FILE* file, int count);
// indent tabs, "key" : value (quoted or bare), the comma, a line feed.
void WriteDazJsonKeyValue(FILE* file, const QTV_String& key, const QTV_String& value, int indent, uint32_t flags);
// The member with the bare value true or false.
void WriteDazJsonBool(FILE* file, const QTV_String& key, bool flag, int indent, bool comma);
// The member with the number as "%.4f" less its trailing zeros (and point):
// 1.25, 2, 0.01, -0.
void WriteDazJsonFloat(FILE* file, const QTV_String& key, float number, int indent, bool comma);
// The shortened number text of WriteDazJsonFloat.
void FormatDazJsonFloat(char* buffer, size_t size, float number);
// The preset entry of the channel's map file: "…#materials/<material>:?<daz channel>/image_file"
// with the file from "/Runtime/" on, else "/" and the path with ':' as "%3A";
// "[ [ 0, null ] ]" without a map.
void WriteDufImageMapEntry(FILE* file, QTV_Material* material, QTV_MaterialChannel* channel, const char* dazChannelName);
// The preset entry of the channel's strength, "%.4f".
void WriteDufValueEntry(FILE* file, QTV_Material* material, QTV_MaterialChannel* channel, const char* dazChannelName);
