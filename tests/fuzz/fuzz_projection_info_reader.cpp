// Fuzz target of the projection info file read by Reload Snapshot. Any text
// is either read whole (every key present with all its numbers) or refused
// with a report naming the file and leaving the values as they were; a file
// that was read writes back to a text that reads the same values again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "brushes/QTV_ProjectionInfo.h"
#include "fuzz_support.h"

namespace {

constexpr const char* kName = "fuzz.projectionInfo";

bool AllFinite(const QTV_ProjectionInfo& info) {
  for (float v : info.rotationMatrix)
    if (!std::isfinite(v)) return false;
  for (float v : info.tileCentre)
    if (!std::isfinite(v)) return false;
  return std::isfinite(info.zoom) && std::isfinite(info.tileWidth) && std::isfinite(info.tileHeight);
}

}  // namespace

int FuzzProjectionInfoReader(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  QTV_ProjectionInfo info;
  info.zoom = 12345.0f;
  std::string problem;
  if (!QTV_ParseProjectionInfo(text, size, kName, info, problem)) {
    if (problem.find(kName) == std::string::npos) fuzz::Finding("a refusal does not name the file: %s", problem.c_str());
    if (info.zoom != 12345.0f) fuzz::Finding("a refused file changed the zoom to %g", static_cast<double>(info.zoom));
    return 0;
  }
  if (!AllFinite(info)) return 0;
  const std::string written = QTV_FormatProjectionInfo(info);
  QTV_ProjectionInfo again;
  if (!QTV_ParseProjectionInfo(written.data(), written.size(), kName, again, problem))
    fuzz::Finding("the written info file cannot be read again (%s):\n%s", problem.c_str(), written.c_str());
  const std::string rewritten = QTV_FormatProjectionInfo(again);
  if (rewritten != written)
    fuzz::Finding("the info file read back writes differently:\n--- written\n%s--- again\n%s", written.c_str(),
                  rewritten.c_str());
  return 0;
}
