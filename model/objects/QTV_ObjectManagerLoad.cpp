// Reading the objects tree: nested folders, "object" blocks and
// "objectReference" blocks matched to objects already in the scene.
#include <string>

#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_ObjectManagerDetail.h"
#include "object/QTV_TextBlock.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"

namespace {

// Kept out of line: the formatter's argument records stay off the frames
// that remain live for every nested folder being read.
[[gnu::noinline]] QTV_ObjectTreeGroup* NewNamedFolder(const char* name) {
  auto* folder = new QTV_ObjectTreeGroup();
  // The name comes from the file: it is an argument, never a format.
  if (folder) folder->SetName("%s", name);
  return folder;
}

// A new object reads the block; kept when it ends with a mesh.
QTV_Object* ReadNewObject(FILE* file) {
  auto* object = new QTV_Object();
  if (!object) QTV_ThrowError("Not enough memory for an object");
  try {
    object->LoadFromStream_Text(file, false);
  } catch (...) {
    delete object;
    throw;
  }
  if (object->GetMesh()) return object;
  delete object;
  return nullptr;
}

}  // namespace

QTV_ObjectManager* QTV_ObjectTreeGroup::GetManager() {
  QTV_TreeNode* root = this;
  while (root->GetParent()) root = root->GetParent();
  auto* group = dynamic_cast<QTV_TreeGroup*>(root);
  return group ? static_cast<QTV_ObjectManager*>(group->GetOwner()) : nullptr;
}

bool QTV_ObjectTreeGroup::LoadChildGroup(FILE* file, const QTV_String&, const QTV_String& value) {
  QTV_TRACE("QTV_ObjectTreeGroup::LoadChildGroup", 1);
  QTV_ObjectTreeGroup* child = NewNamedFolder(value.c_str());
  if (!child) return false;
  AddChild(child);
  child->LoadFromStream_Text(file, false);
  return true;
}

bool QTV_ObjectTreeGroup::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                              const QTV_String& value) {
  if (QTV_TreeGroup::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (line.IsKey("object")) return LoadObjectBlock(file);
  if (line.IsKey("objectReference")) return LoadObjectReferenceBlock(file);
  return false;
}

bool QTV_ObjectTreeGroup::LoadObjectBlock(FILE* file) {
  if (QTV_Object* object = ReadNewObject(file)) AddMember(object);
  return true;
}

bool QTV_ObjectTreeGroup::LoadObjectReferenceBlock(FILE* file) {
  QTV_TRACE("QTV_ObjectTreeGroup::LoadObjectReferenceBlock", 1);
  // a. The block's properties, read again below by the object itself.
  auto* peek = new QTV_BaseClass();
  if (!peek) QTV_ThrowError("Not enough memory for an object reference");
  struct Discard {
    QTV_BaseClass* item;
    ~Discard() {
      if (item->IsIntact()) delete item;
    }
  } discard{peek};
  peek->LoadFromStream_Text(file, true);
  const int32_t vcount = peek->GetCustomPropertyInt("vcount");
  const int32_t vtcount = peek->GetCustomPropertyInt("vtcount");
  const int32_t pcount = peek->GetCustomPropertyInt("pcount");
  const std::string path = peek->GetCustomPropertyString("fixedAsset/path");

  // b. The first object in tree order from the same file, else the current one.
  QTV_ObjectManager* manager = GetManager();
  QTV_TreeNode* root = this;
  while (root->GetParent()) root = root->GetParent();
  QTV_Object* target = nullptr;
  for (QTV_Object* object : QTV_CollectTreeObjects(root, 0)) {
    if (!object->GetMesh()) continue;
    if (StrCmpNoCase(object->GetCustomPropertyString("fixedAsset/path").c_str(), path.c_str()) == 0) {
      target = object;
      break;
    }
  }
  if (!target && manager) target = manager->GetCurrentObject();
  if (!target) {
    // Nothing to apply it to: it becomes an object of the root folder.
    if (QTV_Object* object = ReadNewObject(file)) static_cast<QTV_TreeGroup*>(root)->AddMember(object);
    return true;
  }

  // c. Data bound to the saved geometry is only read when the counts still match.
  if (QTV_Mesh* mesh = target->GetMesh()) {
    if (vcount != mesh->GetVertexCount() || pcount != mesh->GetPolygonCount())
      mesh->SetCustomPropertyBool("INPUT_DISABLE_IMPORT_GEOMETRY_DATA", true);
    if (vtcount != mesh->GetTextureVertexCount()) mesh->SetCustomPropertyBool("INPUT_MISMATCHING_UVS", true);
  }
  target->LoadFromStream_Text(file, false);
  return true;
}
