// DAZ materials: the channel values, colours and image files of a DUF
// scene's "material_library" and "materials" entries, and the "animations"
// keys of a DUF material preset. Every transparency read from a DUF file is
// an opacity: a marker on the Transparency channel has the closing pass turn
// it into 1 minus the value (1 with an image file).
#include <cstring>
#include <string>

#include "base/String_Functions.h"
#include "content/QTV_ContentResolver.h"
#include "daz/QTV_DazImporters.h"
#include "daz/QTV_DazNumbers.h"
#include "daz/QTV_DazText.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Each marker belongs to one import path: ImportMaterialChannels sets this one, ImportPresetKey
// sets the next. AdjustTransparencyInversion is told which to look for, so a pass for one path
// leaves the other's channels as they are.
constexpr const char* kSceneInversionMarker = "NEEDS_INVERSION_ADJUSTMENT";
constexpr const char* kPresetInversionMarker = "import/PostAdjustTransparencyForDAZImport";
constexpr int32_t kTemporaryProperty = 4;
// Image references of a preset with this length or more are refused before they are resolved, and
// the error message shows at most this many characters of them.
constexpr size_t kPathCapacity = QTV_String::kCapacity;

// The DAZ channel names, in the order their values are read, and the
// program's channels they feed.
struct DazChannel {
  // Serves both as a child's name and as an "id" value when ImportMaterialChannels searches an
  // entry.
  const char* dazName;
  const char* channelName;
};
constexpr DazChannel kDazChannels[] = {
    {"diffuse", "Color"},          {"transparency", "Transparency"}, {"displacement", "Displacement"},
    {"ambient", "Ambient"},        {"Bump Strength", "Bump"},        {"Specular Color", "Specular"},
    {"glossiness", "Glossy"},
};
// Index of the "transparency" row above. If the rows are reordered this must follow, or the
// "Cutout Opacity" fallback and the inversion marker go to another channel.
constexpr int kTransparencyEntry = 1;
// The names the program's own DUF preset export gives two of them: a preset
// it wrote reads back with its bump and specular maps.
constexpr DazChannel kWrittenChannelNames[] = {{"bump", "Bump"}, {"specular", "Specular"}};

// A null node gives null, so lookups can be chained and only the last result needs a test.
const QTV_CR2TreeNode* Child(const QTV_CR2TreeNode* node, const char* name) {
  return node ? QTV_CR2TreeNode::FindChild(node, name, nullptr, 0) : nullptr;
}

std::string WithoutHashes(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '#') out += c;
  return out;
}

// The numbers of a node: its elements' (an array such as [ 0.8, 0.7, 0.6 ])
// or its value's; answers how many of the first `max` were numbers.
template <class T>
int NodeNumbers(const QTV_CR2TreeNode* node, T* out, int max) {
  // Counting stops at the first element that is no number: [ 0.8, "x", 0.6 ] answers 1, not 2.
  // Callers that need a whole colour therefore compare the answer with 3.
  if (!node) return 0;
  if (!node->FirstChild()) return qtv_daz::ParseNumbers(node->GetValue(), out, max);
  int n = 0;
  for (const QTV_CR2TreeNode* c = node->FirstChild(); c && n < max; c = c->NextSibling()) {
    // An element with children of its own, such as a nested array, ends the count as well.
    if (c->FirstChild() || qtv_daz::ParseNumbers(c->GetValue(), out + n, 1) != 1) break;
    ++n;
  }
  return n;
}

// The escapes are decoded in place, so the text is first copied into a writable buffer closed by a
// zero.
std::string Decoded(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  DecodePercentEscapes(buffer.data());
  return buffer.data();
}

}  // namespace

// Fills the map that FindMaterialChannel searches; while it is empty no preset key finds its
// channel. Both "Bump Strength" and "bump" lead to Bump. The second list serves presets only:
// ImportMaterialChannels goes by kDazChannels alone.
void DufFileImporter::InitChannelNames() {
  channelNames_.clear();
  for (const DazChannel& c : kDazChannels) channelNames_[c.dazName] = c.channelName;
  for (const DazChannel& c : kWrittenChannelNames) channelNames_[c.dazName] = c.channelName;
}

// Answers null for a name not in the map, which ImportPresetKey takes as a key to pass over, not
// as an error.
QTV_MaterialChannel* DufFileImporter::FindMaterialChannel(QTV_Material* material, const char* dazChannelName) const {
  if (!material || !dazChannelName) return nullptr;
  const auto it = channelNames_.find(dazChannelName);
  return it == channelNames_.end() ? nullptr : material->FindChannelByName(it->second.c_str());
}

// ---------------------------------------------------------------------------
// Scene materials

void DufFileImporter::ReadChannelValue(QTV_MaterialChannel* channel, const QTV_CR2TreeNode* container) {
  // A null container is normal: ImportMaterialChannels passes one for every channel the entry does
  // not mention, and that channel then keeps its values.
  if (!channel || !container) return;
  for (const QTV_CR2TreeNode* c = container->FirstChild(); c; c = c->NextSibling()) {
    if (StrCmpNoCase(c->GetName(), "channel") != 0) continue;
    if (const QTV_CR2TreeNode* image = Child(c, "image_file"); image && loadImageFiles_) {
      // From the geometry's library, else the scene's; not found there: no map.
      const std::string written = image->GetValue();
      std::string path;
      const std::string scene = GetFileName();
      // The order matters: the scene's library is tried only when there is no geometry folder or
      // the reference is not found from it. A failure is reported, but the value below is still
      // read.
      if ((!geometryFolder.empty() &&
           QTV_ResolveContentReference(written, geometryFolder, path, kQTV_DsonReference | kQTV_QuietReference)) ||
          QTV_ResolveContentReference(written, scene, path, kQTV_DsonReference | kQTV_QuietReference))
        channel->SetImportMapFileName(path.c_str());
      else if (!written.empty())
        ReportError(kDazText.cannotLocateImage, written.c_str(), scene.c_str());
    }
    const QTV_CR2TreeNode* type = Child(c, "type");
    const QTV_CR2TreeNode* value = Child(c, "current_value");
    if (!value) continue;
    const std::string kind = type ? type->GetValue() : "";
    if (kind == "float") {
      double number = 0.0;
      qtv_daz::ParseNumbers(value->GetValue(), &number, 1);
      channel->Strength = static_cast<float>(number);
    } else if (kind == "color") {
      float rgb[3];
      // The colour is copied only when all three numbers were read, so a broken one leaves the old
      // colour whole instead of mixing the two.
      if (NodeNumbers(value, rgb, 3) == 3) std::memcpy(channel->color, rgb, sizeof(rgb));
    }
  }
}

void DufFileImporter::ImportMaterialChannels(QTV_Material* material, const QTV_CR2TreeNode* entry) {
  if (!material || !entry) return;
  constexpr int kCount = sizeof(kDazChannels) / sizeof(kDazChannels[0]);
  // Runs parallel to kDazChannels: containers[i] belongs to row i, and null means that the entry
  // has no such channel.
  const QTV_CR2TreeNode* containers[kCount] = {};
  for (int i = 0; i < kCount; ++i) containers[i] = Child(entry, kDazChannels[i].dazName);
  // The channels under "extra" only fill gaps: a container found directly in the entry is kept.
  if (const QTV_CR2TreeNode* extra = Child(entry, "extra")) {
    const QTV_CR2TreeNode* channels = QTV_CR2TreeNode::FindInSubtree(extra, "channels", nullptr, 0);
    auto byId = [&](const char* id) -> const QTV_CR2TreeNode* {
      // Climbs two levels from the "id" node: its parent is the "channel" object, and the parent
      // of that is the container whose "channel" child ReadChannelValue looks for.
      const QTV_CR2TreeNode* idNode = QTV_CR2TreeNode::FindInSubtree(channels, "id", id, 0);
      return idNode && idNode->Parent() ? idNode->Parent()->Parent() : nullptr;
    };
    if (channels)
      for (int i = 0; i < kCount; ++i) {
        if (!containers[i]) containers[i] = byId(kDazChannels[i].dazName);
        // Tried last, so "transparency" wins over "Cutout Opacity" when an entry has both.
        if (!containers[i] && i == kTransparencyEntry) containers[i] = byId("Cutout Opacity");
      }
  }
  material->CacheChannels();
  for (int i = 0; i < kCount; ++i)
    ReadChannelValue(material->FindChannelByName(kDazChannels[i].channelName), containers[i]);
  // The strength is still an opacity at this point. It is only marked here, and stays so until
  // AdjustTransparencyInversion is called with this marker.
  if (QTV_MaterialChannel* transparency = material->Transparency; transparency && containers[kTransparencyEntry])
    transparency->SetCustomPropertyBool(kSceneInversionMarker, true, 0);
}

void DufFileImporter::ImportMaterialLibrary(QTV_Mesh* mesh) {
  if (!mesh || !materialLibraryNode) return;
  QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
  for (int32_t m = 0; m < materials.GetMaterialListCount(); ++m) {
    QTV_Material* material = materials.GetMaterialAt(m);
    if (!material) continue;
    // The search does not stop at the first match: when several entries fit one material they are
    // applied in file order, and a later one overwrites the values it shares with an earlier one.
    for (const QTV_CR2TreeNode* e = materialLibraryNode->FirstChild(); e; e = e->NextSibling()) {
      const QTV_CR2TreeNode* id = Child(e, "id");
      if (!id) continue;
      std::string name = id->GetValue();
      const int32_t number = QTV_DazInstanceNumber(name, true);
      name = WithoutHashes(name);
      // The name alone is not enough, as instances of one geometry can share material names; the
      // instance number must be that of the geometry being read.
      if (number == geometryInstanceNumber && StrCmpNoCase(name.c_str(), material->GetName().c_str()) == 0)
        ImportMaterialChannels(material, e);
    }
  }
}

// Applies the scene's "materials" entries that refer to the given geometry instance, and collects
// their UV set references on the way. Entries for other instances are skipped in silence; one for
// this instance that fits no material of the mesh gives a warning.
void DufFileImporter::MatchMaterialsToGeometry(QTV_Mesh* mesh, const char* instanceId) {
  const QTV_CR2TreeNode* materials = Child(sceneNode, "materials");
  if (!mesh || !materials) return;
  QTV_MeshMaterialContainer& list = mesh->GetMaterialContainer();
  for (const QTV_CR2TreeNode* e = materials->FirstChild(); e; e = e->NextSibling()) {
    const QTV_CR2TreeNode* url = Child(e, "url");
    const QTV_CR2TreeNode* geometry = Child(e, "geometry");
    const QTV_CR2TreeNode* id = Child(e, "id");
    // The "url" only has to be present; its value is not used here.
    if (!url || !geometry || !id) continue;
    std::string g = WithoutHashes(geometry->GetValue());
    // Compared before the instance number is taken from the text. A null instanceId counts as
    // empty, so it matches only an empty reference.
    if (StrCmpNoCase(g.c_str(), instanceId ? instanceId : "") != 0) continue;
    const int32_t number = QTV_DazInstanceNumber(g, false);
    std::string name = id->GetValue();
    // The number answered for the id is not used: the one from the geometry reference decides.
    QTV_DazInstanceNumber(name, true);
    name = WithoutHashes(name);
    if (number != geometryInstanceNumber) continue;
    bool matched = false;
    for (int32_t m = 0; m < list.GetMaterialListCount(); ++m) {
      QTV_Material* material = list.GetMaterialAt(m);
      if (!material || StrCmpNoCase(material->GetName().c_str(), name.c_str()) != 0) continue;
      matched = true;
      if (const QTV_CR2TreeNode* uvSet = Child(e, "uv_set")) {
        const std::string reference = Decoded(uvSet->GetValue());
        // The decoded reference is both key and value.
        uvSetReferences.emplace(reference, reference);
      }
      ImportMaterialChannels(material, e);
    }
    if (!matched) QTV_OS::PrintWarning(kDazText.unmatchedMaterial, name.c_str());
  }
}

// Turns a marked opacity into a transparency: 0.25 becomes 0.75. The marker is removed first, so a
// second call changes nothing; without that it would turn 0.75 back into 0.25.
void DufFileImporter::AdjustTransparencyInversion(QTV_Material* material, const char* marker) {
  if (!material) return;
  material->CacheChannels();
  QTV_MaterialChannel* transparency = material->Transparency;
  if (!transparency || !transparency->GetCustomPropertyBool(marker)) return;
  transparency->RemoveCustomProperty(marker);
  // With an import map file the strength read from the file is dropped and the map counts in full.
  if (!transparency->GetImportMapFileName().empty()) {
    transparency->Strength = 1.0f;
    return;
  }
  float strength = 1.0f - transparency->Strength;
  // Written as a negated comparison so that a NaN, which fails every comparison, also becomes 0.
  // An opacity of 1.5 gives -0.5 and ends as 0; one of -0.2 gives 1.2 and ends as 1.
  if (!(strength >= 0.0f)) strength = 0.0f;
  if (strength > 1.0f) strength = 1.0f;
  transparency->Strength = strength;
}

// ---------------------------------------------------------------------------
// Material presets

bool DufFileImporter::ImportMaterials(QTV_Mesh* mesh) {
  if (!mesh) return false;
  const QTV_CR2TreeNode* scene = Child(GetRoot(), "scene");
  if (!scene) return ReportError("%s", kDazText.noSceneNode);
  const QTV_CR2TreeNode* animations = Child(scene, "animations");
  if (!animations) return ReportError("%s", kDazText.noAnimations);
  bool result = true;
  // Stops at the first key that fails, which is an image file that cannot be located. Keys that
  // match nothing or hold a bad value answer true, and the loop goes on.
  for (const QTV_CR2TreeNode* a = animations->FirstChild(); a && result; a = a->NextSibling()) {
    const QTV_CR2TreeNode* url = Child(a, "url");
    const QTV_CR2TreeNode* keys = Child(a, "keys");
    if (url && keys) result = ImportPresetKey(mesh, url->GetValue(), keys);
  }
  // The closing pass, however the keys ended: no transparency stays an
  // opacity and no marker is left behind.
  QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
  for (int32_t m = 0; m < materials.GetMaterialListCount(); ++m)
    AdjustTransparencyInversion(materials.GetMaterialAt(m), kPresetInversionMarker);
  return result;
}

// Applies one animation entry, whose url names material, channel and property. From
// "#materials/Skin:?diffuse/value" come "Skin", "diffuse" and "value". A url of another form is
// skipped with true.
bool DufFileImporter::ImportPresetKey(QTV_Mesh* mesh, const char* url, const QTV_CR2TreeNode* keys) {
  const char* p = StrStrNoCase(url, "#materials/");
  if (!p) return true;
  const std::string rest = p + std::strlen("#materials/");
  const size_t colon = rest.find(':');
  if (colon == std::string::npos) return true;
  const std::string materialName = rest.substr(0, colon);
  QTV_Material* material = mesh->GetMaterialContainer().FindMaterial(materialName.c_str());
  if (!material) {
    QTV_OS::PrintWarning(QTV_UITextTable::GetText(kDazNoMaterialMatchText), materialName.c_str());
    return true;
  }
  // Skips the colon and the one character after it. The length test keeps substr from throwing
  // when the text ends at the colon; the empty tail then has no slash and the key is passed over.
  const std::string tail = colon + 2 <= rest.size() ? rest.substr(colon + 2) : std::string();
  const size_t slash = tail.find('/');
  if (slash == std::string::npos) return true;
  const std::string channelName = tail.substr(0, slash);
  const std::string property = tail.substr(slash + 1);
  material->CacheChannels();
  QTV_MaterialChannel* channel = FindMaterialChannel(material, channelName.c_str());
  if (!channel) return true;
  // The first key, [ time, value ] (a bare time and value also do).
  const QTV_CR2TreeNode* key = keys->FirstChild();
  // For [ [ 0, 0.5 ] ] the first child is the key itself. For [ 0, 0.5 ] it is a bare number, so
  // the array as a whole is the key. Keys after the first are not read.
  if (key && !key->FirstChild()) key = keys;
  const QTV_CR2TreeNode* time = key ? key->FirstChild() : nullptr;
  const QTV_CR2TreeNode* value = time ? time->NextSibling() : nullptr;
  double number = 0.0;
  const bool timed = time && !time->FirstChild() && qtv_daz::ParseNumbers(time->GetValue(), &number, 1) == 1;
  // The tree holds the literal null and the string "null" as the same text, so IsStringNode has to
  // tell them apart.
  const bool isNull = value && !value->FirstChild() && !IsStringNode(value) && std::strcmp(value->GetValue(), "null") == 0;

  if (StrCmpNoCase(property.c_str(), "value") == 0) {
    // Only a channel with a colour and no strength takes a colour here; one that has both takes
    // the value as its strength.
    if (channel->hasColor && !channel->hasStrength) {
      if (!value || !value->FirstChild()) {
        QTV_OS::PrintWarning(kDazText.badColourBrace, materialName.c_str(), tail.c_str());
        return true;
      }
      float rgb[3];
      if (NodeNumbers(value, rgb, 3) != 3) {
        QTV_OS::PrintWarning(kDazText.badColour, materialName.c_str(), tail.c_str());
        return true;
      }
      std::memcpy(channel->color, rgb, sizeof(rgb));
    } else {
      float strength = 0.0f;
      // The time must be a number too, though it is not used further: a key without one is treated
      // as malformed and the strength stays as it was.
      if (!timed || !value || value->FirstChild() || qtv_daz::ParseNumbers(value->GetValue(), &strength, 1) != 1) {
        QTV_OS::PrintWarning(kDazText.badStrength, materialName.c_str(), tail.c_str());
        return true;
      }
      channel->Strength = strength;
      // Marked instead of inverted at once: if several entries set the transparency, each
      // overwrites the last, and the closing pass of ImportMaterials inverts the final value a
      // single time.
      if (channel == material->Transparency.Raw())
        channel->SetCustomPropertyBool(kPresetInversionMarker, true, kTemporaryProperty);
    }
  } else if (StrCmpNoCase(property.c_str(), "image") == 0) {
    // A null takes the map off the channel; any other value changes nothing.
    if (isNull) channel->bindingID = 0;
  } else if (StrCmpNoCase(property.c_str(), "image_file") == 0) {
    // A channel without a map is written with null: nothing to load.
    if (isNull) return true;
    if (!value || !IsStringNode(value)) {
      QTV_OS::PrintWarning(kDazText.badImageFile, materialName.c_str(), tail.c_str());
      return true;
    }
    const std::string written = value->GetValue();
    std::string path;
    // References are resolved against the preset's own path when one is set, else against the file
    // being read.
    const std::string preset = presetPath.empty() ? GetFileName() : presetPath;
    if (written.size() >= kPathCapacity ||
        !QTV_ResolveContentReference(written, preset, path,
                                     kQTV_DsonReference | kQTV_AskForReference | kQTV_QuietReference))
      return ReportError(kDazText.cannotLocateImage, written.substr(0, kPathCapacity).c_str(), preset.c_str());
    QTV_MaterialMapSource* source = QTV_IOManagerInterface::Get().ImportImageMap(path.c_str());
    QTV_MapManager* maps = QTV_GetMapManager();
    // When the image cannot be loaded or there is no map manager, the binding is null and the
    // channel ends without a map; the import still goes on.
    QTV_MaterialMapBinding* binding = source && maps ? maps->CreateMapBinding(mesh, source) : nullptr;
    channel->bindingID = binding ? static_cast<int32_t>(binding->GetID()) : 0;
  }
  return true;
}
