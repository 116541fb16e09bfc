// Data blocks of the text files (Base64 text and zlib data blocks) against
// their floor: a plain fwrite / fread of the same bytes, unencoded. Each
// iteration writes (or reads) our block, then the floor's bytes, each into (or
// from) its own temporary file.
// Counters: ours_MBps, floor_MBps (payload megabytes per second) and vs_floor =
// ours / floor (1 would be free encoding).
#include <benchmark/benchmark.h>

#include <cstdio>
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

void WriteBlock(Kind kind, FILE* file, const std::vector<char>& data) {
  if (kind == Kind::Base64)
    QTV_WriteBinaryTextBlock(file, data.data(), static_cast<int32_t>(data.size()), "vertices");
  else
    QTV_WriteBinaryDataBlock(file, data.data(), data.size(), "verticesBinary");
}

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

void BM_DataBlockRead_VsFread(benchmark::State& state, Kind kind) {
  std::vector<char> data = Payload(static_cast<size_t>(state.range(0)));
  FILE* ours = tmpfile();
  FILE* plain = tmpfile();
  WriteBlock(kind, ours, data);
  fwrite(data.data(), 1, data.size(), plain);
  std::vector<char> readBack(data.size());
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) {
    rewind(ours);
    rewind(plain);
    pair.Round(
        state,
        [&] {
          if (kind == Kind::Base64) {
            int32_t length = 0;
            char* buffer = QTV_ReadBinaryTextBlock(ours, &length);
            benchmark::DoNotOptimize(buffer);
            QTV_Free(buffer);
          } else {
            char line[1000];
            QTV_ReadTextBlockLine(ours, line);  // the name line, as the caller reads it
            unsigned char* buffer = nullptr;
            int32_t size = 0;
            benchmark::DoNotOptimize(QTV_ReadBinaryDataBlock(ours, &buffer, &size, true));
            QTV_Free(buffer);
          }
        },
        [&] { benchmark::DoNotOptimize(fread(readBack.data(), 1, readBack.size(), plain)); });
  }
  pair.ReportRates(state, static_cast<double>(data.size()) / 1e6);
  fclose(ours);
  fclose(plain);
}

}  // namespace

BENCHMARK_CAPTURE(BM_DataBlockWrite_VsFwrite, Base64, Kind::Base64)->Arg(1 << 16)->Arg(4 << 20)->UseManualTime();
BENCHMARK_CAPTURE(BM_DataBlockRead_VsFread, Base64, Kind::Base64)->Arg(1 << 16)->Arg(4 << 20)->UseManualTime();
BENCHMARK_CAPTURE(BM_DataBlockWrite_VsFwrite, Zlib, Kind::Zlib)->Arg(1 << 16)->Arg(4 << 20)->UseManualTime();
BENCHMARK_CAPTURE(BM_DataBlockRead_VsFread, Zlib, Kind::Zlib)->Arg(1 << 16)->Arg(4 << 20)->UseManualTime();
