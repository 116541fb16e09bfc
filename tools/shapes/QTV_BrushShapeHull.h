// The brush shape's hull map: 255 on the shape and inside the star-shaped
// area around the picture's centre that its outline encloses, 0 elsewhere.
#pragma once

#include <cstdint>

class QTV_ImageMap;

// Rebuilds the brush shape manager's hull map (ShapeOutlineImage) from its
// shape picture (ShapeImage); the overlay is invalidated and the interface
// refreshed. Nothing without a brush shape manager.
void QTV_BuildBrushShapeHull();

// The hull of `shape` (one byte per pixel, any non-zero byte is shape) into
// `hull`, which is set to the shape's width and height at one byte per pixel.
// 256 rays from the centre (W div 2, H div 2) shrink until they meet the
// shape, inward dents of their outline are evened out, the outline widens
// by one pixel and is filled as a fan of 256 triangles; then every shape
// pixel is set. Reads only pixels inside the picture and always ends, also
// for pictures with a side below three pixels or no pixels at all.
void QTV_BuildBrushShapeHull(const QTV_ImageMap& shape, QTV_ImageMap& hull);

// The same over raw pixels: `hull` holds width x height bytes.
void QTV_BuildBrushShapeHull(const uint8_t* shape, int32_t width, int32_t height, uint8_t* hull);
