// The default brush shape of the engine scenes, read once per process.
//
// Every engine start with the brush shape manager reads the default shape
// picture of the data folder: the 256-pixel picture scaled to 4096 pixels and
// its hull built, seconds of each test in the checked build. With the hook
// installed (InstallSharedBrushShape), the first start of the process reads
// the picture with the manager's own reader and keeps the shape and the hull;
// later starts from the same picture get copies of both, so that the start's
// load finds a shape and reads nothing. A start whose data folder holds
// another picture (or none) reads it as the engine does. The start-up load
// itself is tested without the hook (brush_shape_start_test.cpp and the
// brush shape manager's tests).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/QTV_PathResolver.h"
#include "managers/QTV_Managers.h"
#include "platform/QTV_OS.h"
#include "qtv_engine_scene.h"
#include "shapes/QTV_BrushShapeManager.h"

namespace shared_brush_shape {

struct Picture {
  int32_t width = 0, height = 0, depth = 0;
  std::vector<uint8_t> bytes;
};

struct Kept {
  std::string path;               // the picture read, resolved
  std::vector<char> file;         // its bytes: another picture at that path is read anew
  Picture shape, hull;
  QTV_Managers::Factory real = nullptr;  // the registered factory, called first
};

inline Kept& State() {
  static Kept kept;
  return kept;
}

inline void Take(QTV_ImageMap& map, Picture& picture) {
  picture.width = map.GetWidth();
  picture.height = map.GetHeight();
  picture.depth = map.GetBytesPerPixel();
  const uint8_t* pixels = map.GetPixels();
  picture.bytes.assign(pixels, pixels + map.GetByteCount());
}

inline void Give(Picture& picture, QTV_ImageMap& map) {
  map.CreateWithPixelData(picture.bytes.data(), picture.width, picture.height, picture.depth, false);
}

// The file the start's load reads (QTV_BrushShapeManager::LoadShapeImage).
inline std::string DefaultShapePath() {
  QTV_String path;
  path.Printf("%sBrushShapes%c01-Simple%cSimple-0001.png", QTV_OS::GetDataFolder().c_str(), '/', '/');
  return QTV_ResolvePathOrKeep(path.c_str());
}

inline QTV_Manager* Make(QTV_Managers& registry) {
  Kept& kept = State();
  QTV_Manager* made = kept.real(registry);
  auto* manager = dynamic_cast<QTV_BrushShapeManager*>(made);
  if (!manager) return made;
  const std::string path = DefaultShapePath();
  std::ifstream in(path, std::ios::binary);
  if (!in) return made;
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (kept.shape.bytes.empty()) {
    if (!manager->ReadShapePicture(path.c_str()) || manager->ShapeImage.GetByteCount() == 0) return made;
    kept.path = path;
    kept.file = std::move(file);
    Take(manager->ShapeImage, kept.shape);
    Take(manager->ShapeOutlineImage, kept.hull);
    return made;
  }
  if (path != kept.path || file != kept.file) return made;
  Give(kept.shape, manager->ShapeImage);
  Give(kept.hull, manager->ShapeOutlineImage);
  return made;
}

// Wraps the registered brush shape factory, if any; the process state scope
// of each test puts the factory back.
inline void WrapFactory() {
  const QTV_Managers::Factory factory = QTV_Managers::GetFactory(QTV_Managers::eBrushShape);
  if (!factory || factory == &Make) return;
  State().real = factory;
  QTV_Managers::SetFactory(QTV_Managers::eBrushShape, &Make);
}

// Sets the hook of every engine scene of the executable: one source file of
// each test executable whose engine scenes start the brush shape manager
// calls it while the process starts.
inline bool InstallSharedBrushShape() {
  EngineScene::afterRegisterManagers = &shared_brush_shape::WrapFactory;
  return true;
}

}  // namespace shared_brush_shape
