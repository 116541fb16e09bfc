// Whether the scene holds changes that no project file has: a count of the
// changes made (undo steps recorded, undone and redone, imports, maps made or
// resized) against its value when the project was last saved or opened, or
// the scene was emptied.
#pragma once

namespace QTV_SceneChanges {
// One change to the scene.
void Note();
// The scene is the project file's, or empty: nothing unsaved.
void MarkSaved();
bool HasUnsaved();
}  // namespace QTV_SceneChanges
