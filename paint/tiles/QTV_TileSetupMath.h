// The small 4 x 4 helpers of the brush tile setup tool: 16 floats as OpenGL
// stores them, points as row vectors multiplied from the left.
#pragma once

namespace QTV_TileMath {

void Identity(float m[16]);
void Transpose(const float a[16], float out[16]);
// out = a · b (element 4i+j is the sum over k of a[4i+k] b[4k+j]); out may not alias.
void Multiply(const float a[16], const float b[16], float out[16]);
// The point p (fourth coordinate 1) times a, without a division by w.
void CarryPoint(const float p[3], const float a[16], float out[3]);
// The direction p (fourth coordinate 0) times a.
void CarryDirection(const float p[3], const float a[16], float out[3]);
// Normalises v in place; a vector of no length stays zero. Its length before.
float Normalise(float v[3]);
// The tile frame whose third axis points against the normal n: first axis
// a = n x (0, 1, 0) normalised, second b = a x n; for a normal along the
// world's vertical axis the reference axis is (1, 0, 0) instead.
void FrameFromNormal(const float n[3], float m[16]);

}  // namespace QTV_TileMath
