// Making a morph symmetric: the current morph target of every object with
// selected vertices takes, on one side of the mesh's symmetry plane, the
// mirrored deltas of the partner vertices on the other side, blended by the
// selection strength. The stroke preparation (QTV_ToolManager::BeforeDeform)
// makes the current union's members current and records the undo steps first.
//
// Interface thread only.
#pragma once

// rightToLeft false: "Make Symmetric - Left To Right" (the symmetry
// container's second partner table); true: "Make Symmetric - Right To Left"
// (its first). Prints the command's message; warns when no object was changed.
void QTV_MakeMorphSymmetric(bool rightToLeft);
