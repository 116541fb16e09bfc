#include "formats/QTV_MtlReader.h"

#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "files/QTV_FileHandling.h"
#include "files/QTV_LineReader.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"

namespace {

constexpr int kMtlLineSize = 1000;  // lines of at most 999 characters
bool g_importMaps = true;

// Blanks out every word of `rest` that begins with '-' (an option such as
// "-bm"), up to the next blank or tab; the words behind it stay.
void BlankOptionWords(char* rest) {
  bool wordStart = true;
  for (char* s = rest; *s; ++s) {
    if (wordStart && *s == '-') {
      while (*s && *s != ' ' && *s != '\t') *s++ = ' ';
      if (!*s) break;
    }
    wordStart = *s == ' ' || *s == '\t';
  }
}

locale_t NumberLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// "%f %f %f"-style reading of up to n floats in the "C" locale; answers how
// many were read. A number that is not finite ends the reading: it is no
// colour or value a material can take.
int ReadFloats(const char* text, float* out, int n) {
  const char* s = text;
  for (int i = 0; i < n; ++i) {
    char* end = nullptr;
    const float value = strtof_l(s, &end, NumberLocale());
    if (end == s || !std::isfinite(value)) return i;
    out[i] = value;
    s = end;
  }
  return n;
}

// The file to open for the library: see the header.
std::string MtlPath(const char* mtlName, const char* objPath) {
  const std::string name(mtlName);
  const std::string obj(objPath ? objPath : "");
  const size_t folderEnd = obj.rfind('/');
  if (folderEnd == std::string::npos) return name;
  const size_t lastBackslash = name.rfind('\\');
  std::string part = lastBackslash == std::string::npos ? name : name.substr(lastBackslash + 1);
  if (part.empty()) part = name;
  return obj.substr(0, folderEnd + 1) + part;
}

bool IsKey(const char* word, const char* keyword) { return StrCmpNoCase(word, keyword) == 0; }

// A map file named relative to the library is read from the library's folder,
// whatever the current folder is; a name from the root or with a drive
// letter (written on another system), or a library opened without a folder,
// keeps the name as it is. The file is only ever read, and a name that is not
// found there is still looked for by its file name along the search paths.
std::string MapPath(const char* name, const std::string& mtlPath) {
  std::string map(name);
  SlashesToBackslashes(map);
  const bool fromRoot = !map.empty() && map[0] == '/';
  const bool driveLetter = map.size() >= 2 && std::isalpha(static_cast<unsigned char>(map[0])) && map[1] == ':';
  const size_t folderEnd = mtlPath.rfind('/');
  if (map.empty() || fromRoot || driveLetter || folderEnd == std::string::npos) return map;
  return mtlPath.substr(0, folderEnd + 1) + map;
}

}  // namespace

void SetMtlImportMaps(bool importMaps) { g_importMaps = importMaps; }
bool GetMtlImportMaps() { return g_importMaps; }

void LoadMtlFile(const char* mtlName, QTV_Mesh* mesh, const char* objPath) {
  QTV_TRACE("LoadMtlFile", 1);
  if (!mtlName || !*mtlName || !mesh) return;
  const std::string path = MtlPath(mtlName, objPath);
  // Only regular files: the name comes from the OBJ file, and a device or a
  // folder would never end.
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return;
  FILE* file = QTV_fopen(path.c_str(), "rb");
  if (!file) return;

  QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
  QTV_Material* current = nullptr;
  char line[kMtlLineSize], word[kMtlLineSize], rest[kMtlLineSize];
  while (!std::feof(file) && !std::ferror(file)) {
    QTV_ReadLine(line, kMtlLineSize, file);
    if (!line[0]) continue;
    SplitFirstWord(line, word, rest);
    BlankOptionWords(rest);
    TrimWhitespace(rest);

    if (IsKey(word, "newmtl")) {
      std::string name(rest);
      for (char& c : name)
        if (c == ':' || c == '\\' || c == '/' || c == '%') c = '_';
      current = materials.GetMaterialAt(materials.FindMaterialIndex(name.c_str()));
      continue;
    }
    if (!current) continue;

    float values[3];
    if (IsKey(word, "Ns")) {
      if (ReadFloats(rest, values, 1) == 1)
        if (QTV_MaterialChannel* glossy = current->FindChannelByName("Glossy")) glossy->Strength = values[0] / 100.0f;
    } else if (IsKey(word, "d")) {
      if (ReadFloats(rest, values, 1) == 1)
        if (QTV_MaterialChannel* transparency = current->FindChannelByName("Transparency")) {
          float value = 1.0f - values[0];
          transparency->Strength = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
        }
    } else if (IsKey(word, "Ka") || IsKey(word, "Kd") || IsKey(word, "Ks")) {
      const char* channelName = IsKey(word, "Ka") ? "Ambient" : IsKey(word, "Kd") ? "Color" : "Specular";
      if (ReadFloats(rest, values, 3) == 3)
        if (QTV_MaterialChannel* channel = current->FindChannelByName(channelName))
          std::memcpy(channel->color, values, sizeof(values));
    } else if (g_importMaps) {
      static const struct {
        const char* keyword;
        const char* channel;
      } kMapLines[] = {{"map_Kd", "Color"},        {"map_Bump", "Bump"}, {"map_Ks", "Specular"},
                       {"map_Ka", "Ambient"},      {"disp", "Displacement"}, {"map_d", "Transparency"}};
      for (const auto& entry : kMapLines) {
        if (!IsKey(word, entry.keyword)) continue;
        if (QTV_MaterialChannel* channel = current->FindChannelByName(entry.channel))
          channel->SetImportMapFileName(MapPath(rest, path).c_str());
        break;
      }
    }
  }
  QTV_fclose(file);
}
