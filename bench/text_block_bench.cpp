// Data blocks of the text files (Base64 text blocks and zlib data blocks).
//
// Writing is measured against its floor: a plain fwrite of the same bytes,
// unencoded, each side into its own temporary file (vs_floor = ours / floor).
//
// Reading is measured against a plain reference of the same decoding work
// (vs_ref = ours / ref): for a text block, a plain table-driven Base64 decoder
// over the block's characters already in memory; for a data block, zlib's
// inflate alone over the compressed run already in memory. Ours reads the
// block from its file (in the page cache) and allocates its own result, as
// the mesh and property readers do. Two regimes:
//   Warm: buffers are reused (the reference's output, and the allocator's
//         recycled block for ours), and the input sits in the CPU caches.
//   Cold: before each round (untimed) the allocator gives its free memory
//         back to the system and the CPU caches are flushed, so every output
//         page of either side is touched for the first time inside the timed
//         region, and the input comes from memory.
// Counters: ours_MBps and ref_MBps (decoded payload megabytes per second) and
// vs_ref; below 1 ours is faster than the reference.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "object/QTV_BinaryDataBlock.h"
#include "base/QTV_Memory.h"
#include "object/QTV_TextBlock.h"
#include "bench_support.h"

namespace {

std::vector<char> Payload(size_t size) {
  std::vector<char> data(size);
  uint32_t state = 12345;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    // Vertex-like data: smooth floats with noisy low bytes.
    data[i] = (i % 4 == 3) ? static_cast<char>(0x3F) : static_cast<char>(state >> 24);
  }
  return data;
}

enum class Kind { Base64, Zlib };
enum class Regime { Warm, Cold };

void WriteBlock(Kind kind, FILE* file, const std::vector<char>& data) {
  if (kind == Kind::Base64)
    QTV_WriteBinaryTextBlock(file, data.data(), static_cast<int32_t>(data.size()), "vertices");
  else
    QTV_WriteBinaryDataBlock(file, data.data(), data.size(), "verticesBinary");
}

// Gives the allocator's free memory back to the system and pushes the caches'
// content out, so that the next round starts cold.
void ChillDown() {
  static std::vector<char> sweep(64u << 20);
  malloc_trim(0);
  for (size_t i = 0; i < sweep.size(); i += 64) sweep[i] = static_cast<char>(sweep[i] + 1);
  benchmark::ClobberMemory();
}

// ---------------------------------------------------------------------------
// The references

// A plain Base64 decoder: one table look-up per character, four characters to
// three bytes, "=" padding at the end.
struct PlainBase64 {
  unsigned char table[256];
  PlainBase64() {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    memset(table, 0, sizeof(table));
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
  }
  size_t Decode(const char* text, size_t length, unsigned char* out) const {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    size_t o = 0;
    for (size_t i = 0; i + 4 <= length; i += 4) {
      const unsigned v = (unsigned{table[in[i]]} << 18) | (unsigned{table[in[i + 1]]} << 12) |
                         (unsigned{table[in[i + 2]]} << 6) | table[in[i + 3]];
      out[o++] = static_cast<unsigned char>(v >> 16);
      if (in[i + 2] == '=') break;
      out[o++] = static_cast<unsigned char>(v >> 8);
      if (in[i + 3] == '=') break;
      out[o++] = static_cast<unsigned char>(v);
    }
    return o;
  }
};

// The Base64 characters of the first text block of `content` (its data lines joined).
std::string Base64Characters(const std::string& content) {
  size_t p = content.find("Size\t");
  p = content.find('\n', p) + 1;
  std::string text;
  for (size_t end; (end = content.find('\n', p)) != std::string::npos; p = end + 1) {
    std::string line = content.substr(p, end - p);
    if (line.find('}') != std::string::npos) break;
    text += line;
  }
  return text;
}

// The compressed run of the first data block of `content`.
std::string CompressedRun(const std::string& content) {
  const size_t sizeAt = content.find("compressedDataSize\t") + strlen("compressedDataSize\t");
  const size_t size = std::strtoull(content.c_str() + sizeAt, nullptr, 10);
  const size_t start = content.find("DATA_BEGIN\n") + strlen("DATA_BEGIN\n");
  return content.substr(start, size);
}

std::string FileContent(FILE* file) {
  fflush(file);
  rewind(file);
  std::string out;
  char buffer[1 << 16];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) out.append(buffer, n);
  rewind(file);
  return out;
}

// ---------------------------------------------------------------------------
// Writing against fwrite

void BM_DataBlockWrite_VsFwrite(benchmark::State& state, Kind kind) {
  const std::vector<char> data = Payload(static_cast<size_t>(state.range(0)));
  FILE* ours = tmpfile();
  FILE* plain = tmpfile();
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) {
    rewind(ours);
    rewind(plain);
    pair.Round(
        state,
        [&] {
          WriteBlock(kind, ours, data);
          fflush(ours);
        },
        [&] {
          fwrite(data.data(), 1, data.size(), plain);
          fflush(plain);
        });
  }
  pair.ReportRates(state, static_cast<double>(data.size()) / 1e6);
  fclose(ours);
  fclose(plain);
}

// ---------------------------------------------------------------------------
// Reading against the plain decoders

void BM_DataBlockRead_VsRef(benchmark::State& state, Kind kind, Regime regime) {
  const std::vector<char> data = Payload(static_cast<size_t>(state.range(0)));
  FILE* ours = tmpfile();
  WriteBlock(kind, ours, data);
  const std::string content = FileContent(ours);
  // The reference's input, in memory.
  const std::string input = kind == Kind::Base64 ? Base64Characters(content) : CompressedRun(content);
  static const PlainBase64 plain;
  std::vector<unsigned char> warmOutput(data.size() + 1);

  bench::Pair pair(bench::Versus::kRef);
  bool same = true;
  for (auto _ : state) {
    if (regime == Regime::Cold) ChillDown();
    rewind(ours);
    const double seconds = pair.TimeOurs([&] {
      if (kind == Kind::Base64) {
        int32_t length = 0;
        char* buffer = QTV_ReadBinaryTextBlock(ours, &length);
        benchmark::DoNotOptimize(buffer);
        same = same && length == static_cast<int32_t>(data.size());
        QTV_Free(buffer);
      } else {
        char line[1000];
        QTV_ReadTextBlockLine(ours, line);  // the name line, as the caller reads it
        unsigned char* buffer = nullptr;
        int32_t size = 0;
        same = QTV_ReadBinaryDataBlock(ours, &buffer, &size, true) && same;
        benchmark::DoNotOptimize(buffer);
        QTV_Free(buffer);
      }
    });
    if (regime == Regime::Cold) ChillDown();
    pair.TimeOther([&] {
      unsigned char* out = regime == Regime::Cold ? static_cast<unsigned char*>(malloc(data.size() + 1))
                                                  : warmOutput.data();
      if (kind == Kind::Base64) {
        benchmark::DoNotOptimize(plain.Decode(input.data(), input.size(), out));
      } else {
        uLongf outSize = static_cast<uLongf>(data.size());
        benchmark::DoNotOptimize(uncompress(out, &outSize, reinterpret_cast<const Bytef*>(input.data()),
                                            static_cast<uLong>(input.size())));
      }
      benchmark::DoNotOptimize(out);
      if (regime == Regime::Cold) free(out);
    });
    state.SetIterationTime(seconds);
  }
  if (!same) state.SkipWithError("a block did not read back");
  pair.ReportRates(state, static_cast<double>(data.size()) / 1e6);
  fclose(ours);
}

}  // namespace

BENCHMARK_CAPTURE(BM_DataBlockWrite_VsFwrite, Base64, Kind::Base64)->Arg(1 << 16)->Arg(4 << 20)->UseManualTime();
BENCHMARK_CAPTURE(BM_DataBlockWrite_VsFwrite, Zlib, Kind::Zlib)->Arg(1 << 16)->Arg(4 << 20)->UseManualTime();
BENCHMARK_CAPTURE(BM_DataBlockRead_VsRef, Base64Warm, Kind::Base64, Regime::Warm)
    ->Arg(1 << 16)->Arg(4 << 20)->UseManualTime();
BENCHMARK_CAPTURE(BM_DataBlockRead_VsRef, Base64Cold, Kind::Base64, Regime::Cold)->Arg(4 << 20)->UseManualTime();
BENCHMARK_CAPTURE(BM_DataBlockRead_VsRef, ZlibWarm, Kind::Zlib, Regime::Warm)
    ->Arg(1 << 16)->Arg(4 << 20)->UseManualTime();
BENCHMARK_CAPTURE(BM_DataBlockRead_VsRef, ZlibCold, Kind::Zlib, Regime::Cold)->Arg(4 << 20)->UseManualTime();
