// Custom properties and their container: typed values by name, the fallback to
// the program-wide container and the "property" blocks of the text files.
#include "object/QTV_CustomProperties.h"

#include <cstring>

#include "object/QTV_BinaryDataBlock.h"
#include "base/QTV_Memory.h"
#include "platform/QTV_OS.h"
#include "object/QTV_TextBlock.h"
#include "base/QTV_Trace.h"

namespace {

// The types whose values a file holds: bool, int, float, float array and string.
bool IsSavableType(int32_t type) {
  // Saving and loading both ask this one test, so the set of types written and the set accepted
  // back stay the same. A type code added to the enum stays out of files until it is listed here.
  switch (type) {
    case CustomPropertyType_Bool:
    case CustomPropertyType_Int:
    case CustomPropertyType_Float:
    case CustomPropertyType_FloatArray:
    case CustomPropertyType_String: return true;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// QTV_CustomProperty

QTV_CustomProperty::~QTV_CustomProperty() {
  // The array belongs to the property and goes back to the allocator it came from; PointerValue is
  // not owned and is left alone.
  QTV_Free(FloatArray);
  FloatArray = nullptr;
  FloatArrayCount = 0;
}

std::string QTV_CustomProperty::GetTypeName(int32_t type) {
  // The table maps names to codes, so the reverse lookup is a scan. Codes outside 1 to 6 skip it:
  // type 0 answers "UNKNOWN" whatever the table holds.
  if (type >= CustomPropertyType_Bool && type <= CustomPropertyType_String) {
    StringToTypeMap& types = QTV_GetCustomPropertyTypes();
    // The table is a map and a ThreadLocker in one object, so it serves as its own lock while it
    // is scanned.
    ThreadLockerGuard guard(&types);
    for (const auto& entry : types)
      if (entry.second == type) return entry.first;
  }
  return "UNKNOWN";
}

bool QTV_CustomProperty::SaveToStream_Text(FILE* file, bool openBlock) {
  // With openBlock the constructor writes the "property" line and "{", and the destructor writes
  // "}" on return. Flags are not written; the container's loader sets the saved flag again.
  TStartTextFileBlock block("property", Name.c_str(), file, openBlock);
  // The type has to come before the value: the loader picks the parser for "value", and decides
  // whether to keep "data", from the type read so far.
  QTV_WriteKeyText(file, "propertyType", GetTypeName(Type).c_str());
  switch (Type) {
    case CustomPropertyType_Bool: QTV_WriteKeyInt(file, "value", BoolValue ? 1 : 0); break;
    case CustomPropertyType_Int: QTV_WriteKeyInt(file, "value", IntValue); break;
    // Eight fixed decimals: 0.5 is written as 0.50000000, while 1e-9 becomes 0.00000000 and reads
    // back as zero.
    case CustomPropertyType_Float: QTV_WriteKeyFloat8(file, "value", FloatValue); break;
    case CustomPropertyType_String: QTV_WriteKeyText(file, "value", StringValue.c_str()); break;
    case CustomPropertyType_FloatArray: {
      // A null array or a count of zero or less gives an empty block. The count is widened to 64
      // bits before it is multiplied; 3 floats make 12 bytes.
      const uint64_t count = FloatArray && FloatArrayCount > 0 ? static_cast<uint64_t>(FloatArrayCount) : 0;
      QTV_WriteBinaryDataBlock(file, FloatArray, count * sizeof(float), "data");
      break;
    }
    default: break;
  }
  return true;
}

bool QTV_CustomProperty::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  QTV_TextBlockLine line(key, value);
  // The base class sees each line first; a key it takes never reaches the tests below.
  if (line.SetHandled(QTV_BaseClassA::LoadFromStream_Text_ConsiderCommand(file, key, value))) return true;
  if (line.IsKey("propertyType")) {
    StringToTypeMap& types = QTV_GetCustomPropertyTypes();
    ThreadLockerGuard guard(&types);
    auto it = types.find(value.c_str());
    // The lookup is case-sensitive. A name not in the table gives the unknown type, so a later
    // "value" line is passed over and the container drops the property after its block.
    Type = it == types.end() ? CustomPropertyType_Unknown : it->second;
  } else if (line.IsKey("data")) {
    // The data block follows the line whatever the type; a block of another type is
    // read past and dropped, so that its bytes are never taken for key lines.
    unsigned char* buffer = nullptr;
    int32_t size = 0;
    if (Type != CustomPropertyType_FloatArray) {
      QTV_ReadBinaryDataBlock(file, &buffer, &size, true);
      QTV_Free(buffer);
      return true;
    }
    // The old array goes before the read, so a second "data" line leaks nothing and a failed read
    // leaves a null array with count 0.
    QTV_Free(FloatArray);
    FloatArray = nullptr;
    FloatArrayCount = 0;
    if (!QTV_ReadBinaryDataBlock(file, &buffer, &size, true)) return false;
    FloatArray = reinterpret_cast<float*>(buffer);
    // The block's size is in bytes, and the division rounds down: 12 bytes give 3 floats, and so
    // do 14.
    FloatArrayCount = size / static_cast<int32_t>(sizeof(float));
  } else if (line.IsKey("value")) {
    // Only the member that matches the type is filled. For other types the text is ignored, yet
    // the line counts as handled because IsKey has already marked it.
    switch (Type) {
      case CustomPropertyType_Bool: line.GetBool(BoolValue); break;
      case CustomPropertyType_Int: line.GetInt(IntValue); break;
      case CustomPropertyType_Float: line.GetFloat(FloatValue); break;
      case CustomPropertyType_String: line.GetString(StringValue); break;
      default: break;
    }
  }
  return line.WasHandled();
}

// ---------------------------------------------------------------------------
// QTV_CustomPropertyContainer

// Lock order: the registry lock before a property lock. Making or deleting a
// property enters or leaves the registry, so no property is made or deleted
// while only the container's lock is held: a new property is made with the
// registry lock taken first, and properties that leave a container are
// deleted after its lock is released.

QTV_CustomPropertyContainer::~QTV_CustomPropertyContainer() {
  PropertyMap properties;
  {
    ThreadLockerGuard guard(&propertyLock_);
    properties.swap(properties_);
  }
  DeleteProperties(properties);
}

void QTV_CustomPropertyContainer::DeleteProperties(PropertyMap& properties) {
  for (auto& entry : properties) delete static_cast<QTV_CustomProperty*>(entry.second);
  properties.clear();
}

template <class Set>
void QTV_CustomPropertyContainer::SetProperty(const std::string& name, int32_t type, int32_t flags, Set set) {
  {
    // First try with the container's lock alone. If the name exists, FindOrCreateCustomProperty
    // cannot create anything here, so the registry lock is not needed.
    ThreadLockerGuard guard(&propertyLock_);
    if (FindCustomProperty(name)) {
      set(*FindOrCreateCustomProperty(name, type, flags));
      return;
    }
  }
  // The first lock has been released, so both can be taken in the required order. Another thread
  // may have added the name in between; FindOrCreateCustomProperty searches again and then reuses
  // that entry.
  ThreadLockerGuard registry(&QTV_BaseClassA::GetRegistryLock());
  ThreadLockerGuard guard(&propertyLock_);
  set(*FindOrCreateCustomProperty(name, type, flags));
}

QTV_CustomProperty* QTV_CustomPropertyContainer::FindCustomProperty(const std::string& name) const {
  auto it = properties_.find(name);
  return it == properties_.end() ? nullptr : static_cast<QTV_CustomProperty*>(it->second);
}

QTV_CustomProperty* QTV_CustomPropertyContainer::FindOrCreateCustomProperty(const std::string& name, int32_t type,
                                                                          int32_t flags) {
  QTV_CustomProperty* property = FindCustomProperty(name);
  if (!property) {
    property = new QTV_CustomProperty;
    property->Name = name;
    // The name is held twice, as map key and in the property; the saved block takes it from the
    // property, so the two must agree.
    properties_[name] = property;
  }
  // An existing property changes type but keeps its other members. After an int 5 is set again as
  // float 2.0, IntValue is still 5 and the int getter still returns it.
  property->Type = type;
  // Reset wins over other bits in the same argument. Flags 2 with argument 4 become 6, with
  // argument 0 stay 2, and with argument 1 or 5 become 0.
  if (flags & CustomPropertyFlag_Reset)
    property->Flags = 0;
  else
    property->Flags |= flags;
  return property;
}

// Like the other setters, this passes SetProperty a lambda that stores the value while the
// property lock is held, so a getter never sees a half-made change.
void QTV_CustomPropertyContainer::SetCustomPropertyBool(const std::string& name, bool value, int32_t flags) {
  SetProperty(name, CustomPropertyType_Bool, flags, [value](QTV_CustomProperty& p) { p.BoolValue = value; });
}

void QTV_CustomPropertyContainer::SetCustomPropertyInt(const std::string& name, int32_t value, int32_t flags) {
  SetProperty(name, CustomPropertyType_Int, flags, [value](QTV_CustomProperty& p) { p.IntValue = value; });
}

void QTV_CustomPropertyContainer::SetCustomPropertyFloat(const std::string& name, float value, int32_t flags) {
  SetProperty(name, CustomPropertyType_Float, flags, [value](QTV_CustomProperty& p) { p.FloatValue = value; });
}

void QTV_CustomPropertyContainer::SetCustomPropertyPointer(const std::string& name, void* value, int32_t flags) {
  SetProperty(name, CustomPropertyType_Pointer, flags, [value](QTV_CustomProperty& p) { p.PointerValue = value; });
}

void QTV_CustomPropertyContainer::SetCustomPropertyFloatArray(const std::string& name, float* array, int32_t count,
                                                              int32_t flags) {
  SetProperty(name, CustomPropertyType_FloatArray, flags, [array, count](QTV_CustomProperty& p) {
    // The property owns its array: one it no longer holds would be lost.
    if (p.FloatArray != array) QTV_Free(p.FloatArray);
    p.FloatArray = array;
    // A null array or a negative count is stored as count 0. Passing the array already held just
    // updates the count, since the test above then frees nothing.
    p.FloatArrayCount = array && count > 0 ? count : 0;
  });
}

void QTV_CustomPropertyContainer::SetCustomPropertyString(const char* name, const char* value, int32_t flags) {
  // This must precede SetProperty, whose std::string parameter may not be built from a null
  // pointer.
  if (!name || !*name) return;
  // The text is copied into the property before the call returns, so the caller's buffer need not
  // outlive it. A null value is stored as an empty string.
  SetProperty(name, CustomPropertyType_String, flags,
              [value](QTV_CustomProperty& p) { p.StringValue = value ? value : ""; });
}

void QTV_CustomPropertyContainer::SetCustomPropertyString(const std::string& name, const char* value) {
  // Flags 0 adds none and clears none, so a property that was marked as saved stays so.
  SetCustomPropertyString(name.c_str(), value, 0);
}

void QTV_CustomPropertyContainer::SetCustomPropertyString(const char* name, const std::string& value) {
  SetCustomPropertyString(name, value.c_str(), 0);
}

// The member pointer selects what to return, and the property's Type is not consulted: asking for
// a member that was never set gives its default, such as 0 for IntValue.
template <class T, class Member>
T QTV_CustomPropertyContainer::GetValue(const std::string& name, Member member, T fallback) {
  // The result is copied before the guard lets go, which matters for strings. On a miss this lock
  // stays held while the program-wide container takes its own, so the order is object first,
  // program-wide second.
  ThreadLockerGuard guard(&propertyLock_);
  if (const QTV_CustomProperty* property = FindCustomProperty(name)) return property->*member;
  QTV_CustomPropertyContainer& global = QTV_GetGlobalCustomProperties();
  // The test stops the recursion: the program-wide container does not ask itself again, and its
  // miss returns the fallback.
  if (this != &global) return global.GetValue<T>(name, member, fallback);
  return fallback;
}

bool QTV_CustomPropertyContainer::GetCustomPropertyBool(const std::string& name) {
  return GetValue<bool>(name, &QTV_CustomProperty::BoolValue, false);
}

int32_t QTV_CustomPropertyContainer::GetCustomPropertyInt(const std::string& name) {
  return GetValue<int32_t>(name, &QTV_CustomProperty::IntValue, 0);
}

float QTV_CustomPropertyContainer::GetCustomPropertyFloat(const std::string& name) {
  return GetValue<float>(name, &QTV_CustomProperty::FloatValue, 0.0f);
}

void* QTV_CustomPropertyContainer::GetCustomPropertyPointer(const std::string& name) {
  return GetValue<void*>(name, &QTV_CustomProperty::PointerValue, nullptr);
}

float* QTV_CustomPropertyContainer::GetCustomPropertyFloatArray(const std::string& name, int32_t* count) {
  // GetValue returns one member only; here the array and its count must come from the same
  // property under one lock. The returned pointer is good only until the property is deleted or
  // given another array.
  ThreadLockerGuard guard(&propertyLock_);
  if (const QTV_CustomProperty* property = FindCustomProperty(name)) {
    if (count) *count = property->FloatArrayCount;
    return property->FloatArray;
  }
  QTV_CustomPropertyContainer& global = QTV_GetGlobalCustomProperties();
  if (this != &global) return global.GetCustomPropertyFloatArray(name, count);
  // A miss in both containers still sets the count, so the caller never reads an uninitialised
  // one.
  if (count) *count = 0;
  return nullptr;
}

std::string QTV_CustomPropertyContainer::GetCustomPropertyString(const std::string& name) {
  return GetValue<std::string>(name, &QTV_CustomProperty::StringValue, std::string());
}

std::string QTV_CustomPropertyContainer::GetCustomPropertyString(const char* name) {
  return GetCustomPropertyString(std::string(name ? name : ""));
}

bool QTV_CustomPropertyContainer::HasCustomProperty(const std::string& name) const {
  // A name held only by the program-wide container answers false here, although the getters would
  // return its value.
  return properties_.find(name) != properties_.end();
}

void QTV_CustomPropertyContainer::RemoveCustomProperty(const std::string& name) {
  QTV_CustomProperty* property = nullptr;
  {
    ThreadLockerGuard guard(&propertyLock_);
    auto it = properties_.find(name);
    if (it == properties_.end()) return;
    // The pointer is taken out before erase, which invalidates the iterator.
    property = it->second;
    properties_.erase(it);
  }
  delete property;
}

void QTV_CustomPropertyContainer::RemoveCustomPropertiesWithFlags(int32_t mask) {
  PropertyMap removed;
  {
    ThreadLockerGuard guard(&propertyLock_);
    // The header has no step because extract(it++) moves on before the node leaves the map.
    // Extracting moves the node itself, so no entry is copied.
    for (auto it = properties_.begin(); it != properties_.end();) {
      // One shared bit is enough: flags 6 match mask 4. Mask 0 removes nothing.
      if (static_cast<QTV_CustomProperty*>(it->second)->Flags & mask)
        removed.insert(properties_.extract(it++));
      else
        ++it;
    }
  }
  DeleteProperties(removed);
}

void QTV_CustomPropertyContainer::RemoveTemporaryCustomProperties() {
  RemoveCustomPropertiesWithFlags(CustomPropertyFlag_Temporary);
}

void QTV_CustomPropertyContainer::CopyCustomPropertiesFrom(QTV_CustomPropertyContainer& source) {
  if (&source == this) return;  // deleting first would lose what is to be copied
  // The copies are made under the source's lock, the registry lock taken
  // first; they replace this container's properties under its own lock.
  PropertyMap copies;
  {
    ThreadLockerGuard registry(&QTV_BaseClassA::GetRegistryLock());
    ThreadLockerGuard guard(&source.propertyLock_);
    source.CopyPropertiesInto(copies);
  }
  {
    // The source's lock is already released. Since the two property locks are never held together
    // here, two containers copying from each other on two threads cannot block one another.
    ThreadLockerGuard guard(&propertyLock_);
    // This replaces the whole set and does not merge: after the swap, `copies` holds the old
    // properties, which are deleted once the lock is free.
    properties_.swap(copies);
  }
  DeleteProperties(copies);
}

void QTV_CustomPropertyContainer::CopyPropertiesInto(PropertyMap& copies) const {
  for (const auto& entry : properties_) {
    const QTV_CustomProperty* from = entry.second;
    QTV_CustomProperty* copy = new QTV_CustomProperty;
    copy->Name = from->Name;
    copy->Type = from->Type;
    copy->Flags = from->Flags;
    copy->BoolValue = from->BoolValue;
    copy->IntValue = from->IntValue;
    copy->FloatValue = from->FloatValue;
    // Only the address is copied, so both properties refer to the same object.
    copy->PointerValue = from->PointerValue;
    copy->StringValue = from->StringValue;
    // The array needs a copy of its own, because each property frees its array in its destructor.
    if (from->FloatArray && from->FloatArrayCount > 0) {
      const uint64_t bytes = static_cast<uint64_t>(from->FloatArrayCount) * sizeof(float);
      copy->FloatArray = static_cast<float*>(QTV_Malloc(bytes));
      // Without memory the copy keeps its type and name but has a null array and count 0.
      if (copy->FloatArray) {
        memcpy(copy->FloatArray, from->FloatArray, bytes);
        copy->FloatArrayCount = from->FloatArrayCount;
      }
    }
    copies[entry.first] = copy;
  }
}

// ---------------------------------------------------------------------------
// Text persistence of the container

bool QTV_CustomPropertyContainer::SaveToStream_Text(FILE* file, bool openBlock) {
  // The getter falls back to the program-wide container, so a true value there excludes each
  // object that has no "excludeFromSaving" of its own; a local false overrides it.
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  QTV_OS::UpdateBusy();
  QTV_BaseClassA::SaveToStream_Text(file, openBlock);
  for (const auto& entry : properties_) {
    QTV_CustomProperty* property = entry.second;
    if (!(property->Flags & CustomPropertyFlag_Saved)) continue;
    if (IsSavableType(property->Type)) {
      property->SaveToStream_Text(file, true);
    } else {
      // A pointer (or a property without a type) has no meaning in a file; the
      // rest of the object is still saved.
      QTV_OS::PrintWarning("Property type cannot be saved in files: the property '%s' (%s) is left out",
                           property->Name.c_str(), QTV_CustomProperty::GetTypeName(property->Type).c_str());
    }
  }
  return true;
}

bool QTV_CustomPropertyContainer::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                                     const QTV_String& value) {
  QTV_TextBlockLine line(key, value);
  if (line.SetHandled(QTV_BaseClassA::LoadFromStream_Text_ConsiderCommand(file, key, value))) return true;
  if (line.IsKey("property")) {
    QTV_CustomProperty* property = new QTV_CustomProperty;
    // The file carries no flags. Without this bit the property would be missing from the next
    // save.
    property->Flags |= CustomPropertyFlag_Saved;
    property->Name = value.c_str();
    try {
      property->LoadFromStream_Text(file, false);
    } catch (...) {
      // The property is not in the map yet, so nothing else would delete it when reading throws.
      delete property;
      throw;
    }
    // Only the types a save writes are taken: a pointer (or an unknown type)
    // read back would be one that no save could write again.
    if (!IsSavableType(property->Type)) {
      QTV_OS::PrintWarning("Property type cannot be read from files: the property '%s' (%s) is left out",
                           property->Name.c_str(), QTV_CustomProperty::GetTypeName(property->Type).c_str());
      delete property;
      // The block has been read to its end, so the line counts as handled and loading goes on with
      // the next key.
      return true;
    }
    QTV_CustomProperty* replaced = nullptr;
    {
      ThreadLockerGuard guard(&propertyLock_);
      auto it = properties_.find(property->Name);
      if (it == properties_.end()) {
        properties_[property->Name] = property;
      } else {
        // If a name occurs twice, the last block wins. The displaced property is only remembered
        // here and deleted after the lock is released; for a new name the delete gets null and
        // does nothing.
        replaced = it->second;
        it->second = property;
      }
    }
    delete replaced;
  }
  return line.WasHandled();
}
