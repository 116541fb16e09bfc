// Materials: a named set of seven channels ("Color", "Transparency", "Bump",
// "Displacement", "Specular", "Ambient", "Glossy"), each with a colour, a
// value, a strength, the id of the material-map binding that ties an image
// map to it, and the image file an importer named for it. A binding ties one
// map source to one mesh and lists the polygons whose material uses it.
//
// This is the part of the material model the mesh needs (its material list,
// the readers and writers of material libraries); the material manager's
// editing, the channel settings and the viewport channel choice come with it.
#pragma once

#include <cstdint>
#include <string>

#include "object/QTV_BaseClass.h"
#include "base/QTV_Lists.h"

class QTV_MaterialMapSource;
class QTV_MaterialMapBinding;

class QTV_MaterialChannel : public virtual QTV_BaseClass {
 public:
  // Named; colour (1, 1, 1), value 0, strength 1, no binding.
  explicit QTV_MaterialChannel(const char* name);
  ~QTV_MaterialChannel() override = default;

  // The text property "import/import/materialChannel/mapFileName" that importers
  // fill. The setter stores the path with '/' separators ('\' written by other
  // systems becomes '/'); an empty text removes the property.
  std::string GetImportMapFileName();
  void SetImportMapFileName(const char* path);

  // Binding id -> live binding -> live map source; null at any missing step.
  QTV_MaterialMapBinding* GetBinding() const;
  QTV_MaterialMapSource* GetBoundMapSource() const;

  float value = 0.0f;
  float color[3] = {1.0f, 1.0f, 1.0f};
  float Strength = 1.0f;
  int32_t bindingID = 0;  // object id of a QTV_MaterialMapBinding; 0 = none
};

class QTV_Material : public virtual QTV_BaseClass {
 public:
  // The seven channels, in the order of kChannelNames.
  QTV_Material();
  // Deletes the channels (deferred deletion).
  ~QTV_Material() override;

  static constexpr int kChannelCount = 7;
  static const char* const kChannelNames[kChannelCount];

  // The live channel of that name (compared without case), or null.
  QTV_MaterialChannel* FindChannelByName(const char* name) const;
  // The channel a viewport shows: the live channel whose name equals the
  // viewport's channel name without case, or null.
  static QTV_MaterialChannel* GetChannelForViewport(const char* viewportChannelName, QTV_Material* material);
  // Some live channel carries the binding's id; false for null.
  bool UsesMapBinding(const QTV_MaterialMapBinding* binding) const;

  QTV_List<QTV_SafePtr<QTV_MaterialChannel>>& GetChannels() { return channels_; }
  const QTV_List<QTV_SafePtr<QTV_MaterialChannel>>& GetChannels() const { return channels_; }

  QTV_SafePtr<QTV_MaterialChannel> Color, Transparency, Bump, Displacement;
  int32_t index = -1;  // position in its mesh's material list, recorded by the reader

 private:
  QTV_List<QTV_SafePtr<QTV_MaterialChannel>> channels_;
};

// One map source bound to one mesh.
class QTV_MaterialMapBinding : public virtual QTV_BaseClass {
 public:
  QTV_MaterialMapBinding() = default;
  ~QTV_MaterialMapBinding() override;

  // The live binding with that id, or null.
  static QTV_MaterialMapBinding* FromID(int32_t id);
  // The live map source whose id the binding holds, or null.
  QTV_MaterialMapSource* ResolveMapSource() const;

  // Replaces the polygon list by `count` indices (exact-size storage, none for 0).
  void SetPolygons(const int32_t* polygons, int32_t count);
  int32_t GetPolygonCount() const { return polygonCount_; }
  const int32_t* GetPolygons() const { return polygons_; }

  int32_t mapSourceID = 0;  // object id of the bound QTV_MaterialMapSource
  int32_t listIndex = -1;   // position in its mesh's map list
  bool paintable = false;

 private:
  int32_t polygonCount_ = 0;
  int32_t* polygons_ = nullptr;  // from QTV_Malloc
};

// True when the pointer is an object that was constructed and not yet destroyed.
inline bool QTV_IsLive(const QTV_GarbageCollectionItem* item) { return item && item->IsIntact(); }
