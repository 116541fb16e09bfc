// The "mapLayer" block of an image layer and the loading of the image-layer
// tree's blocks.
#include "base/QTV_String.h"
#include "base/String_Functions.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "object/QTV_TextBlock.h"

// Writes an image layer as a named text block and rebuilds the image-layer tree from such blocks.
// The base class sees each key first, and a key it leaves is compared with the ones known here. A
// group takes a "mapLayer" key as the start of a layer's block, finds or creates the layer, and
// lets it read its own keys from the same file.
bool QTV_MapLayer::SaveToStream_Text(FILE* file, bool openBlock) {
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("mapLayer", GetName().c_str(), file, openBlock);
  if (!SaveLayerKeys(file)) return false;
  QTV_WriteKeyInt(file, "BlendType", GetTypeIndex());
  QTV_WriteKeyInt(file, "IsBase", IsBase ? 1 : 0);
  return true;
}

bool QTV_MapLayer::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  if (QTV_LayerDefinition::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (line.IsKey("BlendType")) {
    SetTypeIndex(QTV_TextToInt(value.c_str()));
  } else if (line.IsKey("IsBase")) {
    IsBase = QTV_TextToInt(value.c_str()) != 0;
  }
  // False tells the caller that neither the base class nor the two keys above took the line.
  return line.WasHandled();
}

// The child joins this group before its own block is read from the same file position. The result
// of that read does not change the return value: the key counts as handled.
bool QTV_MapLayerGroup::LoadChildGroup(FILE* file, const QTV_String&, const QTV_String& value) {
  auto* child = new QTV_MapLayerGroup;
  child->SetName("%s", value.c_str());
  AddChild(child);
  child->LoadFromStream_Text(file, false);
  return true;
}

bool QTV_MapLayerGroup::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                            const QTV_String& value) {
  if (QTV_LayerGroup::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (!line.IsKey("mapLayer")) return false;
  std::vector<QTV_LayerDefinition*> layers;
  CollectLayers(this, layers);
  QTV_LayerDefinition* target = nullptr;
  // The first layer whose name matches without regard to case takes the block, so a block named
  // "background" loads into an existing "Background" instead of adding a second layer.
  for (QTV_LayerDefinition* layer : layers)
    if (StrCmpNoCase(layer->GetName().c_str(), value.c_str()) == 0) {
      target = layer;
      break;
    }
  if (!target) {
    // A template read into a scene without image layers brings its own base.
    if (layers.empty() && QTV_IOManagerInterface::Get().GetCustomPropertyBool("INPUT_IMPORTING_TEMPLATE"))
      if (QTV_LayerDefinition* background = CreateLayer()) background->SetName("%s", "Background");
    target = CreateLayer();
  }
  if (!target) return false;
  target->LoadFromStream_Text(file, false);
  // The layer saved as the current one is current again.
  if (target->Current) SetCurrentLayer(this, target);
  return true;
}
