// The root object chain: every engine object is a QTV_BaseClass (id, name,
// flags, common interface and custom properties); user-visible assets are
// QTV_UserAsset and are listed in a second id map.
//
// Ids are unique within a run, never reused, and start at 70000, so lower
// numbers are never object ids. Lock order: the registry lock before an
// object's property lock.
#pragma once

#include <cstdint>
#include <vector>

#include "object/QTV_BaseClassA.h"
#include "object/QTV_CustomProperties.h"

class QTV_BaseClass : public virtual QTV_BaseClassA, public virtual QTV_CustomPropertyContainer {
 public:
  QTV_BaseClass() = default;
  ~QTV_BaseClass() override = default;

  // The property container's versions: common keys plus property blocks.
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;
};

class QTV_UserAsset : public virtual QTV_BaseClass {
 public:
  // Enters the asset in the asset map and sets the saved bool property
  // "export/Template/doExport" to true.
  QTV_UserAsset();
  ~QTV_UserAsset() override;

  // Empties the list, then appends every existing asset in increasing id order
  // (a QTV_List<QTV_BaseClass*> is accepted here).
  static void GetAllUserAssets(std::vector<QTV_BaseClass*>& list);
};

// The first id given out.
constexpr uint32_t QTV_FirstObjectID = 70000;
