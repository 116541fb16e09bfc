// Fuzz target of the picture header reader: the input is a picture file's
// bytes, read from memory as the loaders read it from the file before any
// decoder sees it.
//
// Findings besides crashes and sanitizer reports: a header answered as read
// whose kind is unknown or whose size is not positive, and one answered as
// damaged without saying what is wrong.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "graphics/QTV_ImageHeader.h"

int FuzzImageHeaderReader(const uint8_t* data, size_t size) {
  // An exactly-sized copy, so that a read past the end is an address report.
  const std::vector<uint8_t> bytes(data, data + size);
  QTV_ImageHeader header;
  const QTV_ImageHeaderResult result = QTV_ReadImageHeader(bytes.data(), bytes.size(), header);
  if (result == QTV_ImageHeaderResult::Ok &&
      (header.kind == QTV_ImageKind::Unknown || header.width <= 0 || header.height <= 0))
    fuzz::Finding("a %s header read as %lld x %lld", QTV_ImageKindName(header.kind),
                  static_cast<long long>(header.width), static_cast<long long>(header.height));
  if (result == QTV_ImageHeaderResult::Damaged && header.detail.empty())
    fuzz::Finding("a damaged %s header without a reason", QTV_ImageKindName(header.kind));
  return 0;
}
