// Conversion packs made for the Varnock tests: Spot onto itself, every texel
// of the destination's group reading its own texel of the source.
#pragma once

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

#include "Modules/files/zip_fixture.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "qtv_test_data.h"

namespace varnock_pack {

// A lookup of side x side entries, each reading the middle of its own texel.
inline std::string IdentityLookup(int side) {
  std::string lookup(static_cast<size_t>(side) * side * sizeof(QTV_LookupEntry), '\0');
  auto* entries = reinterpret_cast<QTV_LookupEntry*>(lookup.data());
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) entries[y * side + x] = {(x + 0.5f) / side, (y + 0.5f) / side, 0};
  return lookup;
}

// Spot's mesh with its one material named Skin.
inline std::string SpotWithSkin() {
  std::ifstream in(QTV_TestDataFile("/models/spot/spot_triangulated.obj"), std::ios::binary);
  return "usemtl Skin\n" + std::string(std::istreambuf_iterator<char>(in), {});
}

// The pack: one side x side group "Body" over Skin, the identity lookup, Spot
// as the source and `destination` as the destination's stand-in ("a01.dat").
inline std::string SpotPack(int side, const std::string& destination) {
  const std::string size = std::to_string(side);
  return zip_fixture::Build({
      {"settings.ini", "description Spot to spot\nsourceObj spot*\ndestObj spot*\n"},
      {"DestMapGroups.txt", "group Body " + size + " " + size + "\nmat Skin\nDISABLE_MANUAL_BLEED\n"},
      {"SourceBleedIndices.txt", "Skin 1\n"},
      {"DestBleedIndices.txt", "Skin 1\n"},
      {"_S2D_Body.raw", IdentityLookup(side), 0},
      {"source.obj", SpotWithSkin()},
      {"a01.dat", destination},
  });
}

}  // namespace varnock_pack
