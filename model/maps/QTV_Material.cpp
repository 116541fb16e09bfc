/*
 * Builds, copies and looks up the channels of a material, and turns the ids a channel stores into
 * live objects. A material owns its channels through one list; the named members such as Color
 * only refer to entries of it, so a change of the list has to be followed by CacheChannels, as in
 * the constructor and CopyFrom. Names carry meaning: they set a channel's flags and serve the
 * look-ups, without regard to case. A map is reached from the channel's binding id to the binding
 * and from there to its map source, and a broken link gives null.
 */
#include "maps/QTV_Material.h"

#include <cstring>

#include "maps/QTV_MaterialMapSource.h"
#include "base/QTV_Memory.h"
#include "base/String_Functions.h"
#include "texts/QTV_UITextTable.h"

namespace {
constexpr const char* kImportMapProperty = "import/import/materialChannel/mapFileName";
constexpr int kSpecularHintText = 596;

bool IsName(const char* name, const char* wanted) { return StrCmpNoCase(name, wanted) == 0; }
}  // namespace

// ---------------------------------------------------------------------------
// QTV_MaterialChannel

QTV_MaterialChannel::QTV_MaterialChannel(const char* name) {
  // The name is passed as an argument to "%s", so a percent sign in it is not taken for a format.
  // SetFlagsFromName comes last because it reads the stored name back.
  SetName("%s", name ? name : "");
  SetCustomPropertyBool("manager/noRename", true, CustomPropertyFlag_Saved);
  SetFlagsFromName();
}

void QTV_MaterialChannel::SetFlagsFromName() {
  const char* name = GetName().c_str();
  // The defaults are set first, so a call after a rename does not keep the old name's flags.
  // "Glossy" ends with a strength and no colour, "Color" with a colour and no strength; a name not
  // listed below keeps both.
  hasStrength = true;
  hasColor = true;
  hasOffset = false;
  viewable = true;
  if (IsName(name, "Displacement")) {
    hasOffset = true;
    StrengthMin = -1.0f;
  }
  if (IsName(name, "Bump") || IsName(name, "Transparency") || IsName(name, "Displacement") || IsName(name, "Glossy"))
    hasColor = false;
  if (IsName(name, "Color") || IsName(name, "Ambient") || IsName(name, "Specular")) hasStrength = false;
}

void QTV_MaterialChannel::CopyFrom(const QTV_MaterialChannel& other) {
  if (&other == this) return;
  SetName("%s", other.GetName().c_str());
  if (HasCustomProperty(kImportMapProperty)) {
    auto& source = const_cast<QTV_MaterialChannel&>(other);
    const std::string path =
        source.HasCustomProperty(kImportMapProperty) ? source.GetCustomPropertyString(kImportMapProperty) : "";
    SetCustomPropertyString(kImportMapProperty, path.c_str());
  }
  Strength = other.Strength;
  Offset = other.Offset;
  StrengthMin = other.StrengthMin;
  StrengthMax = other.StrengthMax;
  textureIndex = other.textureIndex;
  // Copied as a plain number, so both channels then go through the same binding. A binding belongs
  // to one mesh: a copy meant for another mesh needs an id of its own afterwards, as PasteMaterial
  // sets it.
  bindingID = other.bindingID;
  std::memcpy(color, other.color, sizeof(color));
}

std::string QTV_MaterialChannel::GetImportMapFileName() { return GetCustomPropertyString(kImportMapProperty); }

void QTV_MaterialChannel::SetImportMapFileName(const char* path) {
  if (!path || !*path) {
    RemoveCustomProperty(kImportMapProperty);
    return;
  }
  std::string stored(path);
  for (char& c : stored)
    if (c == '\\') c = '/';
  SetCustomPropertyString(kImportMapProperty, stored.c_str());
}

QTV_MaterialMapBinding* QTV_MaterialChannel::GetBinding() const { return QTV_MaterialMapBinding::FromID(bindingID); }

QTV_MaterialMapSource* QTV_MaterialChannel::GetBoundMapSource() const {
  const QTV_MaterialMapBinding* binding = GetBinding();
  return binding ? binding->ResolveMapSource() : nullptr;
}

// ---------------------------------------------------------------------------
// QTV_Material

const char* const QTV_Material::kChannelNames[kChannelCount] = {"Color",    "Transparency", "Bump",  "Displacement",
                                                                "Specular", "Ambient",      "Glossy"};

QTV_Material::QTV_Material() {
  SetCustomPropertyBool("EXPANDABLE_ITEM", true);
  SetName("%s", "");
  for (const char* name : kChannelNames) AddChannel(name);
  CacheChannels();
  // AddChannel leaves a channel that could not be allocated out of the list, and its reference is
  // then null; hence the test before each of these defaults.
  if (QTV_IsLive(Transparency.Raw())) Transparency->Strength = 0.0f;
  if (QTV_IsLive(Specular.Raw())) {
    for (float& c : Specular->color) c = 0.0f;
    Specular->SetHint("%s", QTV_UITextTable::GetText(kSpecularHintText));
  }
  if (QTV_IsLive(Ambient.Raw()))
    for (float& c : Ambient->color) c = 0.0f;
  if (QTV_IsLive(Glossy.Raw())) Glossy->Strength = 0.1f;
}

QTV_Material::~QTV_Material() { DeleteChannels(); }

void QTV_Material::DeleteChannels() {
  // A channel already destroyed elsewhere is passed over, so it is not deleted twice. The named
  // references are not reset here: CopyFrom caches them again after the new list is in place.
  for (QTV_SafePtr<QTV_MaterialChannel>& channel : channels_)
    if (QTV_IsLive(channel.Raw())) delete channel.Raw();
  channels_.clear();
}

QTV_MaterialChannel* QTV_Material::AddChannel(const char* name) {
  auto* channel = new QTV_MaterialChannel(name);
  if (channel) channels_.push_back(channel);
  return channel;
}

QTV_MaterialChannel* QTV_Material::FindChannelByName(const char* name) const {
  if (!name) return nullptr;
  for (const QTV_SafePtr<QTV_MaterialChannel>& channel : channels_) {
    QTV_MaterialChannel* c = channel.Raw();
    if (QTV_IsLive(c) && IsName(c->GetName().c_str(), name)) return c;
  }
  return nullptr;
}

void QTV_Material::CacheChannels() {
  Color = FindChannelByName("Color");
  Bump = FindChannelByName("Bump");
  Transparency = FindChannelByName("Transparency");
  Displacement = FindChannelByName("Displacement");
  Specular = FindChannelByName("Specular");
  Glossy = FindChannelByName("Glossy");
  Ambient = FindChannelByName("Ambient");
}

void QTV_Material::CopyFrom(const QTV_Material& other) {
  if (&other == this) return;
  SetName("%s", other.GetName().c_str());
  // The other's channels are copied first: the copy stays whole even when
  // memory runs out half way, and the old channels go only after it.
  QTV_List<QTV_SafePtr<QTV_MaterialChannel>> copies;
  for (const QTV_SafePtr<QTV_MaterialChannel>& channel : other.channels_) {
    const QTV_MaterialChannel* source = channel.Raw();
    // Dead entries are left out, so the new list can be shorter than the other's: seven entries
    // with one dead give six copies, and the later ones move up by one.
    if (!QTV_IsLive(source)) continue;
    auto* copy = new QTV_MaterialChannel(source->GetName().c_str());
    if (!copy) continue;
    copy->CopyFrom(*source);
    copies.push_back(copy);
  }
  DeleteChannels();
  channels_ = copies;
  // The named references still stand for the channels deleted above, so they are looked up again
  // in the new list.
  CacheChannels();
}

QTV_MaterialChannel* QTV_Material::GetChannelForViewport(const char* viewportChannelName, QTV_Material* material) {
  if (!QTV_IsLive(material)) return nullptr;
  return material->FindChannelByName(viewportChannelName);
}

bool QTV_Material::UsesMapBinding(const QTV_MaterialMapBinding* binding) const {
  if (!binding) return false;
  // Converted to the signed type of bindingID, so the ids are compared directly and no channel's
  // binding has to be resolved.
  const int32_t id = static_cast<int32_t>(binding->GetID());
  for (const QTV_SafePtr<QTV_MaterialChannel>& channel : channels_) {
    const QTV_MaterialChannel* c = channel.Raw();
    if (QTV_IsLive(c) && c->bindingID == id) return true;
  }
  return false;
}

int32_t QTV_Material::GetChildCount() const { return static_cast<int32_t>(channels_.size()); }

QTV_SafePtr<QTV_BaseClass> QTV_Material::GetChild(int32_t row) {
  // Rows are positions in the whole list, dead channels included, which agrees with GetChildCount.
  // A dead channel gives null at its own row and the rows after it do not shift.
  if (row < 0 || static_cast<size_t>(row) >= channels_.size()) return nullptr;
  QTV_MaterialChannel* channel = channels_[static_cast<size_t>(row)].Raw();
  return QTV_IsLive(channel) ? channel : nullptr;
}

// ---------------------------------------------------------------------------
// QTV_MaterialMapBinding

QTV_MaterialMapBinding::~QTV_MaterialMapBinding() { QTV_Free(polygons_); }

QTV_MaterialMapBinding* QTV_MaterialMapBinding::FromID(int32_t id) {
  // Ids are stored signed but looked up unsigned: without this test -1 would be looked up as
  // 4294967295. 0 means no binding.
  if (id <= 0) return nullptr;
  return dynamic_cast<QTV_MaterialMapBinding*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(id)));
}

QTV_MaterialMapSource* QTV_MaterialMapBinding::ResolveMapSource() const {
  if (mapSourceID <= 0) return nullptr;
  return dynamic_cast<QTV_MaterialMapSource*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(mapSourceID)));
}

QTV_MaterialMapSource* QTV_MaterialMapBinding::ResolveMapSource(const QTV_MaterialChannel* channel) {
  return QTV_IsLive(channel) ? channel->GetBoundMapSource() : nullptr;
}

void QTV_MaterialMapBinding::SetPolygons(const int32_t* polygons, int32_t count) {
  if (count < 0) count = 0;
  // An equal count reuses the storage: twelve indices replaced by twelve others are only copied
  // over. For another count the new block is obtained before the old one is freed, and pointer and
  // count change together, so they always agree; a count of 0 leaves a null pointer.
  if (count != polygonCount_) {
    int32_t* storage = nullptr;
    if (count > 0) {
      storage = static_cast<int32_t*>(QTV_Malloc(static_cast<size_t>(count) * sizeof(int32_t)));
      if (!storage) return;  // keeps the old list rather than losing it
    }
    QTV_Free(polygons_);
    polygons_ = storage;
    polygonCount_ = count;
  }
  // The caller's array must hold at least count entries. It is not read for a count of 0, so it
  // may be null then.
  if (count > 0) std::memcpy(polygons_, polygons, static_cast<size_t>(count) * sizeof(int32_t));
}
