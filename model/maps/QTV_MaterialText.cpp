// The text blocks of materials, channels and bindings, and the numbering of
// the map sources a project file holds ("TextureIndex").
#include <cstdint>
#include <limits>

#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_TreeGroup.h"
#include "base/String_Functions.h"

namespace {

// The legacy channel name "Diffuse" is the Color channel.
const char* CanonicalChannelName(const char* name) { return StrCmpNoCase(name, "Diffuse") == 0 ? "Color" : name; }

// The bound map's file name as written: '/' separators.
std::string MapFileNameOf(const QTV_MaterialMapSource* source) {
  if (!source) return "";
  std::string name = source->GetMapFileName();
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

// The channel's map as numbered in the file being written: its position
// among the written maps, -1 when it has none or it is not written.
int32_t WrittenTextureIndex(const QTV_MaterialChannel& channel) {
  QTV_MaterialMapSource* source = channel.GetBoundMapSource();
  if (!source || !QTV_IsMapSourceWritten(source)) return -1;
  std::vector<QTV_MaterialMapSource*> numbered;
  QTV_GetWrittenMapSources(numbered);
  for (size_t i = 0; i < numbered.size(); ++i)
    if (numbered[i] == source) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Map numbering

bool QTV_IsMapSourceWritten(QTV_MaterialMapSource* source) { return QTV_IsLive(source) && source->ShouldSave(); }

void QTV_GetProjectMapSources(std::vector<QTV_MaterialMapSource*>& out) {
  out.clear();
  QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
  QTV_TreeGroup::CollectMapSources(QTV_MapManagerInterface::Get().GetMapTree(), queue, false);
  for (; !queue.empty(); queue.pop_front())
    if (QTV_IsLive(queue)) out.push_back(queue);
}

void QTV_GetWrittenMapSources(std::vector<QTV_MaterialMapSource*>& out) {
  std::vector<QTV_MaterialMapSource*> numbered;
  QTV_GetProjectMapSources(numbered);
  out.clear();
  for (QTV_MaterialMapSource* source : numbered)
    if (QTV_IsMapSourceWritten(source)) out.push_back(source);
}

std::string QTV_MaterialChannel::GetMapFileName() const { return MapFileNameOf(GetBoundMapSource()); }

// ---------------------------------------------------------------------------
// Material

bool QTV_Material::SaveToStream_Text(FILE* file, bool openBlock) {
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("material", GetName().c_str(), file, openBlock);
  if (!QTV_BaseClass::SaveToStream_Text(file, false)) return false;
  for (const QTV_SafePtr<QTV_MaterialChannel>& channel : channels_)
    if (QTV_IsLive(channel.Raw())) channel.Raw()->SaveToStream_Text(file, true);
  return true;
}

bool QTV_Material::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  QTV_TextBlockLine line(key, value);
  if (line.SetHandled(QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value))) return true;
  if (line.IsKey("channel")) {
    const char* name = CanonicalChannelName(value.c_str());
    QTV_MaterialChannel* channel = FindChannelByName(name);
    if (!channel) channel = AddChannel(name);
    if (channel) {
      const std::string before = channel->GetName();
      channel->LoadFromStream_Text(file, false);
      // A "Name" inside the block never gives the channel the name of another
      // channel of the material: channels are found by name, and two of one
      // name would be written as two blocks that read back into one.
      if (StrCmpNoCase(before.c_str(), channel->GetName().c_str()) != 0) {
        for (const QTV_SafePtr<QTV_MaterialChannel>& other : channels_) {
          if (other.Raw() == channel || !QTV_IsLive(other.Raw())) continue;
          if (StrCmpNoCase(other.Raw()->GetName().c_str(), channel->GetName().c_str()) != 0) continue;
          channel->SetName("%s", before.c_str());
          channel->SetFlagsFromName();
          break;
        }
      }
    } else {
      // No memory for the channel: its block is passed over whole.
      char text[1000];
      if (QTV_SkipToBlockStart(file, text)) QTV_SkipTextBlock(file);
    }
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Channel

bool QTV_MaterialChannel::SaveToStream_Text(FILE* file, bool openBlock) {
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("channel", GetName().c_str(), file, openBlock);
  if (!QTV_BaseClass::SaveToStream_Text(file, false)) return false;
  QTV_WriteKeyText(file, "MapFileName", GetMapFileName().c_str());
  QTV_WriteKeyFloat8(file, "Strength", Strength);
  QTV_WriteKeyFloat8(file, "Offset", Offset);
  QTV_WriteKeyVector3(file, "Color", color);
  QTV_WriteKeyInt(file, "TextureIndex", WrittenTextureIndex(*this));
  return true;
}

bool QTV_MaterialChannel::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                              const QTV_String& value) {
  QTV_TextBlockLine line(key, value);
  if (line.SetHandled(QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value))) return true;
  if (line.IsKey("name")) {
    // The common key handler has already taken the name as written.
    if (StrCmpNoCase(value.c_str(), "Diffuse") == 0) SetName("%s", "Color");
    SetFlagsFromName();
  } else if (line.IsKey("Strength")) {
    line.GetFloat(Strength);
  } else if (line.IsKey("Offset")) {
    line.GetFloat(Offset);
  } else if (line.IsKey("Color")) {
    line.GetFloat3(color);
  } else if (line.IsKey("TextureIndex")) {
    int32_t read = -1;
    line.GetInt(read);
    int64_t index = read;
    if (read != -1) index += QTV_IOManagerInterface::Get().GetInputMapIndexOffset();
    // A shifted number outside the 32-bit range names no map.
    if (index < std::numeric_limits<int32_t>::min() || index > std::numeric_limits<int32_t>::max()) index = -1;
    textureIndex = static_cast<int32_t>(index);
  }
  return line.WasHandled();
}

// ---------------------------------------------------------------------------
// Binding

bool QTV_MaterialMapBinding::SaveToStream_Text(FILE* file, bool) {
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  QTV_WriteKeyInt(file, "ID", GetID());
  return true;
}

bool QTV_MaterialMapBinding::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                                 const QTV_String& value) {
  QTV_TextBlockLine line(key, value);
  if (line.SetHandled(QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value))) return true;
  if (line.IsKey("ID")) {
    line.GetInt(savedID);
  } else if (line.IsKey("dummy")) {
    float ignored = 0.0f;
    line.GetFloat(ignored);
  }
  return line.WasHandled();
}
