// Figure-content files: a synthetic character file of 2 M lines (actors with
// channel blocks and delta blocks), read into node trees and written back,
// and a 200 MB gzip file inflated into a file.
//
//   Tree read, loading form: vs_ref against plain fgets with a first-word
//     split of every line (goal at most 1.5); the loading form leaves the
//     delta lines out of the tree.
//   Tree read, verbatim form: the same reference (goal at most 3): a node for
//     every line.
//   Tree write: vs_floor against fwrite of the same bytes (goal at most 2).
//   Inflate: QTV_DecompressFileToFile vs_ref against zlib's gzread into
//     fwrite of the same file (goal at most 1.1); peak_MB shows that memory
//     stays flat.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench_support.h"
#include "content/QTV_CR2TreeFile.h"
#include "content/QTV_CR2TreeNode.h"
#include "files/QTV_Compression.h"

namespace {

// A character file of about `lines` lines: actors with a channel block each
// and, every other actor, a block of delta lines.
const std::string& CharacterFile(size_t lines) {
  static std::string path;
  if (!path.empty()) return path;
  path = bench::TempPath("bench_figure_file.cr2");
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("{\nversion\n\t{\n\tnumber 4.01\n\t}\nfigureResFile :Runtime:Geometries:Fig:body.obj\n", f);
  size_t written = 6;
  for (int actor = 0; written < lines; ++actor) {
    std::fprintf(f, "actor part%d:1\n\t{\n\tname part%d\n\tchannels\n\t\t{\n", actor, actor);
    for (int c = 0; c < 20; ++c) std::fprintf(f, "\t\ttargetGeom shape%d\n\t\t\t{\n\t\t\tk 0 0.25\n\t\t\t}\n", c);
    std::fputs("\t\t}\n", f);
    written += 7 + 20 * 4;
    if (actor % 2 == 0) {
      std::fputs("\tdeltas\n\t\t{\n", f);
      for (int d = 0; d < 2000; ++d) std::fprintf(f, "\t\td %d 0.001 -0.002 0.0005\n", d);
      std::fputs("\t\t}\n", f);
      written += 2003;
    }
    std::fputs("\t}\n", f);
    ++written;
  }
  std::fputs("}\n", f);
  std::fclose(f);
  return path;
}

// The reference: every line read with fgets and split at its first word.
size_t ReadLinesPlain(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  char line[1000], word[1000];
  size_t words = 0;
  while (std::fgets(line, sizeof line, f)) {
    const char* at = line;
    while (*at == ' ' || *at == '\t') ++at;
    size_t n = 0;
    while (at[n] && at[n] != ' ' && at[n] != '\t' && at[n] != '\n' && at[n] != '\r') ++n;
    std::memcpy(word, at, n);
    word[n] = 0;
    words += n > 0;
  }
  std::fclose(f);
  return words;
}

void BM_FigureTreeRead_VsRef(benchmark::State& state, bool verbatim) {
  const std::string& path = CharacterFile(2000000);
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state)
    pair.Round(
        state, [&] { std::unique_ptr<QTV_CR2TreeNode> root(ImportCR2Tree(path.c_str(), verbatim)); },
        [&] { benchmark::DoNotOptimize(ReadLinesPlain(path)); });
  pair.ReportTimes(state, bench::Unit::kMs);
  pair.ReportRatio(state);
}

void BM_FigureTreeWrite_VsFwrite(benchmark::State& state) {
  const std::string& path = CharacterFile(2000000);
  std::unique_ptr<QTV_CR2TreeNode> root(ImportCR2Tree(path.c_str(), true));
  FILE* ours = std::tmpfile();
  WriteCR2Tree(ours, root->FirstChild(), 0);
  const long size = std::ftell(ours);
  std::string bytes(static_cast<size_t>(size), '\0');
  std::rewind(ours);
  std::fread(bytes.data(), 1, bytes.size(), ours);
  FILE* plain = std::tmpfile();
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) {
    std::rewind(ours);
    std::rewind(plain);
    pair.Round(
        state,
        [&] {
          WriteCR2Tree(ours, root->FirstChild(), 0);
          std::fflush(ours);
        },
        [&] {
          std::fwrite(bytes.data(), 1, bytes.size(), plain);
          std::fflush(plain);
        });
  }
  pair.ReportRates(state, static_cast<double>(size) / 1e6);
  std::fclose(ours);
  std::fclose(plain);
}

void BM_InflateFile_VsZlib(benchmark::State& state) {
  const std::string source = bench::TempPath("bench_inflate_source.gz");
  const size_t total = size_t(200) << 20;
  {
    gzFile out = gzopen(source.c_str(), "wb6");
    std::string chunk;
    for (int i = 0; chunk.size() < (size_t(1) << 20); ++i) chunk += "v " + std::to_string(i * 7919 % 100003) + " 0.5 -0.25\n";
    for (size_t done = 0; done < total; done += chunk.size()) gzwrite(out, chunk.data(), static_cast<unsigned>(chunk.size()));
    gzclose(out);
  }
  const std::string oursTarget = bench::TempPath("bench_inflate_ours.out");
  const std::string refTarget = bench::TempPath("bench_inflate_ref.out");
  bench::Pair pair(bench::Versus::kRef);
  bench::ResetPeak();
  const double before = bench::PeakMB();
  for (auto _ : state)
    pair.Round(
        state, [&] { QTV_DecompressFileToFile(source.c_str(), oursTarget.c_str()); },
        [&] {
          gzFile in = gzopen(source.c_str(), "rb");
          FILE* out = std::fopen(refTarget.c_str(), "wb");
          std::string buffer(size_t(1) << 20, '\0');
          int got;
          while ((got = gzread(in, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
            std::fwrite(buffer.data(), 1, static_cast<size_t>(got), out);
          std::fclose(out);
          gzclose(in);
        });
  state.counters["peak_growth_MB"] = bench::PeakMB() - before;
  pair.ReportRates(state, static_cast<double>(total) / 1e6);
  std::remove(source.c_str());
  std::remove(oursTarget.c_str());
  std::remove(refTarget.c_str());
}

}  // namespace

BENCHMARK_CAPTURE(BM_FigureTreeRead_VsRef, loading, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FigureTreeRead_VsRef, verbatim, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FigureTreeWrite_VsFwrite)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateFile_VsZlib)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
