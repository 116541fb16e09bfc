// Character-file helpers of the input/output manager: figure names, content
// paths read from host files, the host's surface-shader inputs, and material
// blocks written back into character files.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "base/QTV_Random.h"
#include "base/QTV_String.h"
#include "base/String_Functions.h"
#include "content/QTV_CR2TreeNode.h"
#include "content/QTV_ContentPaths.h"
#include "content/QTV_ContentResolver.h"
#include "figurio/QTV_FigurioMaterials.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"

namespace {

// A missing path, a folder or a device gives false, and so does an empty path: FindReferencedFile
// leaves a candidate empty when it cannot be built and relies on that to pass over it.
bool IsFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The colon separates too, so "Runtime:Geometries:a.obj" gives "a.obj"; a path that ends in a
// separator gives an empty name.
std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A leading "GetStringRes(t,i)" made the host's stock name (unchanged without one).
void ReplaceStockReference(std::string& text) {
  int table = 0, index = 0;
  // Both numbers must be read before anything is touched; a text that merely starts like a
  // reference stays as it is.
  if (std::sscanf(text.c_str(), "GetStringRes(%d,%d)", &table, &index) != 2) return;
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", text.substr(0, 255).c_str());
  GetStringRes(buffer, table, index);
  text = buffer;
}

}  // namespace

// Reads `count` numbers separated by blanks; text after the last one is ignored, so "1 0.5 0 1"
// with a count of 3 succeeds. On failure the numbers before the bad one are already in `out`, so
// callers use it only after true.
bool QTV_ParseFloats(const char* text, int count, float* out) {
  const char* at = text ? text : "";
  const char* end = at + std::strlen(at);
  for (int i = 0; i < count; ++i) {
    while (at < end && (*at == ' ' || *at == '\t')) ++at;
    // from_chars takes neither leading blanks nor a '+', so both are passed over by hand.
    if (at < end && *at == '+') ++at;
    const auto result = std::from_chars(at, end, out[i]);
    if (result.ec != std::errc()) return false;
    at = result.ptr;
  }
  return true;
}

// `text` is input and result. True leaves the path found; false leaves either nothing (no map
// named) or a name fit for a message, which callers must not open as a file.
bool QTV_ResolveContentText(std::string& text, const char* baseFolder) {
  std::string clean;
  for (char c : text)
    if (c != '"') clean += c;
  const size_t first = clean.find_first_not_of(" \t\n");
  clean = first == std::string::npos ? "" : clean.substr(first, clean.find_last_not_of(" \t\n") - first + 1);
  ReplaceStockReference(clean);
  // Colons become slashes only in a path with ":runtime:", so ":Runtime:Textures:a.jpg" turns into
  // "/Runtime/Textures/a.jpg" while the colon of a drive letter in any other path survives.
  const bool colonPath = ContainsNoCase(clean.c_str(), ":runtime:");
  // An explicit "no map" empties the text, which is how ResolveChannelMapPath knows to neither ask
  // nor warn.
  if (!colonPath && StrCmpNoCase(clean.c_str(), "NO_MAP") == 0) {
    text.clear();
    return false;
  }
  for (char& c : clean)
    if (c == '\\' || (colonPath && c == ':')) c = '/';
  text = clean;
  if (clean.empty()) return false;
  const std::string folder = baseFolder ? baseFolder : "";
  // Inside the content roots only: a path that exists elsewhere is not taken.
  std::string found;
  if (QTV_ResolveContentReference(clean, folder, found, kQTV_QuietReference)) {
    text = found;
    return true;
  }
  // Not found: never a path that leads anywhere, only the name to report.
  if (!folder.empty() || clean.size() >= static_cast<size_t>(QTV_String::kCapacity)) text = FileNameOf(clean);
  // A name still too long for the fixed text buffers is dropped whole, since a cut one would name
  // another file.
  if (text.size() >= static_cast<size_t>(QTV_String::kCapacity)) text.clear();
  return false;
}

bool QTV_IOManager::CR2NamesMatch(const char* a, const char* b) {
  return QTV_CR2TreeNode::ValuesMatch(a ? a : "", b ? b : "", ':');
}

// The result is written back over `path` and can be longer than what came in: the buffer needs
// room for kMaxLength characters and the closing zero.
bool QTV_IOManager::ResolveContentFilePath(char* path, const char* baseFolder) {
  if (!path) return false;
  std::string text(path, strnlen(path, QTV_String::kMaxLength));
  const bool found = QTV_ResolveContentText(text, baseFolder);
  if (text.size() > static_cast<size_t>(QTV_String::kMaxLength)) text.clear();
  std::memcpy(path, text.c_str(), text.size() + 1);
  return found;
}

void QTV_IOManager::ResolveChannelMapPath(QTV_MaterialChannel* channel, const char* baseFolder) {
  if (!channel) return;
  // Kept as written for the warning, because resolving changes `name` even when it fails.
  const std::string written = channel->GetImportMapFileName();
  std::string name = written;
  if (QTV_ResolveContentText(name, baseFolder)) {
    channel->SetImportMapFileName(name.c_str());
    return;
  }
  // Not inside the content library: the user may point at the picture;
  // otherwise no map, and the user hears which file named which picture.
  std::string picked;
  if (!name.empty() &&
      QTV_ResolveContentReference(name, baseFolder ? baseFolder : "", picked, kQTV_AskForReference | kQTV_QuietReference)) {
    channel->SetImportMapFileName(picked.c_str());
    return;
  }
  channel->SetImportMapFileName("");
  if (!name.empty()) QTV_OS::PrintWarning("%s", QTV_UnresolvedReferenceText(written, baseFolder ? baseFolder : "").c_str());
}

// The value and the picture are read independently: an input without a readable value can still
// supply a map, and one without a link still sets the colour or strength.
void QTV_IOManager::ReadSurfaceInput(QTV_Mesh* mesh, const QTV_CR2TreeNode* shaderTree,
                                     const QTV_CR2TreeNode* surfaceNode, const char* inputName,
                                     QTV_MaterialChannel* channel, const char* baseFolder, bool isColour) {
  if (!channel) return;
  const QTV_CR2TreeNode* input = QTV_CR2TreeNode::FindChild(surfaceNode, "nodeInput", inputName, 0);
  if (!input) return;
  const QTV_CR2TreeNode* valueLine = QTV_CR2TreeNode::FindChild(input, "value", nullptr, 0);
  float v[3];
  if (valueLine && QTV_ParseFloats(valueLine->GetValue(), 3, v)) {
    if (isColour) {
      channel->color[0] = v[0];
      channel->color[1] = v[1];
      channel->color[2] = v[2];
    } else {
      float strength = v[0];
      if (StrCmpNoCase(channel->GetName().c_str(), "Displacement") == 0) {
        // Displacement is stored relative to the size of the mesh: a value of 1.032 becomes 0.01,
        // and with a bounds diagonal of 2 it ends as 0.005.
        strength /= 103.2f;
        if (mesh) {
          mesh->CalculateBounds();
          const float diagonal = mesh->GetBounds().diagonal;
          // An empty mesh or one shrunk to a point has no usable diagonal; dividing by it would
          // give an infinite or huge strength.
          if (diagonal > 1.1920929e-7f) strength /= diagonal;
        }
      }
      channel->Strength = strength;
    }
  }
  const QTV_CR2TreeNode* link = QTV_CR2TreeNode::FindChild(input, "node", nullptr, 0);
  if (!link || StrCmpNoCase(link->GetValue(), "NO_NODE") == 0) return;
  const std::string key = std::string("\"image_map\" ") + link->GetValue();
  const QTV_CR2TreeNode* image = QTV_CR2TreeNode::FindChild(shaderTree, "node", key.c_str(), 0);
  const QTV_CR2TreeNode* source = QTV_CR2TreeNode::FindChild(image, "nodeInput", "\"Image_Source\"", 0);
  const QTV_CR2TreeNode* file = QTV_CR2TreeNode::FindChild(source, "file", nullptr, 0);
  if (!file) return;
  // The raw reference goes into the channel first because ResolveChannelMapPath reads it from
  // there and replaces it.
  channel->SetImportMapFileName(file->GetValue());
  ResolveChannelMapPath(channel, baseFolder);
}

// Changes lines the block already has; the one line it may add is the "0 0" after a map. False
// means there is no such channel, true does not mean that a line was changed.
bool QTV_IOManager::WriteChannelToMaterialBlock(QTV_Material* material, const char* channelName, const char* mapKey,
                                                QTV_CR2TreeNode* materialNode) {
  QTV_MaterialChannel* channel = material ? material->FindChannelByName(channelName) : nullptr;
  if (!channel) return false;
  if (QTV_CR2TreeNode* mapLine = QTV_CR2TreeNode::FindChild(materialNode, mapKey, nullptr, 0)) {
    std::string map = channel->GetMapFileName();
    if (!map.empty()) {
      MakeFileNameRuntimeRelative(map, ':');
      mapLine->SetValue(("\"" + map + "\"").c_str());
      // A map line is followed by a "0 0" line; looking first keeps a second write from adding
      // another.
      const QTV_CR2TreeNode* next = mapLine->NextSibling();
      if (!next || std::strcmp(next->GetName(), "0") != 0 || std::strcmp(next->GetValue(), "0") != 0)
        mapLine->InsertAfter(new QTV_CR2TreeNode("0", "0", mapLine->GetOffset()));
    } else {
      mapLine->SetValue("NO_MAP");
    }
  }
  if (StrCmpNoCase(channelName, "Color") == 0) {
    if (QTV_CR2TreeNode* line = QTV_CR2TreeNode::FindChild(materialNode, "KdColor", nullptr, 0))
      line->SetValue(QTV_String::Format("%.4f %.4f %.4f 1.0", channel->color[0], channel->color[1], channel->color[2])
                         .c_str());
    // With a bindingID of 0 the block's own TextureColor stays.
    if (channel->bindingID != 0)
      if (QTV_CR2TreeNode* line = QTV_CR2TreeNode::FindChild(materialNode, "TextureColor", nullptr, 0))
        line->SetValue("1 1 1 1");
  }
  const QTV_String strength = QTV_String::Format("%.8f", channel->Strength);
  if (StrCmpNoCase(channelName, "Bump") == 0) {
    if (QTV_CR2TreeNode* line = QTV_CR2TreeNode::FindChild(materialNode, "bumpStrength", nullptr, 0))
      line->SetValue(strength.c_str());
  } else if (StrCmpNoCase(channelName, "Transparency") == 0) {
    // Both limits get the same strength; tMax is looked for only when the block has a tMin.
    if (QTV_CR2TreeNode* tMin = QTV_CR2TreeNode::FindChild(materialNode, "tMin", nullptr, 0)) {
      tMin->SetValue(strength.c_str());
      if (QTV_CR2TreeNode* tMax = QTV_CR2TreeNode::FindChild(materialNode, "tMax", nullptr, 0))
        tMax->SetValue(strength.c_str());
    }
  }
  return true;
}

// "D:\Lib\Runtime\Geometries\a.obj" gives "/Runtime/Geometries/a.obj". The search minds case, and
// a path without the folder comes out unchanged, backslashes included.
void QTV_IOManager::GetRuntimeRelativePath(QTV_String& out, const QTV_String& path) {
  out = path;
  std::string text = path.c_str();
  for (char& c : text)
    if (c == '\\') c = '/';
  const size_t at = text.find("/Runtime/");
  if (at == std::string::npos) return;
  out = text.substr(at).c_str();
  // The 9 is the length of "/Runtime/", so the folder learned keeps its closing slash:
  // "D:/Lib/Runtime/".
  QTV_LearnContentFolder(text.substr(0, at + 9));
}

// `path` changes only when true is returned. A file beside the character file wins over the one
// the reference resolves to.
bool QTV_IOManager::FindReferencedFile(QTV_String& path, const QTV_String& characterFilePath) {
  std::string reference = path.c_str();
  ReplaceStockReference(reference);
  std::string characterPath = characterFilePath.c_str();
  for (char& c : characterPath)
    if (c == '\\') c = '/';
  const size_t cut = characterPath.find_last_of('/');
  const std::string folder = cut == std::string::npos ? "" : characterPath.substr(0, cut + 1);
  std::string resolved = reference;
  const bool found = QTV_ResolveContentText(resolved, folder.c_str());
  // Also useful after a failed resolve, which leaves a name that may still exist beside the
  // character file.
  const std::string fileName = FileNameOf(resolved);
  std::string a = fileName.empty() || folder.empty() ? "" : folder + fileName;
  // The last letter replaced by 'z' names the compressed twin: "body.obj" becomes "body.obz".
  std::string b = a.empty() ? "" : a.substr(0, a.size() - 1) + "z";
  std::string c = found && !resolved.empty() ? resolved.substr(0, resolved.size() - 1) + "z" : "";
  for (const std::string* candidate : {&a, &b, &c}) {
    // Existing is not enough: a candidate outside the content roots is passed over.
    if (IsFile(*candidate) && QTV_IsInsideContentRoots(*candidate, folder, QTV_ContentRoots())) {
      path = candidate->c_str();
      return true;
    }
  }
  // Reached when no candidate fits, so a compressed twin of the resolved file is preferred to the
  // file itself.
  if (found) {
    path = resolved.c_str();
    return true;
  }
  // Found nowhere under the roots: the user may pick the file, whose folder
  // is then learned. Otherwise the reference stays unresolved, said so.
  std::string picked;
  if (!fileName.empty() && fileName.size() < static_cast<size_t>(QTV_String::kCapacity) &&
      QTV_ResolveContentReference(fileName, folder, picked, kQTV_AskForReference | kQTV_QuietReference)) {
    path = picked.c_str();
    return true;
  }
  // Control characters become blanks so that the reference cannot break up the message; the
  // unsigned comparison spares bytes from 0x80 up, which a signed char would hold as negative.
  std::string shown = reference;
  for (char& ch : shown)
    if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
  QTV_OS::PrintWarning("%s", QTV_UnresolvedReferenceText(shown.substr(0, QTV_String::kMaxLength), characterPath).c_str());
  return false;
}
