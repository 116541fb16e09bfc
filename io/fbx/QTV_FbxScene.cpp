// FBX documents as scenes: objects, connections, properties.
#include "fbx/QTV_FbxScene.h"

#include <algorithm>
#include <set>
#include <tuple>

// Keeps an FBX document's record tree and the lookup maps over it in step. Index builds the maps
// from the Objects and Connections records, so it has to run once a document is filled and before
// the first lookup by id. The adding and connecting edits write a record and patch the maps
// together, while removing an object shifts positions and rebuilds everything. Reads go from an id
// through the maps to a record, and the static helpers then take values from that record's
// properties. Both top-level records are created when first asked for, so edits also work on a
// document without them.
QTV_FbxNode& QTV_FbxScene::Objects() {
  QTV_FbxNode* objects = document.Root().Find("Objects");
  return objects ? *objects : document.Root().Add("Objects");
}

QTV_FbxNode& QTV_FbxScene::Connections() {
  QTV_FbxNode* connections = document.Root().Find("Connections");
  if (connections) return *connections;
  QTV_FbxNode& added = document.Root().Add("Connections");
  added.nullRecord = true;
  return added;
}

// The maps are rebuilt from nothing, but nextId_ is kept: it only grows, so the id of a removed
// object is not handed out again.
void QTV_FbxScene::Index() {
  objects_.clear();
  children_.clear();
  parents_.clear();
  links_.clear();
  if (const QTV_FbxNode* objects = document.Root().Find("Objects"))
    for (size_t i = 0; i < objects->children.size(); ++i) {
      const QTV_FbxNode& object = objects->children[i];
      // A record without a leading integer id cannot be looked up. It still counts in i, so the
      // stored positions match the children list.
      if (object.properties.empty() || !object.properties[0].IsInteger()) continue;
      const int64_t id = object.properties[0].AsInt();
      // When two records carry the same id, emplace keeps the first one.
      objects_.emplace(id, i);
      // New ids must lie above the ids already in the document: an id of 2000000 moves nextId_ to
      // 2000001, an id of 500 leaves it alone. The upper bound keeps id + 1, and the later
      // increment in AddObject, from overflowing.
      if (id >= nextId_ && id < INT64_MAX - 1) nextId_ = id + 1;
    }
  // A connection written twice (some exporters connect a deformer to its
  // geometry once more) is one connection, at its first place.
  std::set<std::pair<int64_t, int64_t>> linked;
  // The property name is part of the key, because one child may be linked to two properties of the
  // same parent, and those are two connections.
  std::set<std::tuple<int64_t, int64_t, std::string>> linkedProperties;
  if (const QTV_FbxNode* connections = document.Root().Find("Connections"))
    for (const QTV_FbxNode& c : connections->children) {
      // The two ids are read as integers below, so a record that is too short or holds other types
      // there is passed over.
      if (c.name != "C" || c.properties.size() < 3 || !c.properties[1].IsInteger() || !c.properties[2].IsInteger())
        continue;
      const std::string& kind = c.properties[0].AsText();
      const int64_t child = c.properties[1].AsInt(), parent = c.properties[2].AsInt();
      if (kind == "OO") {
        // The set refuses a pair it has already seen, which skips both maps at once and keeps them
        // mirror images of each other.
        if (!linked.emplace(child, parent).second) continue;
        children_[parent].push_back(child);
        parents_[child].push_back(parent);
      } else if (kind == "OP" && c.properties.size() >= 4) {
        const std::string& property = c.properties[3].AsText();
        // Property links go to links_ alone, so Children and Parents do not report them; Linked
        // does.
        if (linkedProperties.emplace(child, parent, property).second) links_[{parent, property}].push_back(child);
      }
    }
}

void QTV_FbxScene::MakeEmpty() {
  document = QTV_FbxDocument();
  QTV_FbxNode& header = document.Root().Add("FBXHeaderExtension");
  SetChild(header, "FBXHeaderVersion", QTV_FbxProperty::Int32(1003));
  SetChild(header, "FBXVersion", QTV_FbxProperty::Int32(7400));
  SetChild(header, "EncryptionType", QTV_FbxProperty::Int32(0));
  SetChild(header, "Creator", QTV_FbxProperty::String("Ternvale"));
  // Adding a top-level record may move the earlier ones, so the header is finished before this
  // line and its reference is not used again.
  QTV_FbxNode& settings = document.Root().Add("GlobalSettings");
  SetChild(settings, "Version", QTV_FbxProperty::Int32(1000));
  QTV_FbxNode& table = settings.Add("Properties70");
  table.nullRecord = true;
  // Entries hold name, type, label and flags before the value. Property and PropertyText count on
  // this and start reading at index 4.
  auto integer = [&](const char* name, int32_t value) {
    QTV_FbxNode& p = table.Add("P");
    p.properties = {QTV_FbxProperty::String(name), QTV_FbxProperty::String("int"),
                    QTV_FbxProperty::String("Integer"), QTV_FbxProperty::String(""), QTV_FbxProperty::Int32(value)};
  };
  // FBX numbers the axes 0, 1, 2 for X, Y, Z: Y is up, Z is the front axis and X the remaining
  // one.
  integer("UpAxis", 1);
  integer("UpAxisSign", 1);
  integer("FrontAxis", 2);
  integer("FrontAxisSign", 1);
  integer("CoordAxis", 0);
  integer("CoordAxisSign", 1);
  QTV_FbxNode& scale = table.Add("P");
  scale.properties = {QTV_FbxProperty::String("UnitScaleFactor"), QTV_FbxProperty::String("double"),
                      QTV_FbxProperty::String("Number"), QTV_FbxProperty::String(""), QTV_FbxProperty::Double(1.0)};
  document.Root().Add("Objects").nullRecord = true;
  document.Root().Add("Connections").nullRecord = true;
  // The maps still describe the previous document until this call empties them.
  Index();
}

// The position is checked against the list's current size only, not against the id stored there.
// Code that changes the Objects list through the public document must call Index before the next
// lookup.
const QTV_FbxNode* QTV_FbxScene::Object(int64_t id) const {
  const auto found = objects_.find(id);
  if (found == objects_.end()) return nullptr;
  const QTV_FbxNode* objects = document.Root().Find("Objects");
  return objects && found->second < objects->children.size() ? &objects->children[found->second] : nullptr;
}

// Casting the const away is valid because this overload is called on a non-const scene, whose
// document is itself modifiable.
QTV_FbxNode* QTV_FbxScene::Object(int64_t id) {
  return const_cast<QTV_FbxNode*>(static_cast<const QTV_FbxScene*>(this)->Object(id));
}

// An unknown parent gives a shared empty list, so the reference can be used without a check. The
// reference points into the map: copy the list before removing objects or connecting more while
// looping over it.
const std::vector<int64_t>& QTV_FbxScene::Children(int64_t parent) const {
  static const std::vector<int64_t> none;
  const auto found = children_.find(parent);
  return found == children_.end() ? none : found->second;
}

const std::vector<int64_t>& QTV_FbxScene::Parents(int64_t child) const {
  static const std::vector<int64_t> none;
  const auto found = parents_.find(child);
  return found == parents_.end() ? none : found->second;
}

// Returns the same kind of reference as Children, with the property name matched exactly,
// including case.
const std::vector<int64_t>& QTV_FbxScene::Linked(int64_t parent, const std::string& property) const {
  static const std::vector<int64_t> none;
  const auto found = links_.find({parent, property});
  return found == links_.end() ? none : found->second;
}

std::vector<std::pair<int64_t, const QTV_FbxNode*>> QTV_FbxScene::ChildrenOf(int64_t parent, std::string_view record,
                                                                              std::string_view subType) const {
  std::vector<std::pair<int64_t, const QTV_FbxNode*>> found;
  for (int64_t id : Children(parent)) {
    const QTV_FbxNode* object = Object(id);
    // A connection may name an id that has no record, so the object is tested first. The pointers
    // collected here last only until objects are added or removed.
    if (object && object->name == record && (subType.empty() || SubType(*object) == subType))
      found.emplace_back(id, object);
  }
  return found;
}

// The new object is not connected to anything; Connect or ConnectProperty has to follow to place
// it in the scene.
int64_t QTV_FbxScene::AddObject(const char* record, const std::string& name, const char* className,
                                const char* subType) {
  const int64_t id = nextId_++;
  QTV_FbxNode& objects = Objects();
  objects.nullRecord = true;
  QTV_FbxNode& object = objects.Add(record);
  // The separator's length is given because a plain text constant would end at its zero byte.
  // "Box" with class "Model" is stored as "Box\0\1Model", from which NameOf gives back "Box".
  object.properties = {QTV_FbxProperty::Int64(id),
                       QTV_FbxProperty::String(name + std::string("\0\1", 2) + className),
                       QTV_FbxProperty::String(subType)};
  object.nullRecord = true;
  // The record was appended, so no other position changes and one map entry is enough instead of a
  // full Index.
  objects_[id] = objects.children.size() - 1;
  return id;
}

// An id without an object record still has its connections removed.
void QTV_FbxScene::RemoveObject(int64_t id) {
  QTV_FbxNode& objects = Objects();
  const auto found = objects_.find(id);
  if (found != objects_.end() && found->second < objects.children.size())
    objects.children.erase(objects.children.begin() + static_cast<std::ptrdiff_t>(found->second));
  // Fetched only after the erase above, because Connections may add a top-level record and so move
  // the one that objects refers to.
  QTV_FbxNode& connections = Connections();
  auto& list = connections.children;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const QTV_FbxNode& c) {
                              return c.name == "C" && c.properties.size() >= 3 &&
                                     (c.properties[1].AsInt() == id || c.properties[2].AsInt() == id);
                            }),
             list.end());
  // Erasing moves later records forward, so an object at position 3 is at 2 once position 2 is
  // gone. The stored positions are wrong until this rebuild.
  Index();
}

// The ids are not looked up, which allows parent 0, the scene root in FBX, although it has no
// object record.
void QTV_FbxScene::Connect(int64_t child, int64_t parent) {
  QTV_FbxNode& c = Connections().Add("C");
  c.properties = {QTV_FbxProperty::String("OO"), QTV_FbxProperty::Int64(child), QTV_FbxProperty::Int64(parent)};
  children_[parent].push_back(child);
  parents_[child].push_back(parent);
}

void QTV_FbxScene::ConnectProperty(int64_t child, int64_t parent, const std::string& property) {
  QTV_FbxNode& c = Connections().Add("C");
  c.properties = {QTV_FbxProperty::String("OP"), QTV_FbxProperty::Int64(child), QTV_FbxProperty::Int64(parent),
                  QTV_FbxProperty::String(property)};
  // Appending to both the record list and the map keeps Linked in the order a later Index would
  // find.
  links_[{parent, property}].push_back(child);
}

// The linked objects themselves stay in the document, along with their other connections.
void QTV_FbxScene::DisconnectProperty(int64_t parent, const std::string& property) {
  auto& list = Connections().children;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const QTV_FbxNode& c) {
                              return c.name == "C" && c.properties.size() >= 4 && c.properties[0].AsText() == "OP" &&
                                     c.properties[2].AsInt() == parent && c.properties[3].AsText() == property;
                            }),
             list.end());
  // No object moved and no object-to-object connection changed, so dropping this one key is
  // enough.
  links_.erase({parent, property});
}

// The type and label are used only for a new entry; an existing one keeps its own.
void QTV_FbxScene::SetProperty(QTV_FbxNode& object, const char* name, const char* type, const char* label,
                               std::initializer_list<double> values) {
  QTV_FbxNode* table = object.Find("Properties70");
  if (!table) {
    table = &object.Add("Properties70");
    table->nullRecord = true;
  }
  QTV_FbxNode* entry = nullptr;
  for (QTV_FbxNode& p : table->children)
    if (p.name == "P" && !p.properties.empty() && p.properties[0].AsText() == name) {
      entry = &p;
      break;
    }
  if (!entry) {
    entry = &table->Add("P");
    entry->properties = {QTV_FbxProperty::String(name), QTV_FbxProperty::String(type), QTV_FbxProperty::String(label),
                         QTV_FbxProperty::String("A")};
  }
  // Exactly four leading texts must remain so that the values start at index 4. An entry with one
  // value that is given three ends with seven properties, and a short entry is padded with empty
  // texts first.
  if (entry->properties.size() > 4) entry->properties.resize(4);
  while (entry->properties.size() < 4) entry->properties.push_back(QTV_FbxProperty::String(""));
  for (double v : values) entry->properties.push_back(QTV_FbxProperty::Double(v));
}

std::string QTV_FbxScene::NameOf(const QTV_FbxNode& object) {
  if (object.properties.size() < 2 || object.properties[1].Type() != 'S') return std::string();
  const std::string& text = object.properties[1].AsText();
  // The length 2 is needed here as well, since the separator begins with a zero byte. A name
  // without the separator is returned whole.
  const size_t split = text.find(std::string_view("\0\1", 2));
  return split == std::string::npos ? text : text.substr(0, split);
}

std::string QTV_FbxScene::SubType(const QTV_FbxNode& object) {
  return object.properties.size() >= 3 && object.properties[2].Type() == 'S' ? object.properties[2].AsText()
                                                                             : std::string();
}

// True means the entry exists, not that it holds numbers: an entry with only text values returns
// true with an empty list.
bool QTV_FbxScene::Property(const QTV_FbxNode& object, const char* name, std::vector<double>& values) {
  values.clear();
  const QTV_FbxNode* table = object.Find("Properties70");
  if (!table) return false;
  for (const QTV_FbxNode& p : table->children)
    if (p.name == "P" && !p.properties.empty() && p.properties[0].AsText() == name) {
      for (size_t i = 4; i < p.properties.size(); ++i)
        if (p.properties[i].IsNumber()) values.push_back(p.properties[i].AsDouble());
      return true;
    }
  return false;
}

// An entry too short to hold a value is passed over and the search goes on. The result does not
// tell a missing entry from an empty text.
std::string QTV_FbxScene::PropertyText(const QTV_FbxNode& object, const char* name) {
  const QTV_FbxNode* table = object.Find("Properties70");
  if (!table) return std::string();
  for (const QTV_FbxNode& p : table->children)
    if (p.name == "P" && p.properties.size() >= 5 && p.properties[0].AsText() == name) return p.properties[4].AsText();
  return std::string();
}

std::string QTV_FbxScene::Text(const QTV_FbxNode& node, const char* child) {
  const QTV_FbxNode* found = node.Find(child);
  return found && !found->properties.empty() ? found->properties[0].AsText() : std::string();
}

bool QTV_FbxScene::Doubles(const QTV_FbxNode& node, const char* child, std::vector<double>& out) {
  // Emptied before the search, so a missing child leaves no values from an earlier call.
  out.clear();
  const QTV_FbxNode* found = node.Find(child);
  return found && !found->properties.empty() && found->properties[0].GetDoubles(out);
}

bool QTV_FbxScene::Ints(const QTV_FbxNode& node, const char* child, std::vector<int64_t>& out) {
  out.clear();
  const QTV_FbxNode* found = node.Find(child);
  return found && !found->properties.empty() && found->properties[0].GetInts(out);
}

// Follows the same rules as the vector form, for callers that hold the values in a QTV_FbxArray.
bool QTV_FbxScene::Doubles(const QTV_FbxNode& node, const char* child, QTV_FbxArray<double>& out) {
  out.clear();
  const QTV_FbxNode* found = node.Find(child);
  return found && !found->properties.empty() && found->properties[0].GetDoubles(out);
}

bool QTV_FbxScene::Ints(const QTV_FbxNode& node, const char* child, QTV_FbxArray<int64_t>& out) {
  out.clear();
  const QTV_FbxNode* found = node.Find(child);
  return found && !found->properties.empty() && found->properties[0].GetInts(out);
}

// The pointers lead into the node's own children and become invalid when that list grows or
// shrinks.
std::vector<const QTV_FbxNode*> QTV_FbxScene::Elements(const QTV_FbxNode& node, const char* name) {
  std::vector<const QTV_FbxNode*> found;
  for (const QTV_FbxNode& child : node.children)
    if (child.name == name) found.push_back(&child);
  return found;
}

QTV_FbxNode& QTV_FbxScene::SetChild(QTV_FbxNode& node, const char* name, const QTV_FbxProperty& value) {
  QTV_FbxNode* child = node.Find(name);
  if (!child) child = &node.Add(name);
  // All former values of the child are replaced, not just the first. If several children share the
  // name, the one Find returns is changed.
  child->properties = {value};
  return *child;
}
