// An FBX document seen as a scene: its objects by id, the connections
// between them (object to object in connection order, object to a property),
// and the edits the export makes (new objects, connections, properties).
// Ids stay valid across edits; references to records do not: fetch them by
// id again after adding or removing objects.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fbx/QTV_FbxDocument.h"

class QTV_FbxScene {
 public:
  QTV_FbxDocument document;

  // Indexes the document's objects and connections (again after edits).
  void Index();
  // A new scene: the header, global settings, no objects, no connections.
  void MakeEmpty();

  const QTV_FbxNode* Object(int64_t id) const;
  QTV_FbxNode* Object(int64_t id);
  // The objects connected below `parent`, in connection order.
  const std::vector<int64_t>& Children(int64_t parent) const;
  // The objects `child` is connected below, in connection order.
  const std::vector<int64_t>& Parents(int64_t child) const;
  // The objects connected to a property of `parent`, in connection order.
  const std::vector<int64_t>& Linked(int64_t parent, const std::string& property) const;
  // The objects of that record name and sub-type ("" any) below `parent`.
  std::vector<std::pair<int64_t, const QTV_FbxNode*>> ChildrenOf(int64_t parent, std::string_view record,
                                                                  std::string_view subType) const;

  // ---- Edits ----
  // A new object record in "Objects": properties id, "name\0\1Class", sub-type.
  int64_t AddObject(const char* record, const std::string& name, const char* className, const char* subType);
  // Removes the object and every connection of it.
  void RemoveObject(int64_t id);
  void Connect(int64_t child, int64_t parent);
  void ConnectProperty(int64_t child, int64_t parent, const std::string& property);
  // Removes every connection to a property of `parent`.
  void DisconnectProperty(int64_t parent, const std::string& property);
  // Sets a "Properties70" entry's values (created with the type texts given
  // when the object does not hold it).
  static void SetProperty(QTV_FbxNode& object, const char* name, const char* type, const char* label,
                          std::initializer_list<double> values);

  // ---- Reading records ----
  // "Box" of the stored "Box\0\1Model".
  static std::string NameOf(const QTV_FbxNode& object);
  static std::string SubType(const QTV_FbxNode& object);
  // The numbers of a "Properties70" entry after its name, type, label and
  // flags; false when the object does not hold it.
  static bool Property(const QTV_FbxNode& object, const char* name, std::vector<double>& values);
  static std::string PropertyText(const QTV_FbxNode& object, const char* name);
  // A child record's first value as text ("" without it), as numbers.
  static std::string Text(const QTV_FbxNode& node, const char* child);
  static bool Doubles(const QTV_FbxNode& node, const char* child, std::vector<double>& out);
  static bool Ints(const QTV_FbxNode& node, const char* child, std::vector<int64_t>& out);
  static bool Doubles(const QTV_FbxNode& node, const char* child, QTV_FbxArray<double>& out);
  static bool Ints(const QTV_FbxNode& node, const char* child, QTV_FbxArray<int64_t>& out);
  // The child records of that name, in order.
  static std::vector<const QTV_FbxNode*> Elements(const QTV_FbxNode& node, const char* name);
  // Sets (or adds) a child record holding one value.
  static QTV_FbxNode& SetChild(QTV_FbxNode& node, const char* name, const QTV_FbxProperty& value);

 private:
  QTV_FbxNode& Objects();
  QTV_FbxNode& Connections();

  std::unordered_map<int64_t, size_t> objects_;  // id -> position in "Objects"
  std::unordered_map<int64_t, std::vector<int64_t>> children_;
  std::unordered_map<int64_t, std::vector<int64_t>> parents_;
  std::map<std::pair<int64_t, std::string>, std::vector<int64_t>> links_;
  int64_t nextId_ = 1000000;
};
