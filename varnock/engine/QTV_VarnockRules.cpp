// The map-group rules file "DestMapGroups.txt", the bleed-index files and the
// material copies of "copyMat" rules.
//
// A group's name becomes a part of the output paths (%GROUP%), so a name that
// could climb out of the output folder or name a folder is refused, and the
// sizes are held to the map size limit before any table is made for them.
#include <cstdio>
#include <cstring>

#include "base/String_Functions.h"
#include "engine/QTV_VarnockDetail.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "files/QTV_SafeFileNames.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "packs/QTV_VarnockTextLines.h"
#include "platform/QTV_OS.h"

namespace {

bool IsKey(const char* key, const char* name) { return StrCmpNoCase(key, name) == 0; }

// "%s %d %d": one word and two decimal integers (each may be signed).
bool ParseGroupLine(const char* value, std::string& name, long long& width, long long& height) {
  char word[1000] = {};
  char rest[1000] = {};
  SplitFirstWord(value, word, rest);
  if (!word[0]) return false;
  name = word;
  // Both numbers must be there: "Head 2048 1024" gives 2048 and 1024, while "Head 2048" fails on
  // the second round, where the end of the text is no digit. Text after the second number is
  // ignored.
  const char* p = rest;
  long long numbers[2] = {0, 0};
  for (long long& n : numbers) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return false;
    n = QTV_ParseVarnockInteger(start);
    while (*p >= '0' && *p <= '9') ++p;
  }
  width = numbers[0];
  height = numbers[1];
  return true;
}

std::string ObjectNameOf(QTV_Mesh* mesh) {
  QTV_Object* owner = mesh ? mesh->GetOwnerObject() : nullptr;
  return owner ? owner->GetName() : std::string();
}

}  // namespace

// Returns false only when the file cannot be read, and by then the old groups and tiles are
// already gone. A bad line is skipped and the others still count.
bool QTV_VarnockTransferEngine::ReadMapGroups(QTV_Mesh* mesh, const char* fileName) {
  destMaps.clear();  // tiles refer to the groups
  mapGroups.clear();
  // This table is not part of the group list, so without the clear the entries of an earlier rules
  // file would still force strengths in ApplyChannelStrengths.
  QTV_VarnockForcedChannelStrengths().clear();
  const std::string path = ConfigurationFolder() + (fileName ? fileName : "");
  // Line order matters: mat and IGNORE_CHANNEL lines go to the latest accepted group and are
  // dropped while there is none.
  MapGroupInfo* current = nullptr;
  std::vector<QTV_VarnockKeyLine> lines;
  if (!QTV_ReadVarnockKeyLines(path.c_str(), 999, lines)) return false;
  const auto apply = [&](const char* key, const char* value) {
    if (IsKey(key, "group")) {
      std::string name;
      long long width = 0, height = 0;
      if (!ParseGroupLine(value, name, width, height)) return;
      if (!QTV_IsSafeFileName(name.c_str()) || name.find(':') != std::string::npos) {
        QTV_OS::PrintWarning("The map group \"%s\" of the file %s cannot name files and is ignored", name.c_str(),
                             path.c_str());
        return;
      }
      // Compared as long long, before the casts below, so that a huge number cannot wrap into an
      // accepted 32-bit size.
      if (width < 1 || height < 1 || width > kVarnockMaxGroupSide || height > kVarnockMaxGroupSide) {
        QTV_OS::PrintWarning("The map group %s of the file %s has the size %lldx%lld, outside 1 to %d, and is ignored",
                             name.c_str(), path.c_str(), width, height, kVarnockMaxGroupSide);
        return;
      }
      auto group = std::make_unique<MapGroupInfo>();
      group->name = name;
      group->width = static_cast<int32_t>(width);
      group->height = static_cast<int32_t>(height);
      // Authoring mode shrinks the group here: a side of 4096 becomes 1024 for outputSize 0 and
      // 2048 for 1. Client mode keeps the size given in the file, and ExportResults scales the
      // finished maps down instead.
      if (!clientMode) {
        const int divisor = outputSize == 0 ? 4 : outputSize == 1 ? 2 : 1;
        group->width /= divisor;
        group->height /= divisor;
      }
      mapGroups.push_back(std::move(group));
      // The vector holds unique_ptrs, so this pointer stays good when mapGroups grows and moves
      // its elements.
      current = mapGroups.back().get();
    } else if (IsKey(key, "mat")) {
      if (!current || !mesh) return;
      QTV_Material* material = mesh->FindMaterial(value);
      if (!material) {
        QTV_OS::PrintWarning("The material %s was not found in the object %s", value, ObjectNameOf(mesh).c_str());
        return;
      }
      current->materials.emplace_back(material);
    } else if (IsKey(key, "IGNORE_CHANNEL")) {
      if (current) current->ignoredChannels[value] = value;
    } else if (IsKey(key, "copyMat")) {
      char word[1000] = {};
      char rest[1000] = {};
      // The destination comes first: "copyMat Face Skin" makes Face of the destination mesh a copy
      // of Skin of the source mesh. The pair is only recorded here; ApplyCopyMaterials carries it
      // out.
      SplitFirstWord(value, word, rest);
      auto copy = std::make_unique<CopyMaterialInfo>();
      copy->destMaterial = word;
      copy->sourceMaterial = rest;
      copyMaterials.push_back(std::move(copy));
    } else if (IsKey(key, "FORCE_CHANNEL_STRENGTH")) {
      QTV_VarnockForcedChannelStrengths()[value] = 1.0f;
    } else if (IsKey(key, "DISABLE_MANUAL_BLEED")) {
      manualBleedDisabled = true;
    }
  };
  for (const QTV_VarnockKeyLine& line : lines) apply(line.key.c_str(), line.value.c_str());
  return true;
}

void QTV_VarnockTransferEngine::ApplyCopyMaterials() {
  if (!sourceMesh || !destMesh) return;
  for (const auto& copy : copyMaterials) {
    QTV_Material* source = sourceMesh->FindMaterial(copy->sourceMaterial.c_str());
    QTV_Material* dest = destMesh->FindMaterial(copy->destMaterial.c_str());
    if (!source || !dest || source == dest) continue;
    // Held in a string of its own across CopyFrom and put back afterwards, so that the material
    // can still be found under the name the rules use.
    const std::string name = dest->GetName();
    dest->CopyFrom(*source);
    dest->CacheChannels();
    source->CacheChannels();
    QTV_MaterialChannel* sourceDisplacement = source->FindChannelByName("Displacement");
    QTV_MaterialChannel* destDisplacement = dest->FindChannelByName("Displacement");
    // A source displacement channel without a map file has nothing to displace by, so the strength
    // of the copy is put to zero.
    if (sourceDisplacement && destDisplacement && sourceDisplacement->GetMapFileName().empty())
      destDisplacement->Strength = 0.0f;
    dest->SetName("%s", name.c_str());
    // Run treats a bindingID of 0 as no map; clearing it keeps the copy from staying bound to the
    // source's maps.
    for (QTV_MaterialChannel* channel : QTV_VarnockLiveItems<QTV_MaterialChannel>(dest->GetChannels()))
      channel->bindingID = 0;
  }
}

bool QTV_VarnockTransferEngine::ReadBleedGroups(QTV_Mesh* mesh, const char* fileName) {
  const std::string path = ConfigurationFolder() + (fileName ? fileName : "");
  std::vector<QTV_VarnockKeyLine> lines;
  if (!QTV_ReadVarnockKeyLines(path.c_str(), 999, lines)) return false;
  for (const QTV_VarnockKeyLine& line : lines) {
    QTV_Material* material = mesh ? mesh->FindMaterial(line.key.c_str()) : nullptr;
    if (!material) continue;
    const int64_t number = QTV_ParseVarnockInteger(line.value.c_str());
    // Only the low eight bits are kept: 257 becomes 1 and -1 becomes 255.
    material->SetCustomPropertyInt("bleedGroup", static_cast<int32_t>(static_cast<uint64_t>(number) & 0xFF));
  }
  return true;
}
