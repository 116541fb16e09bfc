// Material sets: how the materials of one kind of figure fall into named
// subsets, each a list of material names. The program reads every
// "*.qtvMaterialSet" file of its folder "Library/MaterialSets/" into the one
// material-sets tree and matches the sets against a mesh's material names; a
// match marks the mesh "MATERIAL_SET_LOADED" and gives each listed material
// the text property "MATERIAL_SUBSET_NAME". The files are never written.
//
// A set file: lines up to the first "{" are ignored; then common keys,
// property blocks and "materialSubset\t<name>" blocks of "material\t<name>"
// lines, up to "}". Unknown keys and the blocks they open are passed over.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "objects/QTV_TreeGroup.h"

class QTV_Mesh;

class QTV_MaterialSubset : public virtual QTV_BaseClass {
 public:
  QTV_MaterialSubset() = default;
  ~QTV_MaterialSubset() override = default;

  // "material": the value joins the names (a name differing only in case is one entry).
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // Whether the subset lists the name, compared without case.
  bool Lists(const char* materialName) const;
  int32_t GetMaterialNameCount() const { return static_cast<int32_t>(names_.size()); }

 private:
  struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  std::set<std::string, NoCaseLess> names_;
};

class QTV_MaterialSet : public virtual QTV_BaseClass {
 public:
  QTV_MaterialSet() = default;
  // Deletes its subsets.
  ~QTV_MaterialSet() override;
  QTV_MaterialSet(const QTV_MaterialSet&) = delete;
  QTV_MaterialSet& operator=(const QTV_MaterialSet&) = delete;

  // "materialSubset": a subset named after the value (the name rules of
  // SetName apply: "Arm/Leg" gives "Arm_Leg") reads the block that follows.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  int32_t GetSubsetCount() const { return static_cast<int32_t>(subsets_.size()); }
  QTV_MaterialSubset* GetSubset(int32_t index) const;
  // The first subset that lists the name, or null.
  QTV_MaterialSubset* FindSubsetListing(const char* materialName) const;

 private:
  QTV_List<QTV_MaterialSubset*> subsets_;  // owned, in file order
};

class QTV_MaterialSets : public QTV_TopTreeGroup {
 public:
  QTV_MaterialSets() = default;
  ~QTV_MaterialSets() override = default;

  // The one tree of the program (made on first use, kept until the process ends).
  static QTV_MaterialSets& Get();

  // The folder the program reads: the program folder's "Library/MaterialSets/",
  // with the letter case the disk stores when it differs.
  static std::string GetDefaultFolder();

  // Empties the tree, then reads every "*.qtvMaterialSet" directly in the
  // folder (names matched without case, in sorted order) into one set each,
  // named after the file name with its extension. A file that does not open
  // is passed over; a file that reads badly still gives its set. Answers the
  // number of sets read.
  int32_t LoadFromFolder(const char* folder);
  // LoadFromFolder(GetDefaultFolder()).
  int32_t LoadFromDefaultFolder();
  // Reads one set from an open file and appends it; the set is named `name`
  // until its block names it. The set, or null when none could be made.
  QTV_MaterialSet* ReadSet(FILE* file, const char* name);

  // The tree-group keys, then "materialSet": a set read from the block that follows.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // Matches the mesh's materials against the sets. The best set is the first
  // one with the highest share of the mesh's materials listed by some subset
  // (each material counted once); when that share exceeds 0.99 the mesh gets
  // "MATERIAL_SET_LOADED" and each listed material the name of the first
  // subset listing it as "MATERIAL_SUBSET_NAME". A mesh with fewer than two
  // materials is never matched. True when the mesh was marked.
  bool ApplyBestMatch(QTV_Mesh* mesh);
  bool ApplyToMesh(QTV_Mesh* mesh) { return ApplyBestMatch(mesh); }

  int32_t GetSetCount();
  // The set at that position of the member list, or null.
  QTV_MaterialSet* GetSet(int32_t index);
};
