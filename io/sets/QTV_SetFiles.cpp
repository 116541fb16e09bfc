// Set files: the display groups, morphs or selections of the current object
// in a small text file that starts with the vertex and polygon counts of the
// mesh it was taken from, read onto an object of the same counts. And the
// template import, which merges a project file into the open project.
#include <cstring>
#include <exception>
#include <string>

#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_SafeFileWriter.h"
#include "manager/QTV_IOManager.h"
#include "layers/QTV_DisplayGroup.h"
#include "layers/QTV_LayerManager.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int32_t kCannotCreateText = 1020;
constexpr int32_t kCannotOpenText = 1021;
constexpr int32_t kDisplayGroupPolygonsText = 1035;
constexpr int32_t kSelectionVerticesText = 1036;
constexpr int32_t kSelectionPolygonsText = 1037;
constexpr int32_t kMorphVerticesText = 1038;
constexpr int32_t kMorphPolygonsText = 1039;
constexpr int32_t kImportingSelectionSetText = 1094;
constexpr int32_t kImportingDisplayGroupSetText = 1095;
constexpr int32_t kImportingMorphSetText = 1096;
constexpr const char* kDisplayGroupVerticesText =
    "The vertex count used in this layer set does not match the current object. This may or may not cause issues "
    "with the layer set.";

const char* Text(int32_t number) { return QTV_UITextTable::GetText(number); }

struct FileCloser {
  FILE* file;
  ~FileCloser() {
    if (file) QTV_fclose(file);
  }
};

class WaitCursorScope {
 public:
  WaitCursorScope() { QTV_OS::ShowWaitCursor(); }
  ~WaitCursorScope() { QTV_OS::RestoreCursor(); }
};

// The text-block depth is shared by every writer and reader of text blocks;
// a set file is written and read from depth 0 and the depth put back after.
class TextBlockDepthScope {
 public:
  TextBlockDepthScope() : saved_(QTV_TextBlockDepth) { QTV_TextBlockDepth = 0; }
  ~TextBlockDepthScope() { QTV_TextBlockDepth = saved_; }

 private:
  int32_t saved_;
};

QTV_Mesh* CurrentMeshOrAsk() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_Mesh* mesh = objects ? objects->GetCurrentMesh() : nullptr;
  if (!mesh)
    if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->AskForObject(true);
  return mesh;
}

// What a set's count lines say: each count as read (a text that is not a
// number reads as 0), or absent.
struct SetCounts {
  bool hasVertices = false, hasPolygons = false;
  int32_t vertices = 0, polygons = 0;
};

// The count lines of the file's top level, before any block is read: a
// mismatch is known before anything of the scene changes, wherever in the
// file the lines stand. The file is left at its start.
SetCounts ReadSetCounts(FILE* file) {
  SetCounts counts;
  char line[QTV_String::kCapacity];
  char key[QTV_String::kCapacity];
  char value[QTV_String::kCapacity];
  while (QTV_ReadTextBlockLine(file, line)) {
    if (std::strcmp(line, "{") == 0) {
      QTV_SkipTextBlock(file);
      continue;
    }
    QTV_SplitTextBlockLine(line, key, value);
    if (StrCmpNoCase(key, "verify_vcount") == 0 && !counts.hasVertices) {
      counts.hasVertices = true;
      counts.vertices = QTV_TextToInt(value);
    } else if (StrCmpNoCase(key, "verify_pcount") == 0 && !counts.hasPolygons) {
      counts.hasPolygons = true;
      counts.polygons = QTV_TextToInt(value);
    }
  }
  std::rewind(file);
  return counts;
}

// The block that follows a key line nobody read: skipped whole when the next
// line opens one.
void SkipUnreadBlock(FILE* file) {
  const int64_t at = static_cast<int64_t>(ftello(file));
  char line[QTV_String::kCapacity];
  if (!QTV_ReadTextBlockLine(file, line)) return;
  if (std::strcmp(line, "{") == 0) {
    QTV_SkipTextBlock(file);
    return;
  }
  fseeko(file, static_cast<off_t>(at), SEEK_SET);
}

// Every morph and selection of the mesh at the mesh's counts, as the mesh's
// own reader leaves them: also after a block that broke off.
void FitItemsToMesh(QTV_Mesh* mesh) {
  const int32_t vertices = mesh->GetVertexCount();
  for (QTV_RootClassQueue<QTV_Morph*> morphs = mesh->GetMorphContainer().GetMorphQueue(); !morphs.empty();
       morphs.pop_front()) {
    QTV_Morph* morph = morphs;
    if (morph->GetVertexCount() != vertices) morph->SetVertexCount(vertices);
  }
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  for (QTV_RootClassQueue<QTV_StoredSelection*> queue = hot.GetSelectionQueue(); !queue.empty(); queue.pop_front()) {
    QTV_StoredSelection* selection = queue;
    const int32_t type = selection->GetSelectionType();
    const int32_t wanted = type == 0 ? vertices : type == 1 ? mesh->GetPolygonCount() : 0;
    if (selection->GetVCount() != wanted) selection->SetVCount(wanted);
  }
}

enum class SetKind { kMorphs, kSelections };

// The morph and selection sets: the counts checked first (a vertex mismatch
// warns and reads nothing), then each block read into the mesh's tree, the
// first one preceded, without merge, by deleting the tree's items.
void ImportItemSet(const char* path, bool merge, SetKind kind) {
  const bool morphs = kind == SetKind::kMorphs;
  QTV_OS::PrintMessage(Text(morphs ? kImportingMorphSetText : kImportingSelectionSetText), path ? path : "");
  QTV_Mesh* mesh = CurrentMeshOrAsk();
  if (!mesh) return;
  FILE* file = path ? QTV_fopen(path, "rb") : nullptr;
  if (!file) {
    QTV_OS::PrintWarning(Text(kCannotOpenText), path ? path : "");
    return;
  }
  FileCloser closer{file};
  WaitCursorScope cursor;
  TextBlockDepthScope depth;

  bool read = true;
  try {
    const SetCounts counts = ReadSetCounts(file);
    if (counts.hasVertices && counts.vertices != mesh->GetVertexCount()) {
      QTV_OS::PrintWarning("%s", Text(morphs ? kMorphVerticesText : kSelectionVerticesText));
      read = false;
    } else if (counts.hasPolygons && counts.polygons != mesh->GetPolygonCount()) {
      QTV_OS::PrintWarning("%s", Text(morphs ? kMorphPolygonsText : kSelectionPolygonsText));
    }

    const char* blockKey = morphs ? "morphs" : "selections";
    bool cleared = merge;
    char line[QTV_String::kCapacity];
    char key[QTV_String::kCapacity];
    char value[QTV_String::kCapacity];
    while (read && QTV_ReadTextBlockLine(file, line)) {
      if (std::strcmp(line, "{") == 0) {
        QTV_SkipTextBlock(file);  // a block no key line of ours opened
        continue;
      }
      QTV_SplitTextBlockLine(line, key, value);
      if (StrCmpNoCase(key, blockKey) != 0) continue;
      if (!cleared) {
        cleared = true;
        if (morphs) {
          if (QTV_MorphTreeGroup* group = mesh->GetMorphContainer().GetMorphGroup()) group->DeleteChildren();
          mesh->GetMorphContainer().SetCurrentMorph(nullptr);
          QTV_PostEvent(eEventUpdateInterfaceNow);
        } else if (QTV_TreeGroup* group = mesh->GetHotSelectionContainer().GetSelectionGroup()) {
          group->DeleteChildren();
        }
      }
      if (!mesh->LoadFromStream_Text_ConsiderCommand(file, QTV_String(blockKey), QTV_String(value)))
        SkipUnreadBlock(file);
      if (morphs) mesh->GetMorphContainer().InvalidateResolvedMorphs();
    }
  } catch (const std::exception& error) {
    // Damaged data: what was read stays, made consistent below.
    QTV_OS::PrintWarning("The set file %s could not be read to its end: %s", path, error.what());
    FitItemsToMesh(mesh);
    if (morphs) mesh->GetMorphContainer().InvalidateResolvedMorphs();
  }

  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (objects) objects->UpdateOwnerIDs();
  if (morphs && objects) objects->OnShapeChanged(true, true, true);
  QTV_PostEvent(eEventUpdateInterface);
}

// Writes a set through a temporary file that replaces the target only once
// complete. False, with warning 1020 naming the file and the previous file
// as it was, when anything failed.
template <class Blocks>
bool WriteSetFile(const char* path, Blocks&& writeBlocks) {
  WaitCursorScope cursor;
  QTV_Mesh* mesh = CurrentMeshOrAsk();
  if (!mesh) return false;
  QTV_SafeFileWriter writer(path ? path : "");
  FILE* file = writer.File();
  bool written = file != nullptr;
  if (written) {
    TextBlockDepthScope depth;
    std::fprintf(file, "verify_vcount %d\n", mesh->GetVertexCount());
    std::fprintf(file, "verify_pcount %d\n", mesh->GetPolygonCount());
    try {
      writeBlocks(file, mesh);
    } catch (const std::exception& error) {
      QTV_OS::PrintWarning("%s", error.what());
      written = false;
    }
    written = written && writer.Commit();
  }
  if (!written) {
    // The system's reason when there is one: a full disk, a missing folder.
    const std::string format = Text(kCannotCreateText);
    if (writer.Error().empty())
      QTV_OS::PrintWarning(format.c_str(), path ? path : "");
    else
      QTV_OS::PrintWarning((format + ": %s").c_str(), path ? path : "", writer.Error().c_str());
  }
  return written;
}

}  // namespace

void QTV_IOManager::ImportDisplayGroupSet(const char* path) {
  QTV_TRACE("QTV_IOManager::ImportDisplayGroupSet", 1);
  QTV_OS::PrintMessage(Text(kImportingDisplayGroupSetText), path ? path : "");
  QTV_Mesh* mesh = CurrentMeshOrAsk();
  if (!mesh) return;
  FILE* file = path ? QTV_fopen(path, "rb") : nullptr;
  if (!file) {
    QTV_OS::PrintWarning(Text(kCannotOpenText), path ? path : "");
    return;
  }
  FileCloser closer{file};
  TextBlockDepthScope depth;
  // The counts are checked before the project's display groups would be
  // replaced: a polygon mismatch changes nothing.
  SetCounts counts;
  try {
    counts = ReadSetCounts(file);
  } catch (const std::exception& error) {
    QTV_OS::PrintWarning("The set file %s could not be read: %s", path, error.what());
    return;
  }
  if (counts.hasVertices && counts.vertices != mesh->GetVertexCount())
    QTV_OS::PrintWarning("%s", kDisplayGroupVerticesText);
  if (counts.hasPolygons && counts.polygons != mesh->GetPolygonCount()) {
    QTV_OS::PrintWarning("%s", Text(kDisplayGroupPolygonsText));
    return;
  }

  // The set replaces the project's display groups: the fixed three made
  // again, and every mesh's rows cut to their columns.
  WaitCursorScope cursor;
  QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();
  layers.RecreateDefaultDisplayGroups();
  layers.ResizeDisplayGroupFlags();
  PrepareForLoad();
  LoadingFilePath = path;
  // The writer puts the groups in the current layout (no numbered slots for
  // the hidden and locked groups), whatever the file does not say.
  SetCustomPropertyInt("LOAD_FILE_MAJOR_VERSION", QTV_UtilityManagerInterface::kVersionMajor,
                       CustomPropertyFlag_Temporary);
  try {
    char line[QTV_String::kCapacity];
    char key[QTV_String::kCapacity];
    char value[QTV_String::kCapacity];
    while (QTV_ReadTextBlockLine(file, line)) {
      if (std::strcmp(line, "{") == 0) {
        QTV_SkipTextBlock(file);  // a block no key line of ours opened
        continue;
      }
      QTV_SplitTextBlockLine(line, key, value);
      if (StrCmpNoCase(key, "layer") == 0) {
        // Every block counts for the width of the membership rows, also one
        // that is left out.
        SetCustomPropertyInt("INPUT_DISPLAY_GROUP_COUNT", GetCustomPropertyInt("INPUT_DISPLAY_GROUP_COUNT") + 1, 0);
        if (QTV_DisplayGroup* group = layers.ResolveLoadedDisplayGroup(DisplayGroupLoadIndex)) {
          group->LoadFromStream_Text(file, false);
          group->SetCollapsed(true);
          ++DisplayGroupLoadIndex;
        } else {
          if (!DisplayGroupLimitWarned) {
            DisplayGroupLimitWarned = true;
            QTV_OS::PrintWarning("The file %s holds more than %d display groups: the further ones are left out",
                                 path, static_cast<int>(QTV_LayerManager::kMaxDisplayGroups));
          }
          SkipUnreadBlock(file);
        }
      } else if (StrCmpNoCase(key, "LayerFlags") == 0 || StrCmpNoCase(key, "PolygonLayerFlags") == 0) {
        const bool legacy = StrCmpNoCase(key, "PolygonLayerFlags") == 0;
        if (!legacy) layers.ResizeDisplayGroupFlags();
        if (!layers.ReadLayerFlags(mesh, file, legacy)) SkipUnreadBlock(file);
      }
    }
  } catch (const std::exception& error) {
    QTV_OS::PrintWarning("The set file %s could not be read to its end: %s", path, error.what());
  }

  layers.RebuildLayerLists();
  layers.RepairFixedDisplayGroups();
  layers.ResizeDisplayGroupFlags();
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
    objects->UpdateDisplayGroupFlags();
    objects->OnFullSurfaceChanged();
  }
  QTV_PostEvent(eEventAllViewportsChanged);
  QTV_PostEvent(eEventUpdateInterface);
}

void QTV_IOManager::ImportMorphSet(const char* path, bool merge) {
  QTV_TRACE("QTV_IOManager::ImportMorphSet", 1);
  ImportItemSet(path, merge, SetKind::kMorphs);
}

void QTV_IOManager::ImportSelectionSet(const char* path, bool merge) {
  QTV_TRACE("QTV_IOManager::ImportSelectionSet", 1);
  ImportItemSet(path, merge, SetKind::kSelections);
}

bool QTV_IOManager::ExportDisplayGroupSet(const char* path) {
  QTV_TRACE("QTV_IOManager::ExportDisplayGroupSet", 1);
  // The project's display groups as its files hold them, then the current
  // mesh's membership rows (none for a mesh without polygons).
  return WriteSetFile(path, [](FILE* file, QTV_Mesh* mesh) {
    QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();
    layers.WriteDisplayGroupBlocks(file, false);
    if (mesh->GetPolygonCount() > 0) layers.WriteLayerFlags(mesh, file);
  });
}

bool QTV_IOManager::ExportMorphSet(const char* path) {
  QTV_TRACE("QTV_IOManager::ExportMorphSet", 1);
  return WriteSetFile(path, [](FILE* file, QTV_Mesh* mesh) {
    if (QTV_MorphTreeGroup* morphs = mesh->GetMorphContainer().GetMorphGroup()) {
      morphs->blockKeyword = "morphs";
      morphs->SaveToStream_Text(file, true);
    }
  });
}

bool QTV_IOManager::ExportSelectionSet(const char* path) {
  QTV_TRACE("QTV_IOManager::ExportSelectionSet", 1);
  return WriteSetFile(path, [](FILE* file, QTV_Mesh* mesh) {
    if (QTV_TreeGroup* selections = mesh->GetHotSelectionContainer().GetSelectionGroup()) {
      selections->blockKeyword = "selections";
      selections->SaveToStream_Text(file, true);
    }
  });
}

// ---------------------------------------------------------------------------
// Templates

bool QTV_IOManager::ImportTemplate(const char* path) {
  QTV_TRACE("QTV_IOManager::ImportTemplate", 1);
  if (QTV_Managers* registry = QTV_Managers::GetCurrent()) registry->StopAllBackgroundWork();
  QTV_UndoManagerInterface::Get().ClearUndoList();
  QTV_UndoManagerInterface::Get().ClearRedoList();

  // The template mode holds only while the template is read: a later load
  // or import of another kind must not shift its map references.
  struct TemplateModeScope {
    QTV_IOManager* io;
    ~TemplateModeScope() {
      io->SetCustomPropertyInt("INPUT_MAP_INDEX_OFFSET", 0, 0);
      io->SetCustomPropertyBool("INPUT_IMPORTING_TEMPLATE", false, 0);
    }
  } mode{this};
  int32_t mapsPresent = 0;
  if (QTV_TreeGroup* mapTree = QTV_MapManagerInterface::Get().GetMapTree())
    mapsPresent = static_cast<int32_t>(mapTree->GetMembers().size());
  SetCustomPropertyInt("INPUT_MAP_INDEX_OFFSET", mapsPresent, 0);
  SetCustomPropertyBool("INPUT_IMPORTING_TEMPLATE", true, 0);

  QTV_OS::PrintMessage("Importing the template %s", path ? path : "");
  const bool read = LoadProject_v2(path);
  AfterLoadOrNewProject();
  QTV_PostEvent(eEventAllViewportsChanged);
  QTV_PostEvent(eEventUpdateInterface);
  if (!read) QTV_OS::PrintWarning("Error importing the template");
  return read;
}
