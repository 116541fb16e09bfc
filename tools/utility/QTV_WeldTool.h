// The weld tool: a Precision row and three buttons with which the user welds
// the seams between the parts of a figure, welds them for good, or unwelds
// them. It has no mouse behaviour of its own; the buttons post the engine
// events 1022 (Weld), 1023 (Weld Permanently) and 1024 (Unweld), whose
// handler asks the tool manager (WeldVertices, UnweldVertices, defined in
// QTV_WeldTool.cpp): the weld is the utility manager's
// (QTV_UtilityManagerInterface::WeldVertices, at its weld precision), the
// unweld runs below over the chosen objects' meshes.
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

  // Precision (0..10, whole steps) bound to the utility manager's weld
  // precision (GetWeldThreshold), then the Weld, Weld Permanently and Unweld buttons.
  void AddToolParameters() override;
};

// The work of the Unweld button over the chosen objects' meshes (objects not
// completely locked whose mesh has a selected vertex): each mesh is unwelded
// and refreshed (redraw, re-resolve, normals); then the message names the
// number of meshes, or the warning asks for a selection when there was none.
// Answers the number of meshes changed.
int32_t QTV_UnweldChosenMeshes(const std::vector<QTV_Mesh*>& meshes);
