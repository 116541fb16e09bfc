// The weld tool: a Precision row and three buttons with which the user welds
// the seams between the parts of a figure, welds them for good, or unwelds
// them. It has no mouse behaviour of its own; the buttons post the engine
// events 1022 (Weld), 1023 (Weld Permanently) and 1024 (Unweld), whose
// handler asks the tool manager (WeldVertices, UnweldVertices, defined in
// QTV_WeldTool.cpp), which runs the operations below over the chosen
// objects' meshes.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/QTV_Tools.h"

class QTV_Mesh;

class QTV_WeldVertices : public QTV_Tool {
 public:
  // "Weld Vertices" with its hint and the "MoreTools" icon; the flag bits
  // 0x1, 0x10 and 0x200 of the defaults are cleared (no mouse input, no symmetry).
  QTV_WeldVertices();
  ~QTV_WeldVertices() override = default;

  // Precision (0..10, whole steps) bound to the weld threshold, then the
  // Weld, Weld Permanently and Unweld buttons.
  void AddToolParameters() override;
};

// The weld threshold the Precision row shows and the buttons weld with: the
// utility manager's value (QTV_UtilityManagerInterface::GetWeldThreshold), which it
// saves with its settings; 8 at start.
float* QTV_WeldThreshold();
// 10 to the power of minus the threshold: 8 gives 1e-8 of the mesh's largest extent.
float QTV_WeldToleranceFactor(float threshold);

// The work of the buttons over the chosen objects' meshes (objects not
// completely locked whose mesh has a selected vertex). Each mesh is welded
// (or unwelded) and refreshed (redraw, re-resolve, normals); then the
// message names the number of meshes, or the warning asks for a selection
// when there was none. A permanent weld is confirmed first; No changes
// nothing. Answers the number of meshes changed.
int32_t QTV_WeldChosenMeshes(const std::vector<QTV_Mesh*>& meshes, bool permanent);
int32_t QTV_UnweldChosenMeshes(const std::vector<QTV_Mesh*>& meshes);
