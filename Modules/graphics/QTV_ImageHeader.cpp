// Picture headers read before decoding; see QTV_ImageHeader.h.
//
// Each kind has one reader that takes what its decoder takes from the header,
// the way the decoder takes it, and refuses values that decoder cannot be
// given safely. A kind is chosen by its leading bytes; where two kinds begin
// alike (a cursor and a true-colour TGA, a PCX and a TGA with a 10-byte id),
// each is tried in the order the toolkit tries them and the first that reads
// wins. Every read goes through one bounded accessor: a value past the end of
// the file makes the header "cut short", never a read beyond it.
#include "graphics/QTV_ImageHeader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

using Result = QTV_ImageHeaderResult;

// Bytes of a file or of memory, read at offsets.
class Source {
 public:
  Source(int fd, uint64_t size) : fd_(fd), size_(size) {}
  Source(const unsigned char* bytes, uint64_t size) : bytes_(bytes), size_(size) {}
  uint64_t Size() const { return size_; }
  // False when any of the n bytes lies past the end.
  bool Read(uint64_t offset, void* out, size_t n) const {
    if (offset > size_ || n > size_ - offset) return false;
    if (bytes_) {
      std::memcpy(out, bytes_ + offset, n);
      return true;
    }
    auto* to = static_cast<unsigned char*>(out);
    while (n > 0) {
      const ssize_t got = pread(fd_, to, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      to += got;
      n -= static_cast<size_t>(got);
      offset += static_cast<uint64_t>(got);
    }
    return true;
  }

 private:
  int fd_ = -1;
  const unsigned char* bytes_ = nullptr;
  uint64_t size_ = 0;
};

uint16_t LE16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t LE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t LE64(const unsigned char* p) { return LE32(p) | (static_cast<uint64_t>(LE32(p + 4)) << 32); }
uint16_t BE16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t BE32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
uint64_t BE64(const unsigned char* p) { return (static_cast<uint64_t>(BE32(p)) << 32) | BE32(p + 4); }

Result Damaged(QTV_ImageHeader& h, std::string detail) {
  h.detail = std::move(detail);
  return Result::Damaged;
}

// The picture is at least w x h: the header keeps the largest of its pictures.
void Grow(QTV_ImageHeader& h, int64_t w, int64_t h2) {
  h.width = std::max(h.width, w);
  h.height = std::max(h.height, h2);
}

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// ---- PNG: the signature, then the IHDR chunk ----
Result ReadPng(const Source& s, uint64_t base, QTV_ImageHeader& h) {
  unsigned char b[8 + 8 + 13];
  if (!s.Read(base, b, sizeof(b))) return Result::CutShort;
  if (BE32(b + 8) != 13 || std::memcmp(b + 12, "IHDR", 4) != 0)
    return Damaged(h, "the first chunk is not a 13-byte IHDR");
  const uint32_t w = BE32(b + 16), ht = BE32(b + 20);
  if (w == 0 || ht == 0 || w > INT32_MAX || ht > INT32_MAX)
    return Damaged(h, "the size " + std::to_string(w) + " x " + std::to_string(ht) + " is not valid");
  const int depth = b[24], colour = b[25];
  bool valid = false;
  switch (colour) {
    case 0: valid = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
    case 3: valid = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
    case 2:
    case 4:
    case 6: valid = depth == 8 || depth == 16; break;
    default: break;
  }
  if (!valid)
    return Damaged(h, "colour type " + std::to_string(colour) + " with " + std::to_string(depth) +
                          " bits a sample is not valid");
  if (b[26] != 0 || b[27] != 0 || b[28] > 1) return Damaged(h, "the compression, filter or interlace method is unknown");
  Grow(h, w, ht);
  return Result::Ok;
}

// ---- JPEG: the markers up to the first frame header ----
Result ReadJpeg(const Source& s, QTV_ImageHeader& h) {
  uint64_t pos = 2;
  for (int segment = 0; segment < 100000; ++segment) {
    unsigned char mark = 0;
    if (!s.Read(pos, &mark, 1)) return Result::CutShort;
    if (mark != 0xFF) return Damaged(h, "a marker is missing where one is expected");
    do {  // fill bytes
      if (!s.Read(++pos, &mark, 1)) return Result::CutShort;
    } while (mark == 0xFF);
    ++pos;  // past the marker code
    if (mark == 0x00) return Damaged(h, "a marker is missing where one is expected");
    if ((mark >= 0xD0 && mark <= 0xD7) || mark == 0x01) continue;  // no length
    if (mark == 0xD9 || mark == 0xDA) return Damaged(h, "the picture data begins before its frame header");
    unsigned char len[2];
    if (!s.Read(pos, len, 2)) return Result::CutShort;
    const uint16_t length = BE16(len);
    if (length < 2) return Damaged(h, "a segment length is below 2");
    const bool frame = mark >= 0xC0 && mark <= 0xCF && mark != 0xC4 && mark != 0xC8 && mark != 0xCC;
    if (frame) {
      unsigned char f[6];
      if (length < 8) return Damaged(h, "the frame header is too short");
      if (!s.Read(pos + 2, f, 6)) return Result::CutShort;
      const uint16_t ht = BE16(f + 1), w = BE16(f + 3);
      if (w == 0 || ht == 0)
        return Damaged(h, "the size " + std::to_string(w) + " x " + std::to_string(ht) + " is not valid");
      if (f[5] == 0 || f[5] > 4) return Damaged(h, std::to_string(f[5]) + " colour components are not valid");
      Grow(h, w, ht);
      return Result::Ok;
    }
    pos += length;
  }
  return Damaged(h, "no frame header among the first segments");
}

// ---- The device-independent bitmap header of BMP files and icons ----
// `icon`: the height counts the colour and the mask pictures together.
Result ReadDib(const Source& s, uint64_t at, bool icon, QTV_ImageHeader& h) {
  unsigned char b[40] = {};
  if (!s.Read(at, b, 4)) return Result::CutShort;
  const uint32_t size = LE32(b);
  int64_t w = 0, ht = 0;
  uint32_t planes = 0, bpp = 0, compression = 0, colours = 0;
  if (size == 12) {
    if (!s.Read(at, b, 12)) return Result::CutShort;
    w = LE16(b + 4);
    ht = LE16(b + 6);
    planes = LE16(b + 8);
    bpp = LE16(b + 10);
  } else if (size == 16 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124) {
    const size_t read = size == 16 ? 16 : 40;
    if (!s.Read(at, b, read)) return Result::CutShort;
    w = static_cast<int32_t>(LE32(b + 4));
    ht = static_cast<int32_t>(LE32(b + 8));
    planes = LE16(b + 12);
    bpp = LE16(b + 14);
    if (read == 40) {
      compression = LE32(b + 16);
      colours = LE32(b + 32);
    }
  } else {
    return Damaged(h, "the bitmap header size " + std::to_string(size) + " is not one of the known sizes");
  }
  if (ht < 0 && !icon) ht = -ht;  // rows top-down
  if (icon) ht /= 2;
  if (w <= 0 || ht <= 0)
    return Damaged(h, "the size " + std::to_string(w) + " x " + std::to_string(ht) + " is not valid");
  if (planes != 1) return Damaged(h, std::to_string(planes) + " planes are not valid (1 is)");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return Damaged(h, std::to_string(bpp) + " bits a pixel are not valid");
  const bool compressionFits = compression == 0 || (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4) ||
                               (compression == 3 && (bpp == 16 || bpp == 32));
  if (!compressionFits)
    return Damaged(h, "compression " + std::to_string(compression) + " with " + std::to_string(bpp) +
                          " bits a pixel is not valid");
  const uint32_t paletteLimit = bpp <= 8 ? (1u << bpp) : 256u;
  if (colours > paletteLimit)
    return Damaged(h, "a palette of " + std::to_string(colours) + " colours is more than " +
                          std::to_string(paletteLimit));
  Grow(h, w, ht);
  return Result::Ok;
}

Result ReadBmp(const Source& s, QTV_ImageHeader& h) {
  unsigned char b[14];
  if (!s.Read(0, b, 14)) return Result::CutShort;
  return ReadDib(s, 14, false, h);
}

// ---- GIF: the screen and every frame's descriptor (the decoder reads them all) ----
Result ReadGif(const Source& s, QTV_ImageHeader& h) {
  unsigned char b[13];
  if (!s.Read(0, b, 13)) return Result::CutShort;
  Grow(h, LE16(b + 6), LE16(b + 8));
  uint64_t pos = 13;
  if (b[10] & 0x80) pos += 3ull << ((b[10] & 7) + 1);
  int frames = 0;
  auto skipSubBlocks = [&s, &pos]() {
    for (;;) {
      unsigned char size = 0;
      if (!s.Read(pos++, &size, 1)) return false;
      if (size == 0) return true;
      pos += size;
    }
  };
  for (;;) {
    unsigned char kind = 0;
    if (!s.Read(pos, &kind, 1)) {
      if (frames > 0) break;  // the decoder keeps the frames before a cut
      return Result::CutShort;
    }
    if (kind == 0x3B) break;  // trailer
    if (kind == 0x21) {       // extension: label, then sub-blocks
      pos += 2;
      if (!skipSubBlocks()) {
        if (frames > 0) break;
        return Result::CutShort;
      }
      continue;
    }
    if (kind != 0x2C) {
      if (frames > 0) break;
      return Damaged(h, "a block of unknown kind comes before the first frame");
    }
    unsigned char d[10];
    if (!s.Read(pos, d, 10)) {
      if (frames > 0) break;
      return Result::CutShort;
    }
    const uint16_t w = LE16(d + 5), ht = LE16(d + 7);
    if (w == 0 || ht == 0)
      return Damaged(h, "frame " + std::to_string(frames + 1) + " has the size " + std::to_string(w) + " x " +
                            std::to_string(ht));
    Grow(h, w, ht);
    ++frames;
    pos += 10;
    if (d[9] & 0x80) pos += 3ull << ((d[9] & 7) + 1);
    pos += 1;  // LZW code size
    if (!skipSubBlocks()) break;
  }
  if (frames == 0) return Damaged(h, "it holds no frame");
  return Result::Ok;
}

// ---- PCX: the 128-byte header ----
Result ReadPcx(const Source& s, QTV_ImageHeader& h) {
  unsigned char b[128];
  if (!s.Read(0, b, sizeof(b))) return Result::CutShort;
  if (b[1] > 5 || b[1] == 1 || b[2] != 1) return Damaged(h, "the version or the encoding is unknown");
  const int bpp = b[3], planes = b[65];
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8) return Damaged(h, std::to_string(bpp) + " bits a pixel are not valid");
  if (planes < 1 || planes > 4) return Damaged(h, std::to_string(planes) + " planes are not valid");
  const int64_t w = static_cast<int64_t>(LE16(b + 8)) - LE16(b + 4) + 1;
  const int64_t ht = static_cast<int64_t>(LE16(b + 10)) - LE16(b + 6) + 1;
  if (w <= 0 || ht <= 0)
    return Damaged(h, "the size " + std::to_string(w) + " x " + std::to_string(ht) + " is not valid");
  // The decoder copies `width` pixels out of each decoded line.
  const uint16_t lineBytes = LE16(b + 66);
  if (static_cast<int64_t>(lineBytes) * 8 < w * bpp)
    return Damaged(h, "its lines of " + std::to_string(lineBytes) + " bytes are shorter than its width of " +
                          std::to_string(w) + " pixels");
  Grow(h, w, ht);
  return Result::Ok;
}

// ---- PNM: "P2", "P3", "P5" or "P6", the rest of that line skipped, comment
// lines, then width, height and maximum value. The decoder skips comments
// only at those places and reads the maximum value as 16 bits, dividing by it.
Result ReadPnm(const Source& s, QTV_ImageHeader& h) {
  unsigned char head[2];
  if (!s.Read(0, head, 2)) return Result::CutShort;
  if (head[1] != '2' && head[1] != '3' && head[1] != '5' && head[1] != '6')
    return Damaged(h, std::string("type P") + static_cast<char>(head[1]) + " is not read (P2, P3, P5 and P6 are)");
  uint64_t pos = 2;
  const uint64_t limit = std::min<uint64_t>(s.Size(), 64 * 1024);  // a header longer than this is not a header
  auto peek = [&](unsigned char& c) { return pos < limit && s.Read(pos, &c, 1); };
  unsigned char c = 0;
  auto skipLine = [&]() {
    while (peek(c) && c != '\n' && c != '\r') ++pos;
    if (peek(c) && c == '\r') {
      ++pos;
      if (peek(c) && c == '\n') ++pos;
    } else if (peek(c)) {
      ++pos;
    }
  };
  auto skipComments = [&]() {
    while (peek(c) && c == '#') skipLine();
  };
  auto isBlank = [](unsigned char x) { return x == ' ' || x == '\t' || x == '\n' || x == '\r' || x == '\v' || x == '\f'; };
  // A decimal number after blanks, ended by a blank.
  enum class Number { Ok, Cut, Bad };
  auto number = [&](uint64_t& value) {
    while (peek(c) && isBlank(c)) ++pos;
    if (!peek(c)) return Number::Cut;
    if (c < '0' || c > '9') return Number::Bad;
    value = 0;
    while (peek(c) && c >= '0' && c <= '9') {
      if (value < 100000000000ull) value = value * 10 + (c - '0');
      ++pos;
    }
    if (!peek(c)) return Number::Cut;
    return isBlank(c) ? Number::Ok : Number::Bad;
  };
  skipLine();
  skipComments();
  uint64_t w = 0, ht = 0, maxValue = 0;
  const char* names[] = {"width", "height", "maximum value"};
  uint64_t* values[] = {&w, &ht, &maxValue};
  for (int i = 0; i < 3; ++i) {
    if (i == 2) skipComments();
    const Number read = number(*values[i]);
    if (read == Number::Cut) return Result::CutShort;
    if (read == Number::Bad) return Damaged(h, std::string("the ") + names[i] + " is not a number");
  }
  if (w == 0 || ht == 0)
    return Damaged(h, "the size " + std::to_string(w) + " x " + std::to_string(ht) + " is not valid");
  if (maxValue < 1 || maxValue > 65535)
    return Damaged(h, "the maximum value is " + std::to_string(maxValue) + "; it must be 1 to 65535");
  Grow(h, static_cast<int64_t>(std::min<uint64_t>(w, INT64_MAX)), static_cast<int64_t>(std::min<uint64_t>(ht, INT64_MAX)));
  return Result::Ok;
}

// ---- TIFF (and BigTIFF): width and length of the first directory ----
Result ReadTiff(const Source& s, QTV_ImageHeader& h) {
  unsigned char b[16];
  if (!s.Read(0, b, 8)) return Result::CutShort;
  const bool little = b[0] == 'I';
  auto u16 = [little](const unsigned char* p) { return little ? LE16(p) : BE16(p); };
  auto u32 = [little](const unsigned char* p) { return little ? LE32(p) : BE32(p); };
  auto u64 = [little](const unsigned char* p) { return little ? LE64(p) : BE64(p); };
  const bool big = u16(b + 2) == 43;
  uint64_t directory = 0;
  if (big) {
    if (!s.Read(0, b, 16)) return Result::CutShort;
    if (u16(b + 4) != 8 || u16(b + 6) != 0) return Damaged(h, "the BigTIFF offset size is not 8");
    directory = u64(b + 8);
  } else {
    directory = u32(b + 4);
  }
  if (directory < 8) return Damaged(h, "the first directory offset " + std::to_string(directory) + " is not valid");
  unsigned char countBytes[8];
  if (!s.Read(directory, countBytes, big ? 8 : 2)) return Result::CutShort;
  const uint64_t count = big ? u64(countBytes) : u16(countBytes);
  if (count == 0 || count > 4096) return Damaged(h, "the first directory has " + std::to_string(count) + " entries");
  const uint64_t entrySize = big ? 20 : 12;
  const uint64_t first = directory + (big ? 8 : 2);
  int64_t w = -1, ht = -1;
  for (uint64_t i = 0; i < count; ++i) {
    unsigned char e[20];
    if (!s.Read(first + i * entrySize, e, entrySize)) return Result::CutShort;
    const uint16_t tag = u16(e), type = u16(e + 2);
    if (tag != 256 && tag != 257) continue;
    const uint64_t values = big ? u64(e + 4) : u32(e + 4);
    const unsigned char* v = e + (big ? 12 : 8);
    int64_t value = -1;
    if (values == 1 && type == 3) value = u16(v);
    else if (values == 1 && type == 4) value = u32(v);
    else if (values == 1 && type == 16 && big) value = static_cast<int64_t>(std::min<uint64_t>(u64(v), INT64_MAX));
    if (value < 0) return Damaged(h, std::string("the image ") + (tag == 256 ? "width" : "length") + " is not one number");
    (tag == 256 ? w : ht) = value;
  }
  if (w < 0 || ht < 0) return Damaged(h, "the first directory gives no image width or length");
  if (w == 0 || ht == 0)
    return Damaged(h, "the size " + std::to_string(w) + " x " + std::to_string(ht) + " is not valid");
  Grow(h, w, ht);
  return Result::Ok;
}

// ---- TGA: the 18-byte header, as the toolkit's reader accepts it ----
Result ReadTga(const Source& s, QTV_ImageHeader& h) {
  unsigned char b[18];
  if (!s.Read(0, b, sizeof(b))) return Result::CutShort;
  const int mapType = b[1], type = b[2], bpp = b[16];
  if (mapType > 1) return Damaged(h, "the colour map type " + std::to_string(mapType) + " is not valid");
  const int base = type & ~8;
  if (type > 11 || base < 1 || base > 3) return Damaged(h, "the image type " + std::to_string(type) + " is not valid");
  const uint16_t mapLength = LE16(b + 5);
  const int mapBits = b[7];
  if (base == 1) {
    if (mapType != 1 || mapLength == 0 || bpp != 8)
      return Damaged(h, "a colour-mapped picture needs a colour map and 8 bits a pixel");
    if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
      return Damaged(h, std::to_string(mapBits) + " bits a colour map entry are not valid");
  } else if (base == 2 && bpp != 16 && bpp != 24 && bpp != 32) {
    return Damaged(h, std::to_string(bpp) + " bits a pixel are not valid for a true-colour picture");
  } else if (base == 3 && bpp != 8 && bpp != 16) {
    return Damaged(h, std::to_string(bpp) + " bits a pixel are not valid for a grey picture");
  }
  const uint16_t w = LE16(b + 12), ht = LE16(b + 14);
  if (w == 0 || ht == 0)
    return Damaged(h, "the size " + std::to_string(w) + " x " + std::to_string(ht) + " is not valid");
  Grow(h, w, ht);
  return Result::Ok;
}

// ---- ICO and CUR: the directory and the header of every picture in it ----
Result ReadIcon(const Source& s, uint64_t base, uint64_t end, QTV_ImageHeader& h) {
  unsigned char b[6];
  if (!s.Read(base, b, 6)) return Result::CutShort;
  const uint16_t count = LE16(b + 4);
  if (count == 0) return Damaged(h, "the icon directory is empty");
  const uint64_t firstData = 6 + 16ull * count;
  for (uint16_t i = 0; i < count; ++i) {
    unsigned char e[16];
    if (!s.Read(base + 6 + 16ull * i, e, 16)) return Result::CutShort;
    const uint64_t bytes = LE32(e + 8), offset = LE32(e + 12);
    if (offset < firstData || base + offset >= end || bytes > end - (base + offset))
      return Damaged(h, "picture " + std::to_string(i + 1) + " lies outside the file");
    unsigned char signature[8];
    if (!s.Read(base + offset, signature, 8)) return Result::CutShort;
    const Result read = std::memcmp(signature, kPngSignature, 8) == 0 ? ReadPng(s, base + offset, h)
                                                                      : ReadDib(s, base + offset, true, h);
    if (read != Result::Ok) return read;
  }
  return Result::Ok;
}

// ---- ANI: the RIFF chunks, the icons in them, the frame sequence ----
Result ReadAni(const Source& s, QTV_ImageHeader& h) {
  unsigned char b[12];
  if (!s.Read(0, b, 12)) return Result::CutShort;
  const uint64_t end = std::min<uint64_t>(s.Size(), 8ull + LE32(b + 4));
  bool haveHeader = false;
  uint32_t frames = 0, steps = 0;
  uint64_t icons = 0;
  bool haveSequence = false;
  uint32_t largestIndex = 0;
  uint64_t sequenceLength = 0;
  // The chunks of one level from `pos` to `stop`; LIST chunks are entered.
  uint64_t pos = 12, stop = end;
  uint64_t listEnd = 0;
  for (int chunk = 0; chunk < 100000 && pos + 8 <= stop; ++chunk) {
    unsigned char c[8];
    if (!s.Read(pos, c, 8)) return Result::CutShort;
    const uint64_t size = LE32(c + 4);
    const uint64_t data = pos + 8;
    if (size > stop - data) return Damaged(h, "a chunk runs past the end of the file");
    if (std::memcmp(c, "LIST", 4) == 0 && listEnd == 0) {
      listEnd = data + size;
      pos = data + 4;  // past the list type
      continue;
    }
    if (std::memcmp(c, "anih", 4) == 0) {
      unsigned char a[36];
      if (size < 36 || !s.Read(data, a, 36)) return Damaged(h, "the animation header is too short");
      frames = LE32(a + 4);
      steps = LE32(a + 8);
      haveHeader = true;
    } else if (std::memcmp(c, "icon", 4) == 0) {
      const Result read = ReadIcon(s, data, data + size, h);
      if (read != Result::Ok) return read;
      ++icons;
    } else if (std::memcmp(c, "seq ", 4) == 0) {
      haveSequence = true;
      sequenceLength = size / 4;
      for (uint64_t i = 0; i < sequenceLength; ++i) {
        unsigned char v[4];
        if (!s.Read(data + 4 * i, v, 4)) return Result::CutShort;
        largestIndex = std::max(largestIndex, LE32(v));
      }
    }
    pos = data + size + (size & 1);
    if (listEnd != 0 && pos >= listEnd) {
      pos = listEnd + (listEnd & 1);
      listEnd = 0;
    }
  }
  if (!haveHeader) return Damaged(h, "the animation header is missing");
  if (icons == 0) return Damaged(h, "it holds no icon");
  if (frames != icons)
    return Damaged(h, "its header counts " + std::to_string(frames) + " frames but it holds " + std::to_string(icons));
  if (haveSequence && (largestIndex >= icons || sequenceLength < steps))
    return Damaged(h, "its frame sequence names frames it does not hold");
  if (!haveSequence && steps > frames)
    return Damaged(h, "its header counts more steps than frames without a sequence");
  return Result::Ok;
}

// ---- IFF ILBM: the bitmap header and the body ----
Result ReadIff(const Source& s, QTV_ImageHeader& h) {
  unsigned char b[12];
  if (!s.Read(0, b, 12)) return Result::CutShort;
  const uint64_t end = std::min<uint64_t>(s.Size(), 8ull + BE32(b + 4));
  bool haveHeader = false, haveBody = false;
  uint64_t bodySize = 0;
  uint16_t w = 0, ht = 0;
  int planes = 0, masking = 0, compression = 0;
  uint64_t pos = 12;
  for (int chunk = 0; chunk < 100000 && pos + 8 <= end; ++chunk) {
    unsigned char c[8];
    if (!s.Read(pos, c, 8)) return Result::CutShort;
    const uint64_t size = BE32(c + 4);
    if (std::memcmp(c, "BMHD", 4) == 0) {
      unsigned char m[20];
      if (size < 20 || !s.Read(pos + 8, m, 20)) return Damaged(h, "the bitmap header is too short");
      w = BE16(m);
      ht = BE16(m + 2);
      planes = m[8];
      masking = m[9];
      compression = m[10];
      haveHeader = true;
    } else if (std::memcmp(c, "BODY", 4) == 0) {
      haveBody = true;
      bodySize = std::min<uint64_t>(size, end - std::min(end, pos + 8));
    }
    pos += 8 + size + (size & 1);
  }
  if (!haveHeader) return Damaged(h, "the bitmap header is missing");
  if (!haveBody) return Damaged(h, "the picture body is missing");
  if (w == 0 || ht == 0)
    return Damaged(h, "the size " + std::to_string(w) + " x " + std::to_string(ht) + " is not valid");
  if (!((planes >= 1 && planes <= 8) || planes == 24))
    return Damaged(h, std::to_string(planes) + " bit planes are not valid");
  if (compression > 1) return Damaged(h, "compression " + std::to_string(compression) + " is unknown");
  if (compression == 0) {
    const uint64_t row = ((w + 15ull) / 16) * 2;
    const uint64_t needed = row * ht * static_cast<uint64_t>(planes + (masking == 1 ? 1 : 0));
    if (bodySize < needed)
      return Damaged(h, "the body holds " + std::to_string(bodySize) + " bytes of the " + std::to_string(needed) +
                            " its size needs");
  }
  Grow(h, w, ht);
  return Result::Ok;
}

// ---- XPM: the whole file, as its decoder takes it apart ----
//
// The decoder reads the file into one string and works on it in place: a
// first pass drops the comments (stepping over quoted runs, a backslash before
// a quote keeping it open), a second keeps only the text between double
// quotes, each run a line (a line break inside a run splits it). Neither pass
// looks for the end of the string where a run or a comment stops, and the
// picture is read by line number from the values line's counts. So every
// run and comment must close before the end, with a byte after the last one,
// and the lines the counts name must all be there, long enough, with a
// colour table whose codes are distinct and cover every pixel.

// The first pass: `text` without its comments, or false with `h.detail`. The
// character after a removed comment is kept unexamined, as the decoder's scan
// steps over it.
bool DropXpmComments(const std::string& text, std::string& out, QTV_ImageHeader& h) {
  const size_t n = text.size();
  out.clear();
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < n && !(text[j] == c && text[j - 1] != '\\')) ++j;
      if (j == n) {
        h.detail = c == '"' ? "the file ends inside a quoted line" : "the file ends inside a quoted character";
        return false;
      }
      out.append(text, i, j + 1 - i);
      i = j + 1;
      continue;
    }
    if (c != '/' || i + 1 >= n || text[i + 1] != '*') {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t q = i + 2;
    while (q < n && !(text[q] == '*' && q + 1 < n && text[q + 1] == '/')) ++q;
    if (q == n) {
      h.detail = "the file ends inside a comment";
      return false;
    }
    i = q + 2;
    if (i == n) {
      h.detail = "the file ends with a comment, without the end of its list of lines";
      return false;
    }
    out.push_back(text[i++]);
  }
  return true;
}

// The second pass: the lines between double quotes. A file that ends inside a
// line, or right after its last closing quote, is refused: the decoder would
// read on past the end.
bool SplitXpmLines(const std::string& text, std::vector<std::string_view>& lines, QTV_ImageHeader& h) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (text[i] != '"') {
      ++i;
      continue;
    }
    const size_t close = text.find('"', i + 1);
    if (close == std::string::npos) {
      h.detail = "the file ends inside a quoted line";
      return false;
    }
    if (close + 1 == n) {
      h.detail = "the file ends at a closing quote, without the end of its list of lines";
      return false;
    }
    std::string_view run(text.data() + i + 1, close - i - 1);
    for (;;) {
      const size_t cut = run.find('\n');
      lines.push_back(run.substr(0, cut));
      if (cut == std::string_view::npos) break;
      run.remove_prefix(cut + 1);
    }
    i = close + 2;  // the decoder steps over the character after the quote
  }
  return true;
}

// A colour line names its colour after the pixel code by one of these keys,
// each after white space, as the decoder looks for them.
bool XpmLineHasColour(std::string_view line, size_t codeLength) {
  static const char* const keys[] = {"c ", "g ", "g4 ", "m ", "b ", "s "};
  for (const char* key : keys) {
    const size_t length = std::strlen(key);
    for (size_t at = codeLength; at + length <= line.size(); ++at) {
      const unsigned char before = static_cast<unsigned char>(line[at - 1]);
      if (line.compare(at, length, key) == 0 && std::isspace(before)) return true;
    }
  }
  return false;
}

Result ReadXpm(const Source& s, QTV_ImageHeader& h) {
  std::string text(static_cast<size_t>(s.Size()), '\0');
  if (!s.Read(0, text.data(), text.size())) return Result::CutShort;
  // The decoder's string ends at the first zero byte.
  text.resize(std::min(text.size(), std::strlen(text.c_str())));
  std::string plain;
  std::vector<std::string_view> lines;
  if (!DropXpmComments(text, plain, h) || !SplitXpmLines(plain, lines, h)) {
    if (lines.empty() && plain.find('"') == std::string::npos) return Result::CutShort;
    return Result::Damaged;
  }
  if (lines.empty()) return Result::CutShort;

  // The values line: width, height, colours and characters a pixel.
  const std::string_view first = lines[0];
  uint64_t values[4] = {};
  size_t pos = 0;
  for (uint64_t& value : values) {
    while (pos < first.size() && (first[pos] == ' ' || first[pos] == '\t')) ++pos;
    if (pos >= first.size()) return Damaged(h, "the values line does not begin with four numbers");
    if (first[pos] < '0' || first[pos] > '9') return Damaged(h, "the values line does not begin with four numbers");
    while (pos < first.size() && first[pos] >= '0' && first[pos] <= '9') {
      if (value < 100000000000ull) value = value * 10 + static_cast<uint64_t>(first[pos] - '0');
      ++pos;
    }
  }
  const uint64_t width = values[0], height = values[1], colours = values[2], code = values[3];
  if (width == 0 || height == 0)
    return Damaged(h, "the size " + std::to_string(width) + " x " + std::to_string(height) + " is not valid");
  if (colours == 0 || colours > (1u << 24)) return Damaged(h, std::to_string(colours) + " colours are not valid");
  if (code == 0 || code > 31) return Damaged(h, std::to_string(code) + " characters a pixel are not valid");

  // Every line the counts name is there.
  const uint64_t needed = 1 + colours + height;
  if (lines.size() < needed)
    return Damaged(h, "its values give " + std::to_string(colours) + " colours and " + std::to_string(height) +
                          " rows of pixels, " + std::to_string(needed) + " lines, but the file holds " +
                          std::to_string(lines.size()));

  // The colour table: a code and a colour on each line, each code once. Codes
  // of one or two characters are kept in a table of all of them, longer ones
  // in a set.
  const size_t codeLength = static_cast<size_t>(code);
  std::vector<bool> shortCodes;
  std::unordered_set<std::string_view> longCodes;
  if (codeLength <= 2)
    shortCodes.assign(codeLength == 1 ? 256 : 65536, false);
  else
    longCodes.reserve(static_cast<size_t>(colours));
  auto shortIndex = [codeLength](std::string_view key) {
    size_t index = static_cast<unsigned char>(key[0]);
    if (codeLength == 2) index = (index << 8) | static_cast<unsigned char>(key[1]);
    return index;
  };
  for (uint64_t c = 0; c < colours; ++c) {
    const std::string_view line = lines[1 + c];
    const std::string number = std::to_string(2 + c);
    if (line.size() < codeLength + 5) return Damaged(h, "its colour line " + number + " is too short");
    if (!XpmLineHasColour(line, codeLength)) return Damaged(h, "its colour line " + number + " gives no colour");
    const std::string_view key = line.substr(0, codeLength);
    bool known = false;
    if (codeLength <= 2) {
      known = shortCodes[shortIndex(key)];
      shortCodes[shortIndex(key)] = true;
    } else {
      known = !longCodes.insert(key).second;
    }
    if (known) return Damaged(h, "its colour line " + number + " repeats the code of an earlier colour");
  }

  // The pixels: each row as long as the width, every code in the table.
  const uint64_t rowLength = width * code;
  for (uint64_t y = 0; y < height; ++y) {
    const std::string_view line = lines[1 + colours + y];
    const std::string number = std::to_string(2 + colours + y);
    if (line.size() < rowLength)
      return Damaged(h, "its line " + number + " holds " + std::to_string(line.size()) + " characters, fewer than the " +
                            std::to_string(rowLength) + " of a row of " + std::to_string(width) + " pixels");
    for (uint64_t x = 0; x < rowLength; x += code) {
      const std::string_view key = line.substr(static_cast<size_t>(x), codeLength);
      const bool known = codeLength <= 2 ? shortCodes[shortIndex(key)] : longCodes.count(key) != 0;
      if (!known) return Damaged(h, "its line " + number + " holds a pixel whose code the colour table does not give");
    }
  }
  Grow(h, static_cast<int64_t>(width), static_cast<int64_t>(height));
  return Result::Ok;
}

// Candidates by leading bytes, tried in the order the toolkit tries its
// handlers; the first that reads wins. When none reads, the report comes from
// the likeliest kind for those bytes (`rank`, lowest first): an icon before a
// PCX before a TGA before a cursor, whose leading bytes a true-colour TGA shares.
Result ReadAny(const Source& s, QTV_ImageHeader& header) {
  unsigned char b[12] = {};
  const size_t have = static_cast<size_t>(std::min<uint64_t>(s.Size(), sizeof(b)));
  if (have > 0 && !s.Read(0, b, have)) return Result::NotAPicture;
  auto starts = [&](const void* text, size_t n, size_t at = 0) {
    return at + n <= have && std::memcmp(b + at, text, n) == 0;
  };
  struct Candidate {
    QTV_ImageKind kind;
    Result (*read)(const Source&, QTV_ImageHeader&);
    int rank;
  };
  Candidate candidates[4];
  int count = 0;
  auto add = [&](QTV_ImageKind kind, Result (*read)(const Source&, QTV_ImageHeader&), int rank = 0) {
    candidates[count++] = {kind, read, rank};
  };
  auto readIcon = [](const Source& s, QTV_ImageHeader& h) { return ReadIcon(s, 0, s.Size(), h); };
  if (starts(kPngSignature, 8)) {
    add(QTV_ImageKind::PNG, [](const Source& s, QTV_ImageHeader& h) { return ReadPng(s, 0, h); });
  } else if (starts("\xFF\xD8\xFF", 3)) {
    add(QTV_ImageKind::JPEG, &ReadJpeg);
  } else if (starts("GIF87a", 6) || starts("GIF89a", 6)) {
    add(QTV_ImageKind::GIF, &ReadGif);
  } else if (starts("BM", 2)) {
    add(QTV_ImageKind::BMP, &ReadBmp);
  } else if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) {
    add(QTV_ImageKind::TIFF, &ReadTiff);
  } else if (have >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') {
    add(QTV_ImageKind::PNM, &ReadPnm);
  } else if (starts("RIFF", 4) && starts("ACON", 4, 8)) {
    add(QTV_ImageKind::ANI, &ReadAni);
  } else if (starts("FORM", 4) && starts("ILBM", 4, 8)) {
    add(QTV_ImageKind::IFF, &ReadIff);
  } else if (starts("/* XPM */", 9)) {
    add(QTV_ImageKind::XPM, &ReadXpm);
  } else {
    if (have >= 1 && b[0] == 0x0A) add(QTV_ImageKind::PCX, &ReadPcx, 1);
    if (starts("\0\0\1\0", 4)) add(QTV_ImageKind::ICO, readIcon, 0);
    if (starts("\0\0\2\0", 4)) add(QTV_ImageKind::CUR, readIcon, 3);
    if (have >= 3 && b[1] <= 1 && (b[2] & ~8) >= 1 && (b[2] & ~8) <= 3 && b[2] <= 11)
      add(QTV_ImageKind::TGA, &ReadTga, 2);
  }
  if (count == 0) return Result::NotAPicture;
  QTV_ImageHeader reported;
  Result reportedResult = Result::NotAPicture;
  int reportedRank = INT_MAX;
  for (int i = 0; i < count; ++i) {
    QTV_ImageHeader attempt;
    attempt.kind = candidates[i].kind;
    const Result result = candidates[i].read(s, attempt);
    if (result == Result::Ok) {
      header = std::move(attempt);
      return result;
    }
    if (candidates[i].rank < reportedRank) {
      reportedRank = candidates[i].rank;
      reported = std::move(attempt);
      reportedResult = result;
    }
  }
  header = std::move(reported);
  return reportedResult;
}

}  // namespace

QTV_ImageHeaderResult QTV_ReadImageHeader(const char* path, QTV_ImageHeader& header) {
  header = QTV_ImageHeader();
  const int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) return Result::NotAPicture;
  struct stat info;
  Result result = Result::NotAPicture;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    result = ReadAny(Source(fd, static_cast<uint64_t>(info.st_size)), header);
  close(fd);
  return result;
}

QTV_ImageHeaderResult QTV_ReadImageHeader(const void* bytes, size_t size, QTV_ImageHeader& header) {
  header = QTV_ImageHeader();
  if (!bytes) size = 0;
  return ReadAny(Source(static_cast<const unsigned char*>(bytes), size), header);
}

const char* QTV_ImageKindName(QTV_ImageKind kind) {
  switch (kind) {
    case QTV_ImageKind::PNG: return "PNG";
    case QTV_ImageKind::JPEG: return "JPEG";
    case QTV_ImageKind::BMP: return "BMP";
    case QTV_ImageKind::GIF: return "GIF";
    case QTV_ImageKind::PCX: return "PCX";
    case QTV_ImageKind::PNM: return "PNM";
    case QTV_ImageKind::TIFF: return "TIFF";
    case QTV_ImageKind::TGA: return "TGA";
    case QTV_ImageKind::IFF: return "IFF";
    case QTV_ImageKind::ICO: return "icon";
    case QTV_ImageKind::CUR: return "cursor";
    case QTV_ImageKind::ANI: return "animated cursor";
    case QTV_ImageKind::XPM: return "XPM";
    case QTV_ImageKind::Unknown: break;
  }
  return "unknown";
}
