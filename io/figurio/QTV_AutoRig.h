// Auto-rigging a character file: the joint lines of each actor moved from
// where they fit the body part's base shape to where they fit its deformed
// shape. QTV_IOManager::AutoRigCR2File walks the actors; these are its steps.
#pragma once

#include <cstdint>

class QTV_CR2TreeNode;

// One actor's mapping: P(v) = (v - cb) * s + cd per component, and the
// rotation R of its orientation line (row vectors, v x R) with its inverse.
struct QTV_AutoRigFrame {
  float cb[3] = {0.0f, 0.0f, 0.0f};
  float cd[3] = {0.0f, 0.0f, 0.0f};
  float s[3] = {1.0f, 1.0f, 1.0f};
  float R[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  float Rinv[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  // R = Rx(x) Ry(y) Rz(z), Rinv = Rz(-z) Ry(-y) Rx(-x), angles in radians.
  void SetOrientation(float x, float y, float z);
};

// A line of three or more values becomes P of its first three ("%.6f" each,
// three values written); fewer than three: unchanged. Null: nothing.
void QTV_AutoRigPoint(QTV_CR2TreeNode* node, const QTV_AutoRigFrame& frame);
// An offset channel's initValue on axis 0, 1 or 2: P(value)[axis], "%.8f".
void QTV_AutoRigOffset(QTV_CR2TreeNode* node, const QTV_AutoRigFrame& frame, int32_t axis);
// A twist channel's startPt or endPt: scaled along the joint's rotated axes.
void QTV_AutoRigTwistRange(QTV_CR2TreeNode* node, const QTV_AutoRigFrame& frame, int32_t axis);
// One joint channel: its offset or twist lines, its sphereMatsRaw matrices
// (a matrix whose four rows are not all there or not all of three values is
// left as it is, with every matrix after it) and its center lines. A channel
// named "<c>Offset..." or "twist<c>..." with c not x, y or z is left whole.
void QTV_AutoRigChannel(QTV_CR2TreeNode* channel, const QTV_AutoRigFrame& frame);
