// Fuzz target of the lookup files: the input's first two bytes give a map
// group's width and height (1 to 64 each) and its third the filter strength
// (in tenths); the rest is the group's lookup file "_S2D_Body.raw" in a loose
// configuration folder. It is loaded for building (continued), loaded for a
// transfer (with the filter passes), and bled.
//
// Findings besides crashes and sanitizer reports: a table that a misfit file
// left with anything but empty entries; a loaded table that differs from the
// file it was read from when no filter ran; a bled file whose filled entries
// name a polygon no entry of the file named before.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/QTV_VarnockTransferEngine.h"
#include "fuzz_support.h"
#include "packs/QTV_VarnockConfiguration.h"

int FuzzVarnockLookupReader(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 3) return 0;
  const int width = 1 + data[0] % 64, height = 1 + data[1] % 64;
  const float strength = static_cast<float>(data[2] % 16) / 10.0f;
  data += 3;
  size -= 3;
  const size_t entries = static_cast<size_t>(width) * height;
  const bool fits = size / sizeof(QTV_LookupEntry) == entries;

  const std::string folder = fuzz::Folder() + "lookup/";
  mkdir(folder.c_str(), 0700);
  fuzz::EmptyFolder(folder);
  fuzz::WriteFile("lookup/_S2D_Body.raw", data, size);
  fuzz::WriteFile("lookup/DestMapGroups.txt", reinterpret_cast<const uint8_t*>(""), 0);
  VarnockConfiguration configuration;
  configuration.folder = folder;

  QTV_VarnockTransferEngine engine;
  engine.configuration = &configuration;
  auto group = std::make_unique<MapGroupInfo>();
  group->name = "Body";
  group->width = width;
  group->height = height;
  MapGroupInfo* body = group.get();
  engine.mapGroups.push_back(std::move(group));

  // Building: the table continues the file, or starts empty.
  engine.LoadOrCreateLookup(body);
  if (!body->lookup) fuzz::Finding("no table for a %d x %d group", width, height);
  if (fits) {
    if (std::memcmp(body->lookup, data, entries * sizeof(QTV_LookupEntry)) != 0)
      fuzz::Finding("the table differs from the file it was read from");
  } else {
    for (size_t i = 0; i < entries; ++i)
      if (body->lookup[i].polygon != -1 || body->lookup[i].u != 0.0f || body->lookup[i].v != 0.0f)
        fuzz::Finding("a misfit file of %zu bytes left entry %zu defined", size, i);
  }
  body->FreeLookup();

  // A transfer's reading, with its filter.
  engine.clientMode = true;
  engine.enhancedFilterStrength = strength;
  engine.LoadLookupForTransfer(body);
  if (size < entries * sizeof(QTV_LookupEntry) && (body->lookup || engine.GetError() != 7))
    fuzz::Finding("a short file was read (error %d)", engine.GetError());
  if (body->lookup)
    for (size_t i = 0; i < entries; ++i) {
      int32_t polygon;
      std::memcpy(&polygon, data + i * sizeof(QTV_LookupEntry) + 8, 4);
      if (body->lookup[i].polygon != polygon) fuzz::Finding("the filter changed the polygon of entry %zu", i);
    }
  body->FreeLookup();

  // Bleeding: filled entries take polygons the file held.
  if (size >= entries * sizeof(QTV_LookupEntry)) {
    std::set<int32_t> polygons{-1};
    for (size_t i = 0; i < entries; ++i) {
      int32_t polygon;
      std::memcpy(&polygon, data + i * sizeof(QTV_LookupEntry) + 8, 4);
      polygons.insert(polygon);
    }
    engine.BleedLookupFile(body);
    const std::string bled = fuzz::ReadFile(folder + "_S2D_Body.raw");
    if (bled.size() != entries * sizeof(QTV_LookupEntry)) fuzz::Finding("the bled file holds %zu bytes", bled.size());
    for (size_t i = 0; i < entries && i * 12 + 12 <= bled.size(); ++i) {
      int32_t polygon;
      std::memcpy(&polygon, bled.data() + i * 12 + 8, 4);
      if (!polygons.count(polygon)) fuzz::Finding("bleeding made the polygon %d", polygon);
    }
  }
  fuzz::Reclaim();
  return 0;
}
