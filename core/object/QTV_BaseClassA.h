// The common base of every engine object: id, name, hint, interface flags and
// the common virtual interface, including the text persistence operations.
// Engine classes derive from QTV_BaseClass (QTV_BaseClass.h), which adds the
// custom properties.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/QTV_Lifetime.h"
#include "base/QTV_Locks.h"
#include "base/QTV_String.h"

class QTV_BaseClass;

class QTV_BaseClassA : public virtual QTV_RootClass {
 public:
  QTV_BaseClassA();
  QTV_BaseClassA(const QTV_BaseClassA&) = delete;
  QTV_BaseClassA& operator=(const QTV_BaseClassA&) = delete;

  // ---- The common interface (order kept by every descendant) ----
  virtual bool IsReadOnly() const;
  virtual void SetReadOnly(bool readOnly);
  virtual ~QTV_BaseClassA();
  // Writes the common key lines; true.
  virtual bool SaveToStream_Text(FILE* file, bool openBlock);
  // One key line of the object's block; true when consumed. The base consumes nothing.
  virtual bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value);
  // Reads the object's block from its "{" to its "}"; with rewind, the read position
  // is restored afterwards. Always true.
  virtual bool LoadFromStream_Text(FILE* file, bool rewind);
  virtual uint32_t GetMemorySize() const;
  virtual bool IsCollapsed() const;
  virtual void SetCollapsed(bool collapsed);
  virtual const std::string& GetName() const;
  // A null format changes nothing; the result is kept as StoredName gives it.
  virtual void SetName(const char* format, QTV_PRINTF_PARAMS);
  // A name as SetName keeps it: ':', '\', '/' and '%' become '_' (null: empty).
  static std::string StoredName(const char* name);
  virtual void SetHint(const char* format, QTV_PRINTF_PARAMS);
  virtual const std::string& GetHint() const;
  virtual void Enable();
  virtual void Disable();
  virtual bool IsEnabled() const;
  virtual void SetEnabled(bool enabled);
  virtual int32_t GetChildCount() const;
  virtual QTV_SafePtr<QTV_BaseClass> GetChild(int32_t index);

  // ---- Plain members ----
  uint32_t GetID() const { return id_; }
  bool IsHighlighted() const { return highlighted_; }
  void SetHighlighted(bool highlighted) { highlighted_ = highlighted; }
  const char* GetOwnedText() const { return ownedText_ ? ownedText_ : ""; }
  void SetOwnedText(const char* text);
  int32_t GetRelatedID() const { return relatedId_; }
  void SetRelatedID(int32_t id) { relatedId_ = id; }
  bool GetDescendantFlag() const { return descendantFlag_; }
  void SetDescendantFlag(bool flag) { descendantFlag_ = flag; }
  bool IsWritten() const { return written_; }
  void SetWritten(bool written) { written_ = written; }
  bool IsRegistered() const { return registered_; }

  // "name", "ReadOnly" and "Current" while loading; true when consumed.
  bool ParseCommonKeyValue_Text(FILE* file, const QTV_String& key, const QTV_String& value);
  // Enters the object in the id map unless it is there.
  void RegisterID();

  // null for the id 0, an unknown id and an object that is not a QTV_BaseClass.
  static QTV_BaseClass* GetByID(uint32_t id);
  static uint32_t GetFirstID();
  // Empties the list, then appends every registered object that is a
  // QTV_BaseClass, in increasing id order. Takes the registry lock; a caller
  // that must keep the list valid holds it across the call and the use.
  static void CollectAllObjects(std::vector<QTV_BaseClass*>& list);
  // Guards the id counter and both id maps; re-entrant.
  static ThreadLocker& GetRegistryLock();

  bool ReadOnly = false;
  bool Current = false;

 private:
  char* ownedText_ = nullptr;
  bool highlighted_ = false;
  bool enabled_ = true;
  std::string name_;
  std::string hint_;
  uint32_t id_ = 0;
  bool registered_ = false;
  bool collapsed_ = true;
  int32_t relatedId_ = -1;
  bool descendantFlag_ = true;
  bool written_ = false;
};
