// The root object chain: the id registry, the program-wide property container,
// the common members and the common text persistence of every engine object.
#include "object/QTV_BaseClass.h"

#include <cstring>
#include <map>

#include "base/QTV_Errors.h"
#include "platform/QTV_OS.h"
#include "object/QTV_TextBlock.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"

namespace {

// The id counter and both id maps. Built on first use and never destroyed, so
// objects made or destroyed by other static initialisers and destructors, or by
// threads still running at exit, always find it.
struct ObjectRegistry {
  ThreadLocker lock;
  uint32_t nextObjectID = QTV_FirstObjectID;
  std::map<uint32_t, QTV_BaseClassA*> objectsByID;
  std::map<uint32_t, QTV_BaseClassA*> userAssetsByID;
};

ObjectRegistry& Registry() {
  static ObjectRegistry* registry = new ObjectRegistry;
  return *registry;
}

}  // namespace

// ---------------------------------------------------------------------------
// Program-wide objects, built before ordinary static objects (priority 101) in
// the order the ids rely on: the global container (id 70000), the type table.
// They are never destroyed: objects and threads may use them until the end.

namespace {

template <class T>
struct ImmortalHolder {
  union {
    T object;
  };
  template <class Init>
  explicit ImmortalHolder(Init init) {
    ::new (&object) T;
    init(object);
  }
  ~ImmortalHolder() {}
};

ImmortalHolder<QTV_CustomPropertyContainer> g_globalProperties __attribute__((init_priority(101))){
    [](QTV_CustomPropertyContainer&) {}};

ImmortalHolder<StringToTypeMap> g_propertyTypes __attribute__((init_priority(101))){[](StringToTypeMap& table) {
  const std::pair<const char*, int32_t> pairs[] = {{"unknown", 0}, {"bool", 1},        {"int", 2},   {"float", 3},
                                                   {"pointer", 4}, {"float_array", 5}, {"string", 6}};
  for (const auto& pair : pairs) table[pair.first] = pair.second;
}};

}  // namespace

// Bound to the holders' members: constant-initialised, valid in every static initialiser.
QTV_CustomPropertyContainer& QTV_GlobalCustomProperties = g_globalProperties.object;
StringToTypeMap& QTV_CustomPropertyTypes = g_propertyTypes.object;

QTV_CustomPropertyContainer& QTV_GetGlobalCustomProperties() { return QTV_GlobalCustomProperties; }
StringToTypeMap& QTV_GetCustomPropertyTypes() { return QTV_CustomPropertyTypes; }

// ---------------------------------------------------------------------------
// QTV_BaseClassA

QTV_BaseClassA::QTV_BaseClassA() {
  ObjectRegistry& registry = Registry();
  ThreadLockerGuard guard(&registry.lock);
  id_ = registry.nextObjectID++;
  registry.objectsByID[id_] = this;
  registered_ = true;
}

QTV_BaseClassA::~QTV_BaseClassA() {
  ObjectRegistry& registry = Registry();
  ThreadLockerGuard guard(&registry.lock);
  QTV_FreeAndNull(&ownedText_);
  if (registered_) {
    registry.objectsByID.erase(id_);
    registered_ = false;
  }
}

void QTV_BaseClassA::RegisterID() {
  ObjectRegistry& registry = Registry();
  ThreadLockerGuard guard(&registry.lock);
  if (registered_) return;
  registry.objectsByID[id_] = this;
  registered_ = true;
}

QTV_BaseClass* QTV_BaseClassA::GetByID(uint32_t id) {
  if (id == 0) return nullptr;
  ObjectRegistry& registry = Registry();
  ThreadLockerGuard guard(&registry.lock);
  auto it = registry.objectsByID.find(id);
  return it == registry.objectsByID.end() ? nullptr : dynamic_cast<QTV_BaseClass*>(it->second);
}

uint32_t QTV_BaseClassA::GetFirstID() { return QTV_FirstObjectID; }

void QTV_BaseClassA::CollectAllObjects(std::vector<QTV_BaseClass*>& list) {
  ObjectRegistry& registry = Registry();
  ThreadLockerGuard guard(&registry.lock);
  list.clear();
  list.reserve(registry.objectsByID.size());
  for (const auto& entry : registry.objectsByID)
    if (QTV_BaseClass* object = dynamic_cast<QTV_BaseClass*>(entry.second)) list.push_back(object);
}

ThreadLocker& QTV_BaseClassA::GetRegistryLock() { return Registry().lock; }

bool QTV_BaseClassA::IsReadOnly() const { return ReadOnly; }
void QTV_BaseClassA::SetReadOnly(bool readOnly) { ReadOnly = readOnly; }
uint32_t QTV_BaseClassA::GetMemorySize() const { return 0; }
bool QTV_BaseClassA::IsCollapsed() const { return collapsed_; }
void QTV_BaseClassA::SetCollapsed(bool collapsed) { collapsed_ = collapsed; }
const std::string& QTV_BaseClassA::GetName() const { return name_; }
const std::string& QTV_BaseClassA::GetHint() const { return hint_; }
void QTV_BaseClassA::Enable() { enabled_ = true; }
void QTV_BaseClassA::Disable() { enabled_ = false; }
bool QTV_BaseClassA::IsEnabled() const { return enabled_; }
void QTV_BaseClassA::SetEnabled(bool enabled) { enabled_ = enabled; }
int32_t QTV_BaseClassA::GetChildCount() const { return 0; }
QTV_SafePtr<QTV_BaseClass> QTV_BaseClassA::GetChild(int32_t) { return QTV_SafePtr<QTV_BaseClass>(); }

void QTV_BaseClassA::SetName(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  if (!format) return;
  QTV_TRACE("QTV_BaseClassA::SetName", 1);
  name_ = StoredName(QTV_String::Format(format, QTV_PRINTF_ARGS).c_str());
}

std::string QTV_BaseClassA::StoredName(const char* name) {
  std::string stored = name ? name : "";
  // Names become parts of file and group paths: no separators, no conversions.
  for (char& c : stored)
    if (c == ':' || c == '\\' || c == '/' || c == '%') c = '_';
  return stored;
}

void QTV_BaseClassA::SetHint(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  if (!format) return;
  QTV_TRACE("QTV_BaseClassA::SetHint", 1);
  hint_ = QTV_String::Format(format, QTV_PRINTF_ARGS).c_str();
}

void QTV_BaseClassA::SetOwnedText(const char* text) {
  QTV_FreeAndNull(&ownedText_);
  if (text) DuplicateString(&ownedText_, text);
}

// ---------------------------------------------------------------------------
// Common text persistence

bool QTV_BaseClassA::SaveToStream_Text(FILE* file, bool) {
  QTV_OS::UpdateBusy();
  QTV_WriteKeyText(file, "Name", name_.c_str());
  QTV_WriteKeyInt(file, QTV_MemberNameFromExpression("ReadOnly"), ReadOnly ? 1 : 0);
  QTV_WriteKeyInt(file, "Collapsed", IsCollapsed() ? 1 : 0);
  if (id_ != 0) QTV_WriteKeyInt(file, "ID", id_);
  if (Current) QTV_WriteKeyInt(file, QTV_MemberNameFromExpression("Current"), 1);
  return true;
}

bool QTV_BaseClassA::LoadFromStream_Text_ConsiderCommand(FILE*, const QTV_String&, const QTV_String&) { return false; }

bool QTV_BaseClassA::ParseCommonKeyValue_Text(FILE*, const QTV_String& key, const QTV_String& value) {
  QTV_OS::UpdateBusy();
  QTV_TextBlockLine line(key, value);
  if (line.IsKey("name")) {
    SetName("%s", value.c_str());
  } else if (line.IsKey(QTV_MemberNameFromExpression("ReadOnly"))) {
    line.GetBool(ReadOnly);
  } else if (line.IsKey(QTV_MemberNameFromExpression("Current"))) {
    line.GetBool(Current);
  }
  return line.WasHandled();
}

bool QTV_BaseClassA::LoadFromStream_Text(FILE* file, bool rewind) {
  QTV_TRACE("QTV_BaseClassA::LoadFromStream_Text", 1);
  if (!file) return true;
  // The position goes back also when a handler raises an error.
  struct Rewinder {
    QTV_FilePosition position;
    ~Rewinder() { position.Restore(); }
  } rewinder{QTV_FilePosition(file, rewind)};

  char line[QTV_String::kCapacity];
  char key[QTV_String::kCapacity];
  char value[QTV_String::kCapacity];

  // Pass 1: the block's "{".
  if (!QTV_SkipToBlockStart(file, line)) return true;

  // Pass 2: key lines up to the matching "}"; unknown nested blocks are skipped.
  for (;;) {
    QTV_TRACE("QTV_BaseClassA::LoadFromStream_Text line", 1);
    if (!QTV_ReadTextBlockLine(file, line)) break;
    if (strcmp(line, "}") == 0) break;
    if (strcmp(line, "{") == 0) {
      QTV_TRACE("QTV_BaseClassA::LoadFromStream_Text nested block", 1);
      QTV_SkipTextBlock(file);
      continue;
    }
    QTV_SplitTextBlockLine(line, key, value);
    const QTV_String keyText(key);
    const QTV_String valueText(value);
    ParseCommonKeyValue_Text(file, keyText, valueText);
    LoadFromStream_Text_ConsiderCommand(file, keyText, valueText);
  }
  return true;
}

// ---------------------------------------------------------------------------
// QTV_BaseClass and QTV_UserAsset

bool QTV_BaseClass::SaveToStream_Text(FILE* file, bool openBlock) {
  return QTV_CustomPropertyContainer::SaveToStream_Text(file, openBlock);
}

bool QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  return QTV_CustomPropertyContainer::LoadFromStream_Text_ConsiderCommand(file, key, value);
}

QTV_UserAsset::QTV_UserAsset() {
  {
    ObjectRegistry& registry = Registry();
    ThreadLockerGuard guard(&registry.lock);
    registry.userAssetsByID[GetID()] = this;
  }
  // Creating the property takes the registry lock before the property lock,
  // the one order of the two everywhere.
  SetCustomPropertyBool("export/Template/doExport", true, CustomPropertyFlag_Saved);
}

QTV_UserAsset::~QTV_UserAsset() {
  ObjectRegistry& registry = Registry();
  ThreadLockerGuard guard(&registry.lock);
  registry.userAssetsByID.erase(GetID());
}

void QTV_UserAsset::GetAllUserAssets(std::vector<QTV_BaseClass*>& list) {
  ObjectRegistry& registry = Registry();
  ThreadLockerGuard guard(&registry.lock);
  list.clear();
  for (const auto& entry : registry.userAssetsByID)
    if (QTV_BaseClass* object = dynamic_cast<QTV_BaseClass*>(entry.second)) list.push_back(object);
}
