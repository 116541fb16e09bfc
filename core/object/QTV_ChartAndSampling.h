// Two small routines shared by several subsystems: the reset of one chart
// record of the automatic UV layout, and the bilinear sampling of an 8-bit
// RGB image at a fractional texel position.
#pragma once

#include <cstdint>

class QTV_AutoMapNode;

// One chart of the automatic UV layout. The layout allocates the records in
// one zeroed array, resets each with QTV_ResetAutoMapChart, then fills it.
struct QTV_AutoMapChart {
  QTV_AutoMapNode* sourceChart;  // the chart the record describes
  float firstBoxMin[3];          // the chart's 2-D extent, third value 0
  float firstBoxMax[3];
  float secondBoxMin[3];
  float secondBoxMax[3];
  bool flag;
  int32_t firstWorkingIndex;
  void* workingPointer;
  int32_t chartIndex;  // position in the layout's list
  float area;          // width x height of the first box
  int32_t working[4];
  float scale[3];
  int32_t moreWorking[3];  // left as the array's clearing made them
  int32_t elementCount;    // entries in the chart's element list
};

// Gives every member its reset value: empty boxes (minimum 1e30 above maximum
// -1e30 on every axis), indices -1, pointers null, area 0, unit scale.
// moreWorking is not touched.
void QTV_ResetAutoMapChart(QTV_AutoMapChart* chart);

// Samples an image of width x height pixels, 3 bytes each, rows one after
// another from row 0, at texel position (x, y) with texel centres at .5, and
// writes the three channel values truncated to bytes. Positions outside the
// image give the edge pixels. A null image or an empty size gives 0, 0, 0.
void QTV_SampleImageBilinear(uint8_t* out, const uint8_t* image, int32_t width, int32_t height, float x, float y);
