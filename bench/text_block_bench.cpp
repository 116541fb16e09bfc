// Data blocks of the text files against a plain fwrite / fread of the same bytes.
// Each benchmark times our block and the reference in the same iteration and
// reports both rates and the ratio (ours / reference; 1 means as fast).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "object/QTV_BinaryDataBlock.h"
#include "base/QTV_Memory.h"
#include "object/QTV_TextBlock.h"

namespace {

using Clock = std::chrono::steady_clock;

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

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void Report(benchmark::State& state, size_t bytes, double ours, double reference) {
  const double mb = static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["ours_MB/s"] = mb / ours;
  state.counters["fwrite_fread_MB/s"] = mb / reference;
  state.counters["ratio"] = reference / ours;
}

enum class Kind { Base64, Zlib };

void WriteBlock(Kind kind, FILE* file, const std::vector<char>& data) {
  if (kind == Kind::Base64)
    QTV_WriteBinaryTextBlock(file, data.data(), static_cast<int32_t>(data.size()), "vertices");
  else
    QTV_WriteBinaryDataBlock(file, data.data(), data.size(), "verticesBinary");
}

void BM_DataBlockWrite(benchmark::State& state, Kind kind) {
  const std::vector<char> data = Payload(static_cast<size_t>(state.range(0)));
  FILE* ours = tmpfile();
  FILE* reference = tmpfile();
  double oursSeconds = 0, referenceSeconds = 0;
  for (auto _ : state) {
    rewind(ours);
    rewind(reference);
    const auto t0 = Clock::now();
    WriteBlock(kind, ours, data);
    fflush(ours);
    const auto t1 = Clock::now();
    fwrite(data.data(), 1, data.size(), reference);
    fflush(reference);
    const auto t2 = Clock::now();
    oursSeconds += Seconds(t0, t1);
    referenceSeconds += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  Report(state, data.size(), oursSeconds, referenceSeconds);
  fclose(ours);
  fclose(reference);
}

void BM_DataBlockRead(benchmark::State& state, Kind kind) {
  std::vector<char> data = Payload(static_cast<size_t>(state.range(0)));
  FILE* ours = tmpfile();
  FILE* reference = tmpfile();
  WriteBlock(kind, ours, data);
  fwrite(data.data(), 1, data.size(), reference);
  std::vector<char> readBack(data.size());
  double oursSeconds = 0, referenceSeconds = 0;
  for (auto _ : state) {
    rewind(ours);
    rewind(reference);
    const auto t0 = Clock::now();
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
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(fread(readBack.data(), 1, readBack.size(), reference));
    const auto t2 = Clock::now();
    oursSeconds += Seconds(t0, t1);
    referenceSeconds += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  Report(state, data.size(), oursSeconds, referenceSeconds);
  fclose(ours);
  fclose(reference);
}

}  // namespace

BENCHMARK_CAPTURE(BM_DataBlockWrite, Base64, Kind::Base64)->Arg(1 << 16)->Arg(4 << 20)->UseManualTime();
BENCHMARK_CAPTURE(BM_DataBlockRead, Base64, Kind::Base64)->Arg(1 << 16)->Arg(4 << 20)->UseManualTime();
BENCHMARK_CAPTURE(BM_DataBlockWrite, Zlib, Kind::Zlib)->Arg(1 << 16)->Arg(4 << 20)->UseManualTime();
BENCHMARK_CAPTURE(BM_DataBlockRead, Zlib, Kind::Zlib)->Arg(1 << 16)->Arg(4 << 20)->UseManualTime();
