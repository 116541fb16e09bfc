// Builds small zip archives in memory for the file tests: stored entries as
// they are, deflated ones through zlib's raw deflate (window bits -15).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qtv_test_deflate.h"

namespace zip_fixture {

// Brace lists such as {"empty.txt", "", 8} fill the members in this order, so a new member belongs
// at the end. A folder has no flag of its own: only the trailing slash in its name marks it.
struct Entry {
  std::string name;
  std::string data;
  uint16_t method = 8;     // 0 stored, 8 deflated, anything else stored raw under that number
  uint16_t flags = 0;
  bool wrongCrc = false;
};

// Zip entries hold a bare deflate stream with no zlib header or trailer; the checksum is in the
// zip headers instead.
inline std::string Deflate(const std::string& data) { return QTV_TestDeflate(data, -15, Z_BEST_COMPRESSION); }

// Writes the low byte first whatever the host's byte order. Higher bits are dropped, so a length
// of 70000 would be stored as 4464; keep names, comments and entry counts below 65536.
inline void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// Offsets of the parts of a built archive, for tests that damage them.
struct Layout {
  std::vector<size_t> localHeaders;
  std::vector<size_t> directoryHeaders;
  size_t directoryOffset = 0;
  size_t endRecord = 0;
};

// Local headers and bodies go straight to `out` while the matching directory records gather in
// `directory`, because the directory has to follow the last body and needs each local header's
// offset.
inline std::string Build(const std::vector<Entry>& entries, const std::string& comment = "", Layout* layout = nullptr) {
  std::string out, directory;
  Layout l;
  for (const Entry& e : entries) {
    std::string body = e.method == 8 ? Deflate(e.data) : e.data;
    uint32_t crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()),
                                               static_cast<uInt>(e.data.size())));
    // Flipping one bit makes the value certain to differ from the real checksum. Both headers get
    // the same wrong number, so only a check against the unpacked data can notice it.
    if (e.wrongCrc) crc ^= 1;
    size_t offset = out.size();
    l.localHeaders.push_back(offset);
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, e.flags);
    Put16(out, e.method);
    Put32(out, 0);  // time and date
    Put32(out, crc);
    Put32(out, static_cast<uint32_t>(body.size()));
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);
    out += e.name;
    out += body;

    Put32(directory, 0x02014b50);
    Put16(directory, 20);
    Put16(directory, 20);
    Put16(directory, e.flags);
    Put16(directory, e.method);
    Put32(directory, 0);
    Put32(directory, crc);
    Put32(directory, static_cast<uint32_t>(body.size()));
    Put32(directory, static_cast<uint32_t>(e.data.size()));
    Put16(directory, static_cast<uint32_t>(e.name.size()));
    Put16(directory, 0);  // extra
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, static_cast<uint32_t>(offset));
    directory += e.name;
  }
  l.directoryOffset = out.size();
  size_t at = 0;
  for (const Entry& e : entries) {
    l.directoryHeaders.push_back(l.directoryOffset + at);
    // A directory record is 46 fixed bytes plus the name, as extra field and comment are empty.
    // With names of 7 and 17 bytes the second record starts 53 bytes into the directory and the
    // third 116.
    at += 46 + e.name.size();
  }
  out += directory;
  l.endRecord = out.size();
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(directory.size()));
  Put32(out, static_cast<uint32_t>(l.directoryOffset));
  Put16(out, static_cast<uint32_t>(comment.size()));
  out += comment;
  if (layout) *layout = l;
  return out;
}

// Overwrites in place, so the length and the Layout offsets stay valid. The caller must keep at +
// 3 inside the string.
inline void Poke32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void Poke16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first in the condition so that it happens even after a short write; buffered
  // bytes may also fail only at this point.
  return fclose(f) == 0 && ok;
}

inline std::string ReadAll(FILE* f) {
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  return out;
}

// Some kilobytes of text that compresses, then noise that does not.
inline std::string SampleData(size_t size, unsigned seed = 1) {
  std::string s;
  s.reserve(size);
  uint32_t x = seed;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    // Each letter repeats seven times, so the pattern starts over after 182 bytes. The noise takes
    // the top byte because the low bits of such a generator repeat quickly. Unsigned wrap-around
    // makes the same seed give the same bytes.
    s += i < size / 2 ? static_cast<char>('a' + (i / 7) % 26) : static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace zip_fixture
