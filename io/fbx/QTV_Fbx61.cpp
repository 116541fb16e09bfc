// FBX records of older forms into the form of 7.x.
#include "fbx/QTV_Fbx61.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace qtv_fbx61 {

// The length is given because the first byte is a NUL: without it the constructor would stop there
// and the separator would be empty.
const std::string kSeparator("\0\1", 2);

bool NameIn(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// "Box" of the stored "Box\0\1Model".
std::string ShortName(const std::string& full) {
  const size_t split = full.find(kSeparator);
  // A name without a separator comes back whole.
  return split == std::string::npos ? full : full.substr(0, split);
}

// The reverse of ShortName: "Box" and "Model" give "Box\0\1Model", the form in which the ASCII
// reader also stores "Model::Box". From61 looks objects up by this full form.
std::string FullName(const std::string& name, const char* className) { return name + kSeparator + className; }

QTV_FbxNode Record(const char* name, std::vector<QTV_FbxProperty> properties) {
  QTV_FbxNode node(name);
  node.properties = std::move(properties);
  return node;
}

// Replaces all values of the first child of that name, or adds the child. The reference points
// into `node.children`, so it must not be used after another child is added to `node`.
QTV_FbxNode& SetValue(QTV_FbxNode& node, const char* name, const QTV_FbxProperty& value) {
  QTV_FbxNode* child = node.Find(name);
  if (!child) child = &node.Add(name);
  child->properties = {value};
  return *child;
}

// The records that hold arrays of numbers, by the kind of their numbers.
bool HoldsDoubles(const std::string& name) {
  // No name stands both here and in HoldsInts, so the order in which MakeArrays asks the two does
  // not matter.
  return NameIn(name, {"Vertices", "Normals", "NormalsW", "Binormals", "BinormalsW", "Tangents", "TangentsW", "UV",
                       "Colors", "Weights", "Transform", "TransformLink", "TransformAssociateModel", "Matrix",
                       "FullWeights", "Points", "KnotVector", "KnotVectorU", "KnotVectorV"});
}
bool HoldsInts(const std::string& name) {
  return NameIn(name, {"PolygonVertexIndex", "Edges", "UVIndex", "NormalsIndex", "BinormalsIndex", "TangentsIndex",
                       "ColorIndex", "Materials", "TextureId", "Smoothing", "PolygonGroup", "Indexes", "Visibility",
                       "EdgeCrease", "VertexCrease", "Hole"});
}

// A record's list of numbers (as a 6.1 ASCII file writes them) as one array
// of the kind a 7.x file holds; an array that is there stays as it is.
void MakeArray(QTV_FbxNode& node, bool doubles) {
  // An unread record keeps its values as raw text or bytes and has no properties; an empty array
  // put here would stand in for values that do exist.
  if (node.Unread()) return;
  // The ASCII reader already joins lists of 16 or more numbers into one array, while shorter ones
  // arrive here as separate properties.
  if (node.properties.size() == 1 && node.properties[0].IsArray()) return;
  if (doubles) {
    std::vector<double> values;
    values.reserve(node.properties.size());
    // Values that are not numbers are passed over, so the array can be shorter than the list was.
    for (const QTV_FbxProperty& p : node.properties)
      if (p.IsNumber()) values.push_back(p.AsDouble());
    node.properties = {QTV_FbxProperty::Doubles(values, false)};
  } else {
    std::vector<int32_t> values;
    values.reserve(node.properties.size());
    for (const QTV_FbxProperty& p : node.properties)
      if (p.IsNumber()) values.push_back(static_cast<int32_t>(p.AsInt()));
    node.properties = {QTV_FbxProperty::Int32s(values, false)};
  }
}

// Every array record below `node` (geometry, layer elements, shapes, deformers, pose nodes).
void MakeArrays(QTV_FbxNode& node, int depth) {
  if (depth > QTV_FbxDocument::kMaxDepth) return;
  for (QTV_FbxNode& child : node.children) {
    // A record of a listed name that has nested records is searched like any other container, not
    // flattened.
    if (HoldsDoubles(child.name) && child.children.empty()) MakeArray(child, true);
    else if (HoldsInts(child.name) && child.children.empty()) MakeArray(child, false);
    else MakeArrays(child, depth + 1);
  }
}

// A property value as a 7.x file types it by its type name.
void SettleValue(QTV_FbxProperty& p, const std::string& type) {
  if (!p.IsNumber()) return;
  // Type names not listed in this chain end as doubles, so a colour written as 0, 1, 0 becomes
  // 0.0, 1.0, 0.0, while an "enum" written as 1 stays the integer 1. Numbers under a text type are
  // left as they came.
  if (NameIn(type, {"KTime", "ULongLong"})) p = QTV_FbxProperty::Int64(p.AsInt());
  else if (NameIn(type, {"int", "Integer", "enum", "bool", "Bool"})) p = QTV_FbxProperty::Int32(static_cast<int32_t>(p.AsInt()));
  else if (NameIn(type, {"KString", "charptr", "object", "Compound"})) return;
  else p = QTV_FbxProperty::Double(p.AsDouble());
}

// "Properties60" with "Property: name, type, flags, values…" becomes
// "Properties70" with "P: name, type, label, flags, values…".
void ConvertProperties(QTV_FbxNode& object) {
  for (QTV_FbxNode& table : object.children) {
    if (table.name != "Properties60") continue;
    table.name = "Properties70";
    // Makes the binary writer close the table with a null record even when no entry is left in it.
    table.nullRecord = true;
    std::vector<QTV_FbxNode> entries;
    for (QTV_FbxNode& entry : table.children) {
      // Entries under another name, without a type, or unread are dropped from the table.
      if (entry.name != "Property" || entry.properties.size() < 2 || entry.Unread()) continue;
      QTV_FbxNode p("P");
      const std::string type = entry.properties[1].AsText();
      p.properties.push_back(entry.properties[0]);
      p.properties.push_back(entry.properties[1]);
      // The empty label is what moves the values: the first one goes from index 3 to index 4,
      // where ModelPercent looks for it.
      p.properties.push_back(QTV_FbxProperty::String(""));
      p.properties.push_back(entry.properties.size() > 2 ? entry.properties[2] : QTV_FbxProperty::String(""));
      // The flags place has to hold text; anything else there gives way to an empty text.
      if (p.properties.back().Type() != 'S') p.properties.back() = QTV_FbxProperty::String("");
      for (size_t i = 3; i < entry.properties.size(); ++i) {
        QTV_FbxProperty value = entry.properties[i];
        SettleValue(value, type);
        p.properties.push_back(std::move(value));
      }
      entries.push_back(std::move(p));
    }
    // Replaced only after the loop, since `entry` refers into the old list.
    table.children = std::move(entries);
  }
}

// One counter serves a whole conversion: From61 takes ids from it and InlineShapes goes on with
// the same one, so their objects cannot share an id. For a 7.x document IdsInUse first lifts
// `next` above the ids already there.
struct Ids {
  int64_t next = 1000000;
  int64_t Take() { return next++; }
};

// ---- 6.1 ----

// The records of a 6.1 mesh model that belong to its geometry.
bool IsGeometryRecord(const std::string& name) {
  // The rfind from position 0 is a test for the prefix, so "LayerElementNormal" and
  // "LayerElementUV" both match. "Shape" has to be in the list: InlineShapes looks for the shapes
  // inside the geometry.
  return name.rfind("LayerElement", 0) == 0 ||
         NameIn(name, {"Vertices", "PolygonVertexIndex", "Edges", "GeometryVersion", "Layer", "Shape",
                       "GeometryUVInfo"});
}

// The per-polygon numbers of a layer element ("Materials", "TextureId"):
// one for every polygon, or the first for all ("AllSame").
std::vector<int64_t> PolygonNumbers(const QTV_FbxNode& geometry, const char* element, const char* child,
                                    size_t polygons) {
  std::vector<int64_t> out;
  const QTV_FbxNode* found = geometry.Find(element);
  if (!found) return out;
  const QTV_FbxNode* numbers = found->Find(child);
  std::vector<int64_t> values;
  // Whatever is missing or holds no numbers gives an empty list, and From61 then pairs textures
  // with materials by their order.
  if (!numbers || numbers->properties.empty() || !numbers->properties[0].GetInts(values) || values.empty()) return out;
  const QTV_FbxNode* mapping = found->Find("MappingInformationType");
  const bool allSame = !mapping || mapping->properties.empty() || mapping->properties[0].AsText() == "AllSame";
  // At least one entry even for a mesh without polygons, so its one material and texture pair is
  // still seen.
  if (allSame) return std::vector<int64_t>(std::max<size_t>(polygons, 1), values[0]);
  // A list too short is filled up with its last number and one too long is cut: {0, 1} for four
  // polygons becomes {0, 1, 1, 1}.
  values.resize(polygons, values.back());
  return values;
}

// The last corner of each polygon is stored as a negative number, so the negatives are counted:
// {0, 1, 2, -4} is one polygon of four corners.
size_t PolygonCount(const QTV_FbxNode& geometry) {
  const QTV_FbxNode* corners = geometry.Find("PolygonVertexIndex");
  std::vector<int64_t> values;
  if (!corners || corners->properties.empty() || !corners->properties[0].GetInts(values)) return 0;
  size_t polygons = 0;
  for (int64_t v : values) polygons += v < 0 ? 1 : 0;
  // Corners after the last negative number count as one more polygon: {0, 1, -3, 3, 4} gives 2.
  if (!values.empty() && values.back() >= 0) ++polygons;
  return polygons;
}

// What From61 learns while it goes through the objects and needs afterwards to turn names into ids
// in the poses and connections.
struct Converted61 {
  std::map<std::string, int64_t> ids;       // full name -> id
  std::map<int64_t, int64_t> geometryOf;    // model id -> its geometry's id
  // The pointers lead into the vector of new objects, so they hold only while it neither grows nor
  // is handed on.
  std::map<int64_t, const QTV_FbxNode*> geometries;  // geometry id -> its record (in `objects`)
};

// Moves the old records out of `root` and builds its children anew: objects get ids first, because
// the poses and connections after them are resolved by name through `seen`; the definitions come
// last, as they count the finished objects. When it returns false, `root` has already lost its
// children.
bool From61(QTV_FbxNode& root, Ids& ids, std::string& why) {
  std::vector<QTV_FbxNode> old = std::move(root.children);
  root.children.clear();
  QTV_FbxNode* oldObjects = nullptr;
  QTV_FbxNode* oldConnections = nullptr;
  QTV_FbxNode* oldTakes = nullptr;
  // The pointers lead into `old`, which must not change its size from here on; they also tell
  // further down which records have been used up.
  for (QTV_FbxNode& top : old) {
    if (top.name == "Objects" && !oldObjects) oldObjects = &top;
    else if (top.name == "Connections" && !oldConnections) oldConnections = &top;
    else if (top.name == "Takes" && !oldTakes) oldTakes = &top;
  }
  if (!oldObjects) {
    why = "it holds no objects";
    return false;
  }

  Converted61 seen;
  // The scene itself has no object record. Its name is entered with id 0, the root node's id, so
  // that connections to it resolve like any others.
  seen.ids[FullName("Scene", "Model")] = 0;
  QTV_FbxNode objects("Objects");
  objects.nullRecord = true;
  QTV_FbxNode globals("GlobalSettings");
  bool haveGlobals = false;
  // Objects first, each with an id; a mesh model's geometry split out.
  for (QTV_FbxNode& object : oldObjects->children) {
    if (object.Unread()) continue;
    // In 6.1 the settings lie among the objects; they are set aside here to be placed at the top
    // level and get no id.
    if (object.name == "GlobalSettings") {
      globals = std::move(object);
      ConvertProperties(globals);
      haveGlobals = true;
      continue;
    }
    if (object.properties.empty() || object.properties[0].Type() != 'S') continue;
    const std::string full = object.properties[0].AsText();
    if (seen.ids.count(full)) continue;  // a name given twice: the first object is the one connected
    const int64_t id = ids.Take();
    seen.ids[full] = id;
    std::string subType = object.properties.size() > 1 ? object.properties[1].AsText() : std::string();
    const std::string name = ShortName(full);
    QTV_FbxNode converted(object.name);
    converted.nullRecord = true;
    // The first three values of a 7.x object are its id, full name and subtype, where 6.1 has only
    // the last two.
    converted.properties = {QTV_FbxProperty::Int64(id), QTV_FbxProperty::String(full), QTV_FbxProperty::String(subType)};
    // A model holding control points holds a mesh.
    const bool mesh = object.name == "Model" && object.Find("Vertices");
    QTV_FbxNode geometry("Geometry");
    geometry.nullRecord = true;
    for (QTV_FbxNode& child : object.children) {
      // Each child is moved to exactly one side. Only a mesh gives records to `geometry`; in other
      // objects even records of these names stay where they are.
      if (mesh && IsGeometryRecord(child.name)) geometry.children.push_back(std::move(child));
      else if (object.name == "Model" && child.name == "NodeAttributeName") continue;
      else converted.children.push_back(std::move(child));
    }
    ConvertProperties(converted);
    // Deformers and poses carry lists such as "Indexes", "Weights" and "Matrix"; the geometry's
    // own lists are turned below.
    if (object.name == "Deformer" || object.name == "Pose") MakeArrays(converted, 0);
    objects.children.push_back(std::move(converted));
    if (mesh) {
      const int64_t geometryId = ids.Take();
      // Runs before MakeArrays and only where the record is missing, so a version the file states
      // is kept.
      if (!geometry.Find("GeometryVersion")) geometry.children.push_back(Record("GeometryVersion", {QTV_FbxProperty::Int32(124)}));
      if (!geometry.Find("PolygonVertexIndex") && geometry.Find("Vertices"))
        geometry.children.push_back(Record("PolygonVertexIndex", {QTV_FbxProperty::Int32s({}, false)}));
      MakeArrays(geometry, 0);
      geometry.properties = {QTV_FbxProperty::Int64(geometryId), QTV_FbxProperty::String(FullName(name, "Geometry")),
                             QTV_FbxProperty::String("Mesh")};
      objects.children.push_back(std::move(geometry));
      seen.geometryOf[id] = geometryId;
    }
  }
  // A pass of its own, because each push_back above may move the records and leave earlier
  // pointers dangling. Nothing is added to `objects` after this.
  for (QTV_FbxNode& object : objects.children)
    if (object.name == "Geometry") seen.geometries[object.properties[0].AsInt()] = &object;

  // Pose nodes name their model: by id in 7.x.
  for (QTV_FbxNode& object : objects.children) {
    if (object.name != "Pose") continue;
    std::vector<QTV_FbxNode> kept;
    for (QTV_FbxNode& child : object.children) {
      if (child.name == "PoseNode") {
        QTV_FbxNode* node = child.Find("Node");
        // A pose node that names no known model is dropped; the other records of the pose are
        // kept.
        if (!node || node->properties.empty()) continue;
        // The text still has its separator and class, which is the form of the keys in `seen.ids`.
        const auto found = seen.ids.find(node->properties[0].AsText());
        if (found == seen.ids.end()) continue;
        node->properties = {QTV_FbxProperty::Int64(found->second)};
      }
      kept.push_back(std::move(child));
    }
    object.children = std::move(kept);
  }

  // Connections by id. A deformer connected to a mesh model goes to its
  // geometry; textures connected to a model go to the material their
  // polygons use, each once.
  QTV_FbxNode connections("Connections");
  connections.nullRecord = true;
  // Writes one "C" record with the child before the parent; `property` is given for "OP"
  // connections only and names the parent's property.
  auto connect = [&](const char* kind, int64_t child, int64_t parent, const std::string* property) {
    QTV_FbxNode& c = connections.Add("C");
    c.properties = {QTV_FbxProperty::String(kind), QTV_FbxProperty::Int64(child), QTV_FbxProperty::Int64(parent)};
    if (property) c.properties.push_back(QTV_FbxProperty::String(*property));
  };
  auto classOf = [](const std::string& full) {
    const size_t split = full.find(kSeparator);
    // The 2 skips both bytes of the separator: "Wood\0\1Texture" gives "Texture".
    return split == std::string::npos ? std::string() : full.substr(split + 2);
  };
  const std::string kDiffuse = "DiffuseColor";
  // The order matters: the material and texture numbers of the polygons are used below as indexes
  // into these lists.
  std::map<int64_t, std::vector<int64_t>> materialsOf, texturesOf;  // by model, in connection order
  std::set<int64_t> linkedTextures;                                  // textures already on a material's property
  // A mesh's geometry was part of its model in 6.1, so no old connection speaks of it and each
  // link is made here.
  for (const auto& [model, geometry] : seen.geometryOf) connect("OO", geometry, model, nullptr);
  if (oldConnections)
    for (const QTV_FbxNode& c : oldConnections->children) {
      if (c.name != "Connect" || c.properties.size() < 3 || c.Unread()) continue;
      const std::string kind = c.properties[0].AsText();
      const std::string childName = c.properties[1].AsText(), parentName = c.properties[2].AsText();
      const auto child = seen.ids.find(childName), parent = seen.ids.find(parentName);
      // Connections with an end that got no id are left out, and so are those that would make the
      // scene a child.
      if (child == seen.ids.end() || parent == seen.ids.end() || child->second == 0) continue;
      const std::string childClass = classOf(childName), parentClass = classOf(parentName);
      if (kind == "OP" && c.properties.size() >= 4) {
        const std::string property = c.properties[3].AsText();
        connect("OP", child->second, parent->second, &property);
        // A texture placed by the file itself is noted, so the distribution by polygons below does
        // not place it again.
        if (childClass == "Texture") linkedTextures.insert(child->second);
        continue;
      }
      if (kind != "OO") continue;
      // Held back until all connections are read: a material of the same model may be connected
      // only further down the list.
      if (childClass == "Texture" && parentClass == "Model") {
        texturesOf[parent->second].push_back(child->second);
        continue;
      }
      if (childClass == "Texture" && parentClass == "Material") {
        connect("OP", child->second, parent->second, &kDiffuse);
        linkedTextures.insert(child->second);
        continue;
      }
      // No `continue` here: the material is noted for the textures and still gets its own
      // connection to the model below.
      if (childClass == "Material" && parentClass == "Model") materialsOf[parent->second].push_back(child->second);
      int64_t to = parent->second;
      // Only a deformer whose model has a mesh is redirected; otherwise the connection stays with
      // the model.
      if (childClass == "Deformer" && parentClass == "Model")
        if (const auto geometry = seen.geometryOf.find(to); geometry != seen.geometryOf.end()) to = geometry->second;
      connect("OO", child->second, to, nullptr);
    }
  for (const auto& [model, textures] : texturesOf) {
    // A model without materials gets an empty list here, and its textures are then left
    // unconnected.
    const std::vector<int64_t>& materials = materialsOf[model];
    if (materials.empty()) continue;
    // Which texture each material's polygons show.
    std::map<size_t, size_t> textureOfMaterial;
    const auto geometry = seen.geometryOf.find(model);
    if (geometry != seen.geometryOf.end()) {
      const QTV_FbxNode& record = *seen.geometries[geometry->second];
      const size_t polygons = PolygonCount(record);
      const auto materialNumbers = PolygonNumbers(record, "LayerElementMaterial", "Materials", polygons);
      const auto textureNumbers = PolygonNumbers(record, "LayerElementTexture", "TextureId", polygons);
      // emplace keeps the first pair for each material: material numbers {0, 0, 1} with texture
      // numbers {1, 0, 0} give 0 -> 1 and 1 -> 0. Polygons with a negative number on either side
      // are passed over.
      for (size_t j = 0; j < std::min(materialNumbers.size(), textureNumbers.size()); ++j)
        if (materialNumbers[j] >= 0 && textureNumbers[j] >= 0)
          textureOfMaterial.emplace(static_cast<size_t>(materialNumbers[j]), static_cast<size_t>(textureNumbers[j]));
    }
    // Without usable polygon numbers the first texture goes to the first material, the second to
    // the second, until either list ends.
    if (textureOfMaterial.empty())
      for (size_t k = 0; k < textures.size() && k < materials.size(); ++k) textureOfMaterial[k] = k;
    std::set<std::pair<int64_t, int64_t>> done;
    for (const auto& [material, texture] : textureOfMaterial) {
      // The numbers come from the file and can point past the objects that are really connected.
      if (material >= materials.size() || texture >= textures.size()) continue;
      if (linkedTextures.count(textures[texture])) continue;
      // The same material or texture can stand several times in the lists, so different indexes
      // may mean the same pair of ids.
      if (!done.insert({textures[texture], materials[material]}).second) continue;
      connect("OP", textures[texture], materials[material], &kDiffuse);
    }
  }

  // The header says 7400; the settings at the top.
  for (QTV_FbxNode& top : old) {
    // Compared by address, so only the very records taken apart above are skipped here.
    if (&top == oldObjects || &top == oldConnections || &top == oldTakes) continue;
    // "References" and "Definitions" are made anew below; the others have no counterpart in the
    // new records.
    if (NameIn(top.name, {"Relations", "Version5", "Document", "References", "Definitions"})) continue;
    if (top.name == "FBXHeaderExtension") SetValue(top, "FBXVersion", QTV_FbxProperty::Int32(7400));
    root.children.push_back(std::move(top));
  }
  if (!root.Find("FBXHeaderExtension")) {
    QTV_FbxNode header("FBXHeaderExtension");
    SetValue(header, "FBXHeaderVersion", QTV_FbxProperty::Int32(1003));
    SetValue(header, "FBXVersion", QTV_FbxProperty::Int32(7400));
    // Goes to the front, since the records carried over are already in `root`.
    root.children.insert(root.children.begin(), std::move(header));
  }
  // Without settings in the file a minimal record is made, with a version and an empty property
  // table.
  if (!haveGlobals) {
    SetValue(globals, "Version", QTV_FbxProperty::Int32(1000));
    globals.Add("Properties70").nullRecord = true;
  }
  globals.nullRecord = true;
  root.children.push_back(std::move(globals));
  {
    QTV_FbxNode documents("Documents");
    SetValue(documents, "Count", QTV_FbxProperty::Int32(1));
    QTV_FbxNode& document = documents.Add("Document");
    document.properties = {QTV_FbxProperty::Int64(ids.Take()), QTV_FbxProperty::String(""),
                           QTV_FbxProperty::String("Scene")};
    // The same 0 that the scene's name has in `seen.ids`, which ties the connected top objects to
    // this document.
    SetValue(document, "RootNode", QTV_FbxProperty::Int64(0));
    root.children.push_back(std::move(documents));
    root.Add("References").nullRecord = true;
  }
  {
    // The definitions: how many objects of each record name.
    QTV_FbxNode definitions("Definitions");
    SetValue(definitions, "Version", QTV_FbxProperty::Int32(100));
    // A list rather than a map, so the types stand in the order in which they first appear. Two
    // models, one with a mesh, give "Model" 2 and "Geometry" 1, with a total of 3.
    std::vector<std::pair<std::string, int32_t>> counts;
    for (const QTV_FbxNode& object : objects.children) {
      auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == object.name; });
      if (found == counts.end()) counts.emplace_back(object.name, 1);
      else ++found->second;
    }
    int32_t total = 0;
    for (const auto& c : counts) total += c.second;
    SetValue(definitions, "Count", QTV_FbxProperty::Int32(total));
    for (const auto& [name, count] : counts) {
      QTV_FbxNode& type = definitions.Add("ObjectType");
      type.properties = {QTV_FbxProperty::String(name)};
      SetValue(type, "Count", QTV_FbxProperty::Int32(count));
    }
    root.children.push_back(std::move(definitions));
  }
  // Handed over only now: the texture step reads geometry through pointers into `objects`, and the
  // definitions count it.
  root.children.push_back(std::move(objects));
  root.children.push_back(std::move(connections));
  return true;
}

// ---- Inline shapes ----

// The first value of a model's "Properties70" entry of that name.
bool ModelPercent(const QTV_FbxNode* model, const std::string& name, double& percent) {
  if (!model) return false;
  const QTV_FbxNode* table = model->Find("Properties70");
  if (!table) return false;
  // Index 4 is the first value after name, type, label and flags. When no entry fits, `percent`
  // keeps what the caller put in it.
  for (const QTV_FbxNode& p : table->children)
    if (p.name == "P" && p.properties.size() > 4 && p.properties[0].AsText() == name && p.properties[4].IsNumber()) {
      percent = p.properties[4].AsDouble();
      return true;
    }
  return false;
}

// Each geometry with "Shape" records gets one "BlendShape" deformer, and each shape a channel and
// a geometry of its own, linked shape to channel to deformer to geometry. It works on
// "Properties70" and on ids, so 6.1 records must have gone through From61 first.
void InlineShapes(QTV_FbxNode& root, Ids& ids) {
  if (!root.Find("Objects")) return;
  // Has to come before the two Find calls below, as adding to `root` may move its children.
  if (!root.Find("Connections")) root.Add("Connections").nullRecord = true;
  // Found once the top-level list no longer grows.
  QTV_FbxNode* objects = root.Find("Objects");
  QTV_FbxNode* connections = root.Find("Connections");
  // Each geometry's first model, for the shapes' percentages.
  std::map<int64_t, int64_t> modelOf;
  std::map<int64_t, const QTV_FbxNode*> models;
  // These pointers, like the loop over the geometries, need `objects->children` to keep its size.
  for (const QTV_FbxNode& object : objects->children)
    if (object.name == "Model" && !object.properties.empty() && object.properties[0].IsInteger())
      models[object.properties[0].AsInt()] = &object;
  for (const QTV_FbxNode& c : connections->children)
    if (c.name == "C" && c.properties.size() >= 3 && c.properties[0].AsText() == "OO" &&
        models.count(c.properties[2].AsInt()))
      modelOf.emplace(c.properties[1].AsInt(), c.properties[2].AsInt());
  // New objects and connections are collected here and appended at the end; appending inside the
  // loop would invalidate its iterators and `models`.
  std::vector<QTV_FbxNode> added;
  std::vector<QTV_FbxNode> links;
  auto link = [&](int64_t child, int64_t parent) {
    QTV_FbxNode c("C");
    c.properties = {QTV_FbxProperty::String("OO"), QTV_FbxProperty::Int64(child), QTV_FbxProperty::Int64(parent)};
    links.push_back(std::move(c));
  };
  for (QTV_FbxNode& geometry : objects->children) {
    if (geometry.name != "Geometry" || geometry.properties.empty() || !geometry.properties[0].IsInteger()) continue;
    // Geometry without shapes is left as it is and gets no empty deformer.
    if (!geometry.Find("Shape")) continue;
    const int64_t geometryId = geometry.properties[0].AsInt();
    const auto model = modelOf.find(geometryId);
    // The lookup finds its entry, since `modelOf` takes in only models that are in `models`.
    const QTV_FbxNode* modelRecord = model == modelOf.end() ? nullptr : models[model->second];
    const std::string owner = modelRecord ? ShortName(modelRecord->properties.size() > 1 ? modelRecord->properties[1].AsText() : "")
                                          : ShortName(geometry.properties.size() > 1 ? geometry.properties[1].AsText() : "");
    const int64_t blendId = ids.Take();
    QTV_FbxNode blend("Deformer");
    blend.nullRecord = true;
    blend.properties = {QTV_FbxProperty::Int64(blendId), QTV_FbxProperty::String(FullName(owner, "Deformer")),
                        QTV_FbxProperty::String("BlendShape")};
    SetValue(blend, "Version", QTV_FbxProperty::Int32(100));
    added.push_back(std::move(blend));
    link(blendId, geometryId);
    std::vector<QTV_FbxNode> kept;
    for (QTV_FbxNode& child : geometry.children) {
      if (child.name != "Shape") {
        kept.push_back(std::move(child));
        continue;
      }
      const std::string name = child.properties.empty() ? std::string() : ShortName(child.properties[0].AsText());
      const int64_t channelId = ids.Take(), shapeId = ids.Take();
      double percent = 0.0;
      // Without a model, or a property of the shape's name on it, the channel stays at 0 percent.
      ModelPercent(modelRecord, name, percent);
      QTV_FbxNode channel("Deformer");
      channel.nullRecord = true;
      channel.properties = {QTV_FbxProperty::Int64(channelId), QTV_FbxProperty::String(FullName(name, "SubDeformer")),
                            QTV_FbxProperty::String("BlendShapeChannel")};
      SetValue(channel, "Version", QTV_FbxProperty::Int32(100));
      SetValue(channel, "DeformPercent", QTV_FbxProperty::Double(percent));
      // A single full weight of 100 means that the shape is fully applied at 100 percent.
      SetValue(channel, "FullWeights", QTV_FbxProperty::Doubles({100.0}, false));
      QTV_FbxNode shape("Geometry");
      shape.nullRecord = true;
      shape.properties = {QTV_FbxProperty::Int64(shapeId), QTV_FbxProperty::String(FullName(name, "Geometry")),
                          QTV_FbxProperty::String("Shape")};
      SetValue(shape, "Version", QTV_FbxProperty::Int32(100));
      // Only these three lists move to the new geometry; anything else in the old shape record is
      // dropped.
      for (QTV_FbxNode& array : child.children)
        if (NameIn(array.name, {"Indexes", "Vertices", "Normals"})) {
          MakeArray(array, array.name != "Indexes");
          shape.children.push_back(std::move(array));
        }
      // A missing list becomes an empty array, so each shape geometry has both "Indexes" and
      // "Vertices".
      if (!shape.Find("Indexes")) shape.children.push_back(Record("Indexes", {QTV_FbxProperty::Int32s({}, false)}));
      if (!shape.Find("Vertices")) shape.children.push_back(Record("Vertices", {QTV_FbxProperty::Doubles({}, false)}));
      added.push_back(std::move(channel));
      added.push_back(std::move(shape));
      link(shapeId, channelId);
      link(channelId, blendId);
    }
    // The geometry keeps everything but its shapes, so HasInlineShapes no longer finds any in it.
    geometry.children = std::move(kept);
  }
  for (QTV_FbxNode& object : added) objects->children.push_back(std::move(object));
  for (QTV_FbxNode& c : links) connections->children.push_back(std::move(c));
}

bool HasInlineShapes(const QTV_FbxNode& root) {
  const QTV_FbxNode* objects = root.Find("Objects");
  if (!objects) return false;
  for (const QTV_FbxNode& object : objects->children)
    if (object.name == "Geometry" && object.Find("Shape")) return true;
  return false;
}

// The ids in use below `node`: new ones are taken above them.
void IdsInUse(const QTV_FbxNode& root, Ids& ids) {
  auto see = [&](const QTV_FbxProperty& p) {
    // An id of 2500000 makes the next one 2500001, while ids below `next` change nothing. Ids in
    // the upper half of the 64-bit range are passed over: counting on from them could overflow,
    // and ids taken from below do not meet them.
    if (p.IsInteger() && p.AsInt() >= ids.next && p.AsInt() < INT64_MAX / 2) ids.next = p.AsInt() + 1;
  };
  if (const QTV_FbxNode* objects = root.Find("Objects"))
    for (const QTV_FbxNode& object : objects->children)
      if (!object.properties.empty()) see(object.properties[0]);
  // Connections may name an id that no object record has; a new object given that id would be
  // drawn into them.
  if (const QTV_FbxNode* connections = root.Find("Connections"))
    for (const QTV_FbxNode& c : connections->children)
      for (size_t i = 1; i < c.properties.size() && i < 3; ++i) see(c.properties[i]);
}

}  // namespace qtv_fbx61

bool QTV_FbxNeedsConversion(uint32_t version, const QTV_FbxNode& root) {
  return version < 7000 || qtv_fbx61::HasInlineShapes(root);
}

// The 6.1 step comes first because it leaves the shapes inside the geometry it splits out, where
// InlineShapes then finds them. Only a failure of that step returns false, and `root` is then no
// longer usable.
bool QTV_FbxConvert(uint32_t version, QTV_FbxNode& root, std::string& why) {
  qtv_fbx61::Ids ids;
  if (version < 7000) {
    if (!qtv_fbx61::From61(root, ids, why)) return false;
  } else {
    qtv_fbx61::IdsInUse(root, ids);
  }
  qtv_fbx61::InlineShapes(root, ids);
  return true;
}
