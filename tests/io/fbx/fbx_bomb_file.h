// A binary FBX file of about 1 MB whose arrays truly inflate to a GiB, for
// the tests of what reading such a file may take.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "fbx/QTV_FbxDocument.h"

// The binary form of an ASCII FBX box (`text`) with a "Bomb" record that
// holds a compressed array of 2^27 doubles (1 GiB of zeros) in about 1 MB:
// the zeros are deflated a MiB at a time with
// a full flush, after which every MiB gives the same bytes, so the stream is
// put together from those pieces without deflating the whole GiB.
inline std::string FbxBoxWithCompressedBomb(const std::string& text) {
  QTV_FbxDocument document;
  std::string error;
  EXPECT_TRUE(document.Parse(text.data(), text.size(), "box.fbx", error)) << error;
  std::string file = document.ToBinary();
  constexpr uint32_t kDoubles = uint32_t(1) << 27;
  constexpr size_t kPiece = size_t(1) << 20;
  const std::string zeros(kPiece, '\0');
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
  auto deflatePiece = [&] {
    std::string out(kPiece, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FULL_FLUSH), Z_OK);
    EXPECT_EQ(stream.avail_in, 0u);
    const size_t produced = kPiece - std::min<size_t>(kPiece, stream.avail_out);
    return out.substr(0, produced);
  };
  std::string packed = deflatePiece();
  const std::string repeated = deflatePiece();
  EXPECT_EQ(deflatePiece(), repeated);
  deflateEnd(&stream);
  const size_t pieces = size_t(kDoubles) * 8 / kPiece;
  for (size_t i = 1; i < pieces; ++i) packed += repeated;
  // The last block (empty, fixed codes), then the Adler-32 of the zeros.
  packed += std::string("\x03\x00", 2);
  const uint32_t adler = ((static_cast<uint32_t>((uint64_t(kDoubles) * 8) % 65521u)) << 16) | 1u;
  for (int shift = 24; shift >= 0; shift -= 8) packed.push_back(static_cast<char>((adler >> shift) & 0xff));
  // The record goes in before the closing null record of the top level.
  size_t at = 27;
  for (;;) {
    uint32_t end = 0;
    std::memcpy(&end, file.data() + at, 4);
    if (end == 0) break;
    at = end;
  }
  std::string properties;
  properties.push_back('d');
  auto put = [&](uint32_t v) { properties.append(reinterpret_cast<const char*>(&v), 4); };
  put(kDoubles);
  put(1);
  put(static_cast<uint32_t>(packed.size()));
  properties += packed;
  std::string record;
  auto field = [&](uint32_t v) { record.append(reinterpret_cast<const char*>(&v), 4); };
  field(static_cast<uint32_t>(at + 12 + 1 + 4 + properties.size()));
  field(1);
  field(static_cast<uint32_t>(properties.size()));
  record.push_back(4);
  record += "Bomb";
  record += properties;
  file.insert(at, record);
  return file;
}
