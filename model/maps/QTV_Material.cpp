#include "maps/QTV_Material.h"

#include <cstring>

#include "maps/QTV_MaterialMapSource.h"
#include "base/QTV_Memory.h"
#include "base/String_Functions.h"

namespace {
constexpr const char* kImportMapProperty = "import/import/materialChannel/mapFileName";
}

// ---------------------------------------------------------------------------
// QTV_MaterialChannel

QTV_MaterialChannel::QTV_MaterialChannel(const char* name) { SetName("%s", name); }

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
  for (const char* name : kChannelNames) {
    auto* channel = new QTV_MaterialChannel(name);
    if (channel) channels_.push_back(channel);
  }
  Color = FindChannelByName("Color");
  Transparency = FindChannelByName("Transparency");
  Bump = FindChannelByName("Bump");
  Displacement = FindChannelByName("Displacement");
}

QTV_Material::~QTV_Material() {
  for (QTV_SafePtr<QTV_MaterialChannel>& channel : channels_)
    if (QTV_IsLive(channel.Raw())) delete channel.Raw();
  channels_.clear();
}

QTV_MaterialChannel* QTV_Material::FindChannelByName(const char* name) const {
  if (!name) return nullptr;
  for (const QTV_SafePtr<QTV_MaterialChannel>& channel : channels_) {
    QTV_MaterialChannel* c = channel.Raw();
    if (QTV_IsLive(c) && StrCmpNoCase(c->GetName().c_str(), name) == 0) return c;
  }
  return nullptr;
}

QTV_MaterialChannel* QTV_Material::GetChannelForViewport(const char* viewportChannelName, QTV_Material* material) {
  if (!QTV_IsLive(material)) return nullptr;
  return material->FindChannelByName(viewportChannelName);
}

bool QTV_Material::UsesMapBinding(const QTV_MaterialMapBinding* binding) const {
  if (!binding) return false;
  const int32_t id = static_cast<int32_t>(binding->GetID());
  for (const QTV_SafePtr<QTV_MaterialChannel>& channel : channels_) {
    const QTV_MaterialChannel* c = channel.Raw();
    if (QTV_IsLive(c) && c->bindingID == id) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// QTV_MaterialMapBinding

QTV_MaterialMapBinding::~QTV_MaterialMapBinding() { QTV_Free(polygons_); }

QTV_MaterialMapBinding* QTV_MaterialMapBinding::FromID(int32_t id) {
  if (id <= 0) return nullptr;
  return dynamic_cast<QTV_MaterialMapBinding*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(id)));
}

QTV_MaterialMapSource* QTV_MaterialMapBinding::ResolveMapSource() const {
  if (mapSourceID <= 0) return nullptr;
  return dynamic_cast<QTV_MaterialMapSource*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(mapSourceID)));
}

void QTV_MaterialMapBinding::SetPolygons(const int32_t* polygons, int32_t count) {
  if (count < 0) count = 0;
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
  if (count > 0) std::memcpy(polygons_, polygons, static_cast<size_t>(count) * sizeof(int32_t));
}
