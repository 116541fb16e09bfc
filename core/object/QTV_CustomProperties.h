// Custom properties: named typed values that any engine object carries in a
// map by name. A lookup that misses falls back to QTV_GlobalCustomProperties.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "object/QTV_BaseClassA.h"

// Type codes; the names are those of QTV_CustomPropertyTypes and the saved files.
enum QTV_CustomPropertyType : int32_t {
  CustomPropertyType_Unknown = 0,     // "unknown"
  CustomPropertyType_Bool = 1,        // "bool"
  CustomPropertyType_Int = 2,         // "int"
  CustomPropertyType_Float = 3,       // "float"
  CustomPropertyType_Pointer = 4,     // "pointer" (never saved)
  CustomPropertyType_FloatArray = 5,  // "float_array"
  CustomPropertyType_String = 6,      // "string"
};

// Flag bits.
enum QTV_CustomPropertyFlag : int32_t {
  CustomPropertyFlag_Reset = 1,          // argument only: clear the flags instead of adding
  CustomPropertyFlag_Saved = 2,          // written with its object
  CustomPropertyFlag_Temporary = 4,      // removed after a project save
  CustomPropertyFlag_MeshData = 8,       // derived from a mesh; removed when it is rebuilt
  CustomPropertyFlag_ExportDefault = 16, // an export setting given as a default
};

// One named typed value; each type has its own member.
class QTV_CustomProperty : public virtual QTV_BaseClassA {
 public:
  QTV_CustomProperty() = default;
  ~QTV_CustomProperty() override;  // frees the array

  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // "bool" ... "string" for 1 to 6, "UNKNOWN" for any other code.
  static std::string GetTypeName(int32_t type);

  std::string Name;
  int32_t Type = CustomPropertyType_Unknown;
  int32_t Flags = 0;
  bool BoolValue = false;
  int32_t IntValue = 0;
  float FloatValue = 0.0f;
  void* PointerValue = nullptr;  // never owned
  float* FloatArray = nullptr;   // QTV_Malloc, owned
  int32_t FloatArrayCount = 0;
  std::string StringValue;
};

// The name-to-property map with its own lock. Every operation takes the lock
// except HasCustomProperty and FindOrCreateCustomProperty (its caller holds it).
// Lock order: the registry lock (QTV_BaseClassA::GetRegistryLock) before a
// property lock. A new property enters the registry, so a caller of
// FindOrCreateCustomProperty that may create one takes the registry lock
// before the property lock.
class QTV_CustomPropertyContainer : public virtual QTV_BaseClassA {
 public:
  QTV_CustomPropertyContainer() = default;
  ~QTV_CustomPropertyContainer() override;  // deletes every property

  // Unless "excludeFromSaving": the common keys and one "property" block per saved property.
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // The "property" key: reads the block and enters the property, flagged as saved.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // Sets the type; adds the flags (or clears them for CustomPropertyFlag_Reset). Caller holds the lock.
  QTV_CustomProperty* FindOrCreateCustomProperty(const std::string& name, int32_t type, int32_t flags);

  void SetCustomPropertyBool(const std::string& name, bool value, int32_t flags = 0);
  void SetCustomPropertyInt(const std::string& name, int32_t value, int32_t flags = 0);
  void SetCustomPropertyFloat(const std::string& name, float value, int32_t flags = 0);
  void SetCustomPropertyPointer(const std::string& name, void* value, int32_t flags = 0);
  // The property takes over the array (from QTV_Malloc); a different array it held is freed.
  void SetCustomPropertyFloatArray(const std::string& name, float* array, int32_t count, int32_t flags = 0);
  // An empty name creates nothing.
  void SetCustomPropertyString(const char* name, const char* value, int32_t flags = 0);
  void SetCustomPropertyString(const std::string& name, const char* value);
  void SetCustomPropertyString(const char* name, const std::string& value);

  bool GetCustomPropertyBool(const std::string& name);
  int32_t GetCustomPropertyInt(const std::string& name);
  float GetCustomPropertyFloat(const std::string& name);
  void* GetCustomPropertyPointer(const std::string& name);
  // The array stays owned by the property.
  float* GetCustomPropertyFloatArray(const std::string& name, int32_t* count);
  std::string GetCustomPropertyString(const char* name);
  std::string GetCustomPropertyString(const std::string& name);

  bool HasCustomProperty(const std::string& name) const;  // this container only, no lock
  void RemoveCustomProperty(const std::string& name);
  void RemoveCustomPropertiesWithFlags(int32_t mask);
  void RemoveTemporaryCustomProperties();
  void CopyCustomPropertiesFrom(QTV_CustomPropertyContainer& source);

  ThreadLocker& GetPropertyLock() { return propertyLock_; }
  int32_t GetCustomPropertyCount() const { return static_cast<int32_t>(properties_.size()); }
  // The property of that name in this container, or null; caller holds the lock.
  QTV_CustomProperty* FindCustomProperty(const std::string& name) const;

 private:
  // A getter's answer from this container, else from the program-wide one, else `fallback`.
  using PropertyMap = std::map<std::string, QTV_SafePtr<QTV_CustomProperty>>;

  template <class T, class Member>
  T GetValue(const std::string& name, Member member, T fallback);
  // Finds or creates the property (as FindOrCreateCustomProperty) and calls
  // set(property) under the lock; creating takes the registry lock first.
  template <class Set>
  void SetProperty(const std::string& name, int32_t type, int32_t flags, Set set);
  // Copies of every property into `copies`; caller holds the lock.
  void CopyPropertiesInto(PropertyMap& copies) const;
  // Deletes the properties of a map no container holds any more (no lock held).
  static void DeleteProperties(PropertyMap& properties);

  PropertyMap properties_;
  ThreadLocker propertyLock_;
};

// The table from type name to type code (case-sensitive), with its lock.
class StringToTypeMap : public std::map<std::string, int32_t>, public ThreadLocker {};

// Program-wide defaults for every object; the first engine object (id 70000).
// Built before ordinary static objects and never destroyed.
extern QTV_CustomPropertyContainer& QTV_GlobalCustomProperties;
extern StringToTypeMap& QTV_CustomPropertyTypes;
QTV_CustomPropertyContainer& QTV_GetGlobalCustomProperties();
StringToTypeMap& QTV_GetCustomPropertyTypes();
