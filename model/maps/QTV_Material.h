// Materials: a named set of channels, by default the seven "Color",
// "Transparency", "Bump", "Displacement", "Specular", "Ambient" and "Glossy",
// each with a colour, a strength, an offset and the id of the material-map
// binding that ties an image map to it. A binding ties one map source to one
// mesh (it lives in that mesh's binding list) and lists the polygons whose
// material uses it.
//
// Links are object ids resolved through the global id map with a class check
// on every use: a missing object, or one of another class, counts as none.
//
// Text blocks ("material", "channel", the binding's "ID" line) are written
// and read by QTV_MaterialText.cpp. All of this runs on the interface thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "object/QTV_BaseClass.h"
#include "base/QTV_Lists.h"

class QTV_MaterialMapSource;
class QTV_MaterialMapBinding;

class QTV_MaterialChannel : public virtual QTV_BaseClass, public virtual QTV_UserAsset {
 public:
  // Named (':', '\', '/' and '%' become '_'), "manager/noRename", no binding,
  // strength 1 in 0..1, offset 0, colour (1, 1, 1), texture index -1, and the
  // flags that follow from the name (SetFlagsFromName).
  explicit QTV_MaterialChannel(const char* name);
  ~QTV_MaterialChannel() override = default;

  // From the name, compared without case: strength, colour and viewable on,
  // offset off; Displacement gains an offset and a strength minimum of -1;
  // Bump, Transparency, Displacement and Glossy have no colour; Color,
  // Ambient and Specular no strength. Other fields stay as they are.
  void SetFlagsFromName();
  // Name (common SetName), strength, offset, strength range, texture index,
  // binding id and colour of the other; the import map file name only when
  // this channel already carries that property. The flags stay as the name set them.
  void CopyFrom(const QTV_MaterialChannel& other);

  // The text property "import/import/materialChannel/mapFileName" that importers
  // fill. The setter stores the path with '/' separators ('\' written by other
  // systems becomes '/'); an empty text removes the property.
  std::string GetImportMapFileName();
  void SetImportMapFileName(const char* path);

  // Binding id -> live binding -> live map source; null at any missing step.
  QTV_MaterialMapBinding* GetBinding() const;
  QTV_MaterialMapSource* GetBoundMapSource() const;
  QTV_MaterialMapSource* GetMapSource() const { return GetBoundMapSource(); }
  // The file name of the bound map source; empty when there is none.
  std::string GetMapFileName() const;

  // The "channel" block (frame: header and braces); false, writing nothing,
  // for "excludeFromSaving".
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // "Name" ("Diffuse" means "Color"; the flags follow the new name),
  // "Strength", "Offset", "Color" and "TextureIndex" (plus the input/output
  // manager's map index offset unless -1), after the property blocks.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  int32_t bindingID = 0;  // object id of a QTV_MaterialMapBinding; 0 = none
  bool hasStrength = true;
  bool hasColor = false;
  bool hasOffset = false;
  bool viewable = true;
  float StrengthMin = 0.0f;
  float StrengthMax = 1.0f;
  float Strength = 1.0f;
  float Offset = 0.0f;
  float color[3] = {1.0f, 1.0f, 1.0f};
  // Position, among the maps of the file it was read from, of the map this
  // channel showed when written; -1 when none. Used once after a load.
  int32_t textureIndex = -1;
};

class QTV_Material : public virtual QTV_UserAsset, public virtual QTV_BaseClass {
 public:
  // Empty name, "EXPANDABLE_ITEM", the seven channels of kChannelNames in that
  // order; Transparency strength 0, Specular (with its hint) and Ambient
  // black, Glossy strength 0.1.
  QTV_Material();
  // Deletes the channels.
  ~QTV_Material() override;

  static constexpr int kChannelCount = 7;
  static const char* const kChannelNames[kChannelCount];

  // The first live channel of that name (compared without case), or null.
  QTV_MaterialChannel* FindChannelByName(const char* name) const;
  // The seven references looked up again by name (null when missing).
  void CacheChannels();
  // The other's name and new copies of each of its channels, in order; the
  // references are cached again. Custom properties are not copied.
  void CopyFrom(const QTV_Material& other);
  // The channel a viewport shows: the live channel whose name equals the
  // viewport's channel name without case, or null.
  static QTV_MaterialChannel* GetChannelForViewport(const char* viewportChannelName, QTV_Material* material);
  // Some live channel carries the binding's id; false for null.
  bool UsesMapBinding(const QTV_MaterialMapBinding* binding) const;

  // The interface trees list the channels as the material's children.
  int32_t GetChildCount() const override;
  QTV_SafePtr<QTV_BaseClass> GetChild(int32_t row) override;

  // The "material" block: common keys, property blocks, then every channel's
  // block; with openBlock clear, without the material's own header and
  // braces. False, writing nothing, for "excludeFromSaving".
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // "channel": the named channel ("Diffuse" means "Color"), appended when
  // the material has none of that name, reads the block that follows.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  QTV_List<QTV_SafePtr<QTV_MaterialChannel>>& GetChannels() { return channels_; }
  const QTV_List<QTV_SafePtr<QTV_MaterialChannel>>& GetChannels() const { return channels_; }
  // A new channel of that name appended to the list (the references are not
  // cached again); null when no memory could be had.
  QTV_MaterialChannel* AddChannel(const char* name);

  QTV_SafePtr<QTV_MaterialChannel> Color, Bump, Transparency, Displacement, Specular, Glossy, Ambient;
  int32_t index = -1;  // position in its mesh's material list, recorded by the mesh

 private:
  void DeleteChannels();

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
  // Channel -> binding -> map source; null at any missing step.
  static QTV_MaterialMapSource* ResolveMapSource(const QTV_MaterialChannel* channel);

  // Replaces the polygon list by `count` indices (exact-size storage, none for 0).
  void SetPolygons(const int32_t* polygons, int32_t count);
  int32_t GetPolygonCount() const { return polygonCount_; }
  const int32_t* GetPolygons() const { return polygons_; }

  // One line "ID\t<object id>" (no header, braces or common keys); false,
  // writing nothing, for "excludeFromSaving".
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // "ID" into savedID; the legacy "dummy" is taken and ignored.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  int32_t mapSourceID = 0;  // object id of the bound QTV_MaterialMapSource
  int32_t savedID = 0;      // the "ID" read from a file: the id the binding had when written
  int32_t listIndex = -1;   // position in its mesh's map list
  bool paintable = false;   // takes part in the current paint stroke
  bool inStrokeArea = false;

 private:
  int32_t polygonCount_ = 0;
  int32_t* polygons_ = nullptr;  // from QTV_Malloc
};

// ---- Map numbering of project files ----
// Every live map source of the map manager's tree (tree order), written or not.
void QTV_GetProjectMapSources(std::vector<QTV_MaterialMapSource*>& out);
// The map sources a project file holds, in the order it writes them: those
// of the tree's list that are written (QTV_IsMapSourceWritten). Each written
// source's "map" block carries its position in this list, and a channel's
// "TextureIndex" is the same position: a source left out shifts no number,
// and a reader that counts the "map" blocks as they come finds the same
// maps as one that places each map by the number its block carries.
void QTV_GetWrittenMapSources(std::vector<QTV_MaterialMapSource*>& out);
// Whether a project writes the map source (QTV_MaterialMapSource::ShouldSave).
bool QTV_IsMapSourceWritten(QTV_MaterialMapSource* source);

// True when the pointer is an object that was constructed and not yet destroyed.
inline bool QTV_IsLive(const QTV_GarbageCollectionItem* item) { return item && item->IsIntact(); }
