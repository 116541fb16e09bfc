// DAZ Studio files written from the scene: DSF morph assets (one shape
// modifier per morph union) and DUF material presets (the channels' images and
// strengths, addressed by material name), both opening with the same header.
//
// Every file goes through the safe writer: a file that cannot be written
// whole keeps its previous contents, is named in warning 1020, and the export
// answers false without its success message. Paths from project files and
// imports (sub-paths, the figure's content path, map and union names) are
// joined only inside the chosen content folder.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "daz/QTV_DazWriters.h"
#include "daz/QTV_JsonScope.h"
#include "export/QTV_ExportPackagePaths.h"
#include "export/QTV_ExportText.h"
#include "export/QTV_ObjExport.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_PathResolver.h"
#include "files/QTV_SafeFileNames.h"
#include "files/QTV_SafeFileWriter.h"
#include "graphics/QTV_SafeImageFile.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int kOverwriteAbortedText = 1814;
constexpr int kChooseCurrentObjectText = 1943;
constexpr int kNothingExportedText = 1957;
constexpr int kExportedDsfText = 1958;
constexpr int kExportedDufText = 1959;
constexpr int kCannotCreatePathText = 1960;

// Single-precision epsilon: a delta counts as moved only when it is longer.
constexpr float kMovedDeltaLength = 1.1920929e-07f;

std::optional<int64_t>& FixedClock() {
  static std::optional<int64_t> seconds;
  return seconds;
}

const char* Text(int id) { return QTV_UITextTable::GetText(id); }

// Warning 1020 with the path and the system's reason when there is one.
void WarnCannotCreateFile(const std::string& path, const std::string& reason) {
  qtv_export::WarnCannotCreate(path, reason);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// "%Y-%m-%dT%H:%M:%SZ" of now (or the tests' fixed time), in UTC.
std::string UtcTimeStamp() {
  const std::time_t now = FixedClock() ? static_cast<std::time_t>(*FixedClock())
                                       : std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  char text[32] = "";
  if (gmtime_r(&now, &utc)) std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The parts of a relative path ('/' or '\\' between them), empty and "."
// parts left out.
void AppendParts(const std::string& path, std::vector<std::string>& parts) {
  const std::vector<std::string> more = QTV_ExportPathParts(path);
  parts.insert(parts.end(), more.begin(), more.end());
}

// A folder below `folder` of the given parts, through QTV_JoinInside (no
// ".." part, nothing absolute, no link leading out). A part that does not
// exist with its own spelling takes the spelling of a folder beside it that
// differs only in case, so a library's "runtime" is reused rather than given a
// second "Runtime" next to it. No parts: the folder itself. False when refused.
bool JoinFolderInside(const std::string& folder, const std::vector<std::string>& parts, std::string& out) {
  std::string base = folder;
  while (base.size() > 1 && IsSeparator(base.back())) base.pop_back();
  if (parts.empty()) {
    out = base;
    return !base.empty();
  }
  std::string relative;
  std::string level = base;
  bool walking = true;  // the levels so far exist: look for the next one's spelling
  for (const std::string& wanted : parts) {
    std::string part = wanted;
    struct stat st;
    if (walking && stat((level + "/" + part).c_str(), &st) != 0) {
      walking = false;
      if (DIR* dir = opendir(level.c_str())) {
        while (const dirent* entry = readdir(dir)) {
          if (strcasecmp(entry->d_name, wanted.c_str()) != 0) continue;
          if (stat((level + "/" + entry->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            part = entry->d_name;
            walking = true;
            break;
          }
        }
        closedir(dir);
      }
    }
    level += "/" + part;
    relative += (relative.empty() ? "" : "/") + part;
  }
  return QTV_JoinInside(base.c_str(), relative.c_str(), out);
}

// The text of a content folder up to a "runtime" folder in it (any case), so
// that the folder given as its Runtime folder or a folder below it names the
// content folder itself.
std::string ContentRootOf(const std::string& path) {
  std::string probe = path;
  for (char& c : probe)
    if (c == '\\') c = '/';
  probe += '/';
  for (size_t at = probe.find('/'); at != std::string::npos; at = probe.find('/', at + 1))
    if (probe.size() >= at + 9 && strncasecmp(probe.c_str() + at, "/runtime/", 9) == 0) return path.substr(0, at + 1);
  return path;
}

// The map written as an image file through the safe writer (the picture goes
// to a scratch file that carries the extension the toolkit's handler needs,
// and must read back at its size). False, the previous file kept and the
// reason in `reason`, on failure.
bool SaveMapSafely(QTV_IOManager& io, QTV_MaterialMapSource* source, const std::string& path, std::string& reason) {
  reason.clear();
  if (!source->GetResolvedPixels()) return false;
  QTV_SafeFileWriter writer(path.c_str());
  const std::string name = FileNameOf(path);
  const size_t dot = name.rfind('.');
  const std::string scratch = writer.TemporaryPath() + (dot == std::string::npos ? "" : name.substr(dot));
  errno = 0;
  bool saved = writer.File() && io.SaveMapSourceToFile(source, scratch.c_str(), false);
  if (writer.File() && !saved) QTV_AbandonScratchImage(writer, scratch, errno);
  saved = saved && QTV_CommitScratchImage(writer, scratch, source->GetWidth(), source->GetHeight());
  reason = writer.Error();
  return saved;
}

// ---- DSF --------------------------------------------------------------------------------------

// The member lines of one file: every line starts with as many tabs as the
// shared counter holds.
class JsonLines {
 public:
  JsonLines(FILE* file, int32_t& depth) : file_(file), depth_(depth) {}
  void Quoted(const char* key, const std::string& value, bool comma = true) {
    WriteDazJsonKeyValue(file_, QTV_String(key), QTV_String(value), depth_, kDazJsonQuoted | (comma ? kDazJsonComma : 0));
  }
  void Bool(const char* key, bool value, bool comma = true) { WriteDazJsonBool(file_, QTV_String(key), value, depth_, comma); }
  void Number(const char* key, float value, bool comma = true) {
    WriteDazJsonFloat(file_, QTV_String(key), value, depth_, comma);
  }
  // Counts are written whole: the float form would round those above 2^24.
  void Count(const char* key, int64_t value, bool comma = true) {
    WriteDazJsonKeyValue(file_, QTV_String(key), QTV_String(std::to_string(value)), depth_, comma ? kDazJsonComma : 0);
  }
  // An element of an array: its own brace line.
  void OpenElement() {
    WriteDazJsonIndent(file_, depth_);
    std::fputs("{\n", file_);
    ++depth_;
  }
  void CloseElement() {
    --depth_;
    WriteDazJsonIndent(file_, depth_);
    std::fputs("}\n", file_);
  }
  FILE* File() const { return file_; }
  int32_t& Depth() { return depth_; }

 private:
  FILE* file_;
  int32_t& depth_;
};

// The morph in use on its mesh for the life of the scope.
class MorphInUse {
 public:
  MorphInUse(QTV_MeshMorphContainer& container, QTV_Morph* morph) : container_(container), morph_(morph) {
    container_.BeginUsingMorph(morph_);
  }
  ~MorphInUse() { container_.EndUsingMorph(morph_); }
  MorphInUse(const MorphInUse&) = delete;
  MorphInUse& operator=(const MorphInUse&) = delete;

 private:
  QTV_MeshMorphContainer& container_;
  QTV_Morph* morph_;
};

// "[ <index>, <x>, <y>, <z> ]" per listed vertex, the numbers as "%f" would
// print them in the "C" locale.
void WriteDeltaValues(FILE* file, int32_t depth, const float* deltas, const std::vector<int32_t>& listed) {
  qtv_export::TextOut out(file);
  char number[64];
  const auto fixed6 = [&](float value) {
    const auto result = std::to_chars(number, number + sizeof(number), static_cast<double>(value),
                                      std::chars_format::fixed, 6);
    out.Text(std::string_view(number, static_cast<size_t>(result.ptr - number)));
  };
  for (size_t k = 0; k < listed.size(); ++k) {
    const float* d = deltas + static_cast<int64_t>(listed[k]) * 3;
    for (int32_t t = 0; t < depth; ++t) out.Char('\t');
    out.Text("[ ").Int(listed[k]).Text(", ");
    fixed6(d[0]);
    out.Text(", ");
    fixed6(d[1]);
    out.Text(", ");
    fixed6(d[2]);
    out.Text(k + 1 < listed.size() ? " ],\n" : " ]\n");
  }
}

// The body of a DSF file after its header: the modifier library with the
// morph's moved vertices, then the scene that instantiates it.
void WriteDsfBody(JsonLines& lines, const std::string& fixedAssetPath, const std::string& groupPath,
                  QTV_MorphUnion* morphUnion, QTV_Morph* morph, QTV_Mesh* mesh) {
  FILE* file = lines.File();
  int32_t& depth = lines.Depth();
  const std::string unionName = morphUnion->GetName();
  {
    QTV_JsonScope library(file, "modifier_library", QTV_JsonScope::kArray, depth, true);
    lines.OpenElement();
    lines.Quoted("id", morph->GetName());
    lines.Quoted("name", morph->GetName());
    lines.Quoted("parent", fixedAssetPath);
    {
      QTV_JsonScope presentation(file, "presentation", QTV_JsonScope::kObject, depth, true);
      lines.Quoted("type", "Modifier/Shape");
      lines.Quoted("label", "");
      lines.Quoted("description", "");
      lines.Quoted("icon_large", "");
      WriteDazJsonIndent(file, depth);
      std::fputs("\"colors\" : [ [ 0.3529412, 0.3529412, 0.3529412 ], [ 1, 1, 1 ] ]\n", file);
    }
    {
      QTV_JsonScope channel(file, "channel", QTV_JsonScope::kObject, depth, true);
      lines.Quoted("id", "value");
      lines.Quoted("type", "float");
      lines.Quoted("name", "Value");
      lines.Quoted("label", unionName);
      lines.Bool("auto_follow", false);
      lines.Number("value", 0.0f);
      lines.Number("min", morphUnion->MinStrength);
      lines.Number("max", morphUnion->MaxStrength);
      lines.Bool("clamped", true);
      lines.Bool("display_as_percent", true);
      lines.Number("step_size", 0.01f, false);
    }
    lines.Quoted("group", groupPath);
    {
      QTV_JsonScope morphBlock(file, "morph", QTV_JsonScope::kObject, depth, false);
      QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
      MorphInUse inUse(container, morph);
      const int32_t vertexCount = morph->GetVertexCount();
      lines.Count("vertex_count", vertexCount);
      QTV_VertexMap3D& map = morph->GetDeltaMap();
      const float* deltas = map.GetData();
      const int32_t scanned = deltas ? std::min(vertexCount, map.GetCount()) : 0;
      // One pass over every delta for the length test; the listed ones are
      // read again as they are written.
      std::vector<int32_t> listed;
      for (int32_t i = 0; i < scanned; ++i) {
        const float* d = deltas + static_cast<int64_t>(i) * 3;
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (length > kMovedDeltaLength) listed.push_back(i);
      }
      QTV_JsonScope deltaBlock(file, "deltas", QTV_JsonScope::kObject, depth, false);
      lines.Count("count", static_cast<int64_t>(listed.size()));
      QTV_JsonScope values(file, "values", QTV_JsonScope::kArray, depth, false);
      WriteDeltaValues(file, depth, deltas, listed);
    }
    lines.CloseElement();
  }
  {
    QTV_JsonScope scene(file, "scene", QTV_JsonScope::kObject, depth, false);
    QTV_JsonScope modifiers(file, "modifiers", QTV_JsonScope::kArray, depth, false);
    lines.OpenElement();
    lines.Quoted("id", unionName + "-1");
    lines.Quoted("url", "#" + unionName, false);
    lines.CloseElement();
  }
  --depth;
  std::fputs("}\n", file);
}

// ---- DUF --------------------------------------------------------------------------------------

struct DufChannel {
  QTV_SafePtr<QTV_MaterialChannel> QTV_Material::*member;
  const char* name;
  bool valueEntry;
};

// The channels in the order a preset lists them, by their DAZ Studio names.
constexpr DufChannel kDufChannels[] = {
    {&QTV_Material::Color, "diffuse", false},       {&QTV_Material::Bump, "bump", true},
    {&QTV_Material::Displacement, "displacement", true}, {&QTV_Material::Specular, "specular", false},
    {&QTV_Material::Glossy, "glossiness", true},    {&QTV_Material::Ambient, "ambient", false},
    {&QTV_Material::Transparency, "transparency", true},
};

// The channel's strength replaced for the life of the scope.
class StrengthOverride {
 public:
  StrengthOverride(QTV_MaterialChannel* channel, float strength) : channel_(channel), kept_(channel->Strength) {
    channel_->Strength = strength;
  }
  ~StrengthOverride() { channel_->Strength = kept_; }
  StrengthOverride(const StrengthOverride&) = delete;
  StrengthOverride& operator=(const StrengthOverride&) = delete;

 private:
  QTV_MaterialChannel* channel_;
  float kept_;
};

}  // namespace

// ---- Header -----------------------------------------------------------------------------------

void QTV_IOManager::SetDazClockForTests(const int64_t* seconds) {
  if (seconds)
    FixedClock() = *seconds;
  else
    FixedClock().reset();
}

void QTV_IOManager::WriteDazFileHeader(FILE* file, const QTV_String& path, const QTV_String& assetType,
                                       int32_t& depth) {
  JsonLines lines(file, depth);
  std::fputs("{\n", file);
  ++depth;
  lines.Quoted("file_version", "0.6.0.0");
  {
    QTV_JsonScope info(file, "asset_info", QTV_JsonScope::kObject, depth, true);
    lines.Quoted("id", "/" + FileNameOf(path.c_str()));
    lines.Quoted("type", assetType.c_str());
    {
      QTV_JsonScope contributor(file, "contributor", QTV_JsonScope::kObject, depth, true);
      lines.Quoted("author", "");
      lines.Quoted("email", "");
      lines.Quoted("website", "", false);
    }
    lines.Quoted("revision", "1.0");
    lines.Quoted("modified", UtcTimeStamp(), false);
  }
}

// ---- DSF morph assets -------------------------------------------------------------------------

bool QTV_IOManager::ExportDsfMorphs() {
  QTV_TRACE("QTV_IOManager::ExportDsfMorphs", 1);
  QTV_WaitCursor wait;
  const std::string content = GetCustomPropertyString("export/DSF/contentPath");
  if (content.empty() || !QTV_DirectoryExists(content.c_str())) {
    QTV_OS::PrintWarning("The path '%s' is not accessable", content.c_str());
    return false;
  }
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  QTV_Object* object = objects ? objects->GetCurrentObject() : nullptr;
  QTV_Mesh* mesh = objects ? objects->GetCurrentMesh() : nullptr;
  if (!object || !mesh || !morphs) {
    QTV_OS::PrintWarning("%s", Text(kChooseCurrentObjectText));
    return false;
  }
  const std::string fixedAssetPath = object->GetCustomPropertyString("fixedAsset/path");
  if (fixedAssetPath.empty()) {
    QTV_OS::PrintWarning("%s", "Objects must be imported from a DAZ studio DUF file to export morphs as DSF files");
    return false;
  }

  // The figure's folder (the path up to its last '/'; the "#" fragment goes
  // with the file name), its "Morphs" folder and the sub-path below that.
  const size_t slash = fixedAssetPath.rfind('/');
  const std::string figureFolder = slash == std::string::npos ? std::string() : fixedAssetPath.substr(0, slash + 1);
  const std::string subPath = GetCustomPropertyString("export/DSF/fileSubPath");
  if (!QTV_IsExportSubPathAllowed(figureFolder)) {
    QTV_OS::PrintWarning("The content path \"%s\" of the object '%s' leads outside the content folder: nothing was "
                         "exported.",
                         fixedAssetPath.c_str(), object->GetName().c_str());
    return false;
  }
  if (!QTV_IsExportSubPathAllowed(subPath)) {
    QTV_OS::PrintWarning("The setting export/DSF/fileSubPath \"%s\" leads outside the content folder: nothing was "
                         "exported.",
                         subPath.c_str());
    return false;
  }
  std::vector<std::string> parts;
  AppendParts(figureFolder, parts);
  parts.push_back("Morphs");
  AppendParts(subPath, parts);
  std::string folder;
  if (!JoinFolderInside(content, parts, folder)) {
    QTV_OS::PrintWarning("The morph folder below %s leads outside it: nothing was exported.", content.c_str());
    return false;
  }
  if (!QTV_DirectoryExists(folder.c_str()) && !QTV_CreateFolder((folder + "/").c_str(), true)) {
    QTV_OS::PrintWarning(Text(kCannotCreatePathText), (folder + "/").c_str());
    return false;
  }

  const std::string groupPath = GetCustomPropertyString("export/DSF/morphGroupPath");
  QTV_List<QTV_MorphUnion*> found;
  QTV_CollectMorphUnions(morphs->GetUnionTree(), false, found);
  std::vector<QTV_SafePtr<QTV_MorphUnion>> unions(found.begin(), found.end());
  int32_t written = 0;
  bool complete = true;
  for (const QTV_SafePtr<QTV_MorphUnion>& entry : unions) {
    QTV_MorphUnion* morphUnion = entry.Raw();
    if (!QTV_IsLive(morphUnion) || !morphUnion->GetCustomPropertyBool("export/DSF/doExport")) continue;
    const std::string name = morphUnion->GetName();
    QTV_Morph* morph = morphs->GetUnionMorphOnMesh(mesh, morphUnion, false).Raw();
    if (!morph) {
      QTV_OS::PrintWarning("The morph '%s' contains no data for the object '%s'", name.c_str(),
                           object->GetName().c_str());
      continue;
    }
    // The union's name becomes a file name in the folder: never a path.
    if (!QTV_IsSafeFileName(name.c_str())) {
      QTV_OS::PrintWarning("The morph '%s' was not exported: its name cannot be a file name.", name.c_str());
      complete = false;
      continue;
    }
    const std::string path = folder + "/" + name + ".dsf";
    QTV_SafeFileWriter writer(path.c_str());
    bool done = writer.File() != nullptr;
    if (done) {
      int32_t depth = 0;
      WriteDazFileHeader(writer.File(), QTV_String(path), QTV_String("modifier"), depth);
      JsonLines lines(writer.File(), depth);
      WriteDsfBody(lines, fixedAssetPath, groupPath, morphUnion, morph, mesh);
      done = writer.Commit();
    }
    if (!done) {
      // The run ends at the first file that cannot be written; those before stay.
      WarnCannotCreateFile(path, writer.Error());
      return false;
    }
    QTV_OS::PrintMessage(Text(kExportedDsfText), path.c_str());
    ++written;
  }
  if (written == 0) {
    QTV_OS::PrintWarning("%s", Text(kNothingExportedText));
    return false;
  }
  return complete;
}

// ---- DUF material presets ---------------------------------------------------------------------

bool QTV_IOManager::ExportDufMaterialPreset(const char* path) {
  QTV_TRACE("QTV_IOManager::ExportDufMaterialPreset", 1);
  QTV_WaitCursor wait;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_Mesh* mesh = objects ? objects->GetCurrentMesh() : nullptr;
  if (!mesh || !path || !*path) return false;

  const bool taggedOnly = GetCustomPropertyBool("export/VK/exportTaggedMapsOnly");
  QTV_SafeFileWriter writer(path);
  if (!writer.File()) {
    WarnCannotCreateFile(path, writer.Error());
    return false;
  }
  FILE* file = writer.File();
  int32_t depth = 0;
  WriteDazFileHeader(file, QTV_String(path), QTV_String("preset_material"), depth);
  std::fputs("\t\"scene\" : {\n\t\t\"animations\" : [\n", file);
  QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
  for (int32_t m = 0; m < materials.GetMaterialListCount(); ++m) {
    QTV_Material* material = materials.GetMaterialAt(m);
    if (!material || !material->GetCustomPropertyBool("export/DufMat/doExport")) continue;
    material->CacheChannels();
    for (const DufChannel& row : kDufChannels) {
      QTV_MaterialChannel* channel = (material->*row.member).Raw();
      if (!QTV_IsLive(channel) || !channel->GetCustomPropertyBool("export/DufMat/doExport")) continue;
      // Tagged-only runs (the conversion wizard) leave out every channel
      // without a tagged map, its value entry included.
      if (taggedOnly && !IsMapIncludedInExport(channel->GetBinding())) continue;
      std::optional<StrengthOverride> opacity;
      if (row.member == &QTV_Material::Transparency) {
        // DAZ Studio's opacity: full where a map decides, else 1 - transparency.
        const float converted =
            channel->GetMapFileName().empty() ? std::clamp(1.0f - channel->Strength, 0.0f, 1.0f) : 1.0f;
        opacity.emplace(channel, converted);
      }
      if (row.valueEntry) WriteDufValueEntry(file, material, channel, row.name);
      WriteDufImageMapEntry(file, material, channel, row.name);
    }
  }
  // The empty last element keeps the array valid after the last entry's comma.
  std::fputs("\t\t\t{\n\t\t\t}\n\t\t]\n\t}\n}\n", file);
  if (!writer.Commit()) {
    WarnCannotCreateFile(path, writer.Error());
    return false;
  }
  QTV_OS::PrintMessage(Text(kExportedDufText), path);

  // The program's icon as the preset's thumbnail, "<path less extension>.png",
  // unless the preset has a thumbnail already (in any case, as content files
  // are looked up): a preset has one thumbnail, and the user's stays.
  std::string thumbnail = path;
  const size_t dot = thumbnail.rfind('.');
  if (dot != std::string::npos && thumbnail.find_first_of("/\\", dot) == std::string::npos) thumbnail.resize(dot);
  thumbnail += ".png";
  const size_t slash = thumbnail.find_last_of('/');
  std::string stored;
  if (!QTV_FindStoredName(slash == std::string::npos ? std::string() : thumbnail.substr(0, slash + 1),
                          slash == std::string::npos ? thumbnail : thumbnail.substr(slash + 1), stored)) {
    const std::string icon = std::string(QTV_OS::GetDataFolder().c_str()) + "Ternvale-Icon-91-91.PNG";
    QTV_OS::CopyFile(thumbnail.c_str(), icon.c_str());
  }
  return true;
}

bool QTV_IOManager::ExportDufMaterials(int32_t, const char*, int32_t) {
  QTV_TRACE("QTV_IOManager::ExportDufMaterials", 1);
  QTV_WaitCursor wait;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_Mesh* mesh = objects ? objects->GetCurrentMesh() : nullptr;
  if (!mesh) return false;

  // Everything that comes from the project is checked before anything is written.
  const std::string content = GetCustomPropertyString("export/DufMat/contentPath");
  const std::string root = ContentRootOf(content);
  if (root.empty() || !QTV_DirectoryExists(root.c_str())) {
    QTV_OS::PrintWarning("The path '%s' is not accessable", content.c_str());
    return false;
  }
  const struct {
    const char* key;
    std::string text;
  } subPaths[] = {
      {"export/DufMat/textureSubPath", GetCustomPropertyString("export/DufMat/textureSubPath")},
      {"export/DufMat/dufSubPath", GetCustomPropertyString("export/DufMat/dufSubPath")},
  };
  for (const auto& setting : subPaths)
    if (!QTV_IsExportSubPathAllowed(setting.text)) {
      QTV_OS::PrintWarning("The setting %s \"%s\" leads outside the content folder: nothing was exported.",
                           setting.key, setting.text.c_str());
      return false;
    }
  const std::string fileName = GetCustomPropertyString("export/DufMat/dufFileName");
  if (!QTV_IsSafeFileName(fileName.c_str())) {
    QTV_OS::PrintWarning("The setting export/DufMat/dufFileName \"%s\" is not a file name: nothing was exported.",
                         fileName.c_str());
    return false;
  }
  // Each map source once, in the order of the mesh's bindings.
  std::vector<QTV_SafePtr<QTV_MaterialMapSource>> maps;
  std::set<uint32_t> seen;
  for (QTV_MaterialMapBinding* binding : mesh->GetMaterialContainer().GetMapList()) {
    QTV_MaterialMapSource* source = binding ? binding->ResolveMapSource() : nullptr;
    if (!source || !seen.insert(source->GetID()).second) continue;
    if (!QTV_IsSafeFileName(source->GetName().c_str())) {
      QTV_OS::PrintWarning("The map '%s' cannot be written into the content folder: its name is not a file name. "
                           "Nothing was exported.",
                           source->GetName().c_str());
      return false;
    }
    maps.emplace_back(source);
  }

  std::vector<std::string> textureParts, presetParts;
  AppendParts(subPaths[0].text, textureParts);
  AppendParts(subPaths[1].text, presetParts);
  std::string textureFolder, presetFolder;
  if (!JoinFolderInside(root, textureParts, textureFolder) || !JoinFolderInside(root, presetParts, presetFolder)) {
    QTV_OS::PrintWarning("The sub-paths below %s lead outside it: nothing was exported.", root.c_str());
    return false;
  }

  if (!QTV_DirectoryExists(textureFolder.c_str()) && !QTV_CreateFolder((textureFolder + "/").c_str(), true)) {
    QTV_OS::PrintWarning(Text(kCannotCreatePathText), (textureFolder + "/").c_str());
    return false;
  }
  bool ask = true;
  bool allMaps = true;
  for (const QTV_SafePtr<QTV_MaterialMapSource>& entry : maps) {
    QTV_MaterialMapSource* source = entry.Raw();
    if (!QTV_IsLive(source)) continue;
    const std::string mapPath = textureFolder + "/" + source->GetName();
    if (!ConfirmOverwriteOnce(mapPath.c_str(), ask, Text(kOverwriteAbortedText))) return false;
    // The map is named after its copy only once the copy exists.
    std::string reason;
    if (!SaveMapSafely(*this, source, mapPath, reason)) {
      WarnCannotCreateFile(mapPath, reason);
      allMaps = false;
      continue;
    }
    source->SetMapFileName(mapPath.c_str());
  }

  if (!QTV_DirectoryExists(presetFolder.c_str()) && !QTV_CreateFolder((presetFolder + "/").c_str(), true)) {
    QTV_OS::PrintWarning(Text(kCannotCreatePathText), (presetFolder + "/").c_str());
    return false;
  }
  const std::string presetPath = presetFolder + "/" + fileName + ".DUF";
  if (!ConfirmOverwriteOnce(presetPath.c_str(), ask, Text(kOverwriteAbortedText))) return false;
  const bool written = ExportDufMaterialPreset(presetPath.c_str());
  return written && allMaps;
}
