// Writing a conversion pack: a configuration with two 4096 x 4096 lookup
// files (192 MiB each) packed by QTV_WriteVarnockPack (substitute geometry,
// members streamed through the zip writer, renamed into place) against zlib's
// raw deflate at the default level of the same member files plus fwrite of
// the result (goal: vs_ref at most 1.2).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/QTV_VarnockPackWriter.h"
#include "bench_support.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "mesh/QTV_Mesh.h"
#include "packs/QTV_VarnockConfiguration.h"

namespace {

constexpr int32_t kSide = 4096;
const char* const kGroups[] = {"Body", "Head"};

// A lookup whose entries wander a little around their own texel, a sixteenth of them empty.
void WriteLookupFile(const std::string& path, int32_t seed) {
  std::vector<QTV_LookupEntry> row(kSide);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      const float jitter = 0.3f * std::sin(0.01f * static_cast<float>(x * 7 + y * 3 + seed));
      row[x] = {(x + 0.5f + jitter) / kSide, (y + 0.5f - jitter) / kSide, (x / 97 + y / 89 + seed) % 500};
      if ((x / 256 + y / 256) % 16 == 3) row[x] = QTV_LookupEntry();
    }
    std::fwrite(row.data(), sizeof(QTV_LookupEntry), row.size(), file);
  }
  std::fclose(file);
}

struct PackScene {
  std::string data, folder;
  VarnockConfiguration configuration;
  QTV_Mesh* source = nullptr;
  QTV_Mesh* dest = nullptr;
  std::vector<std::string> members;  // the files the pack holds, for the reference
};

QTV_Mesh* TriangleMesh() {
  auto* mesh = new QTV_Mesh();
  mesh->SetCounts(3, 3, 1);
  mesh->SetPolygonCornerCount(0, 3);
  for (int k = 0; k < 3; ++k) {
    mesh->SetPolygonCornerVertex(0, k, k);
    mesh->SetPolygonCornerTextureVertex(0, k, k);
  }
  mesh->AfterRawBuild();
  return mesh;
}

PackScene& ThePackScene() {
  static PackScene scene = [] {
    PackScene s;
    s.data = bench::TempPath("pack_bench/");
    s.folder = s.data + "MyConversion/";
    std::filesystem::create_directories(s.folder);
    const auto text = [&](const char* name, const std::string& content) {
      std::ofstream(s.folder + name, std::ios::binary) << content;
    };
    text("settings.ini", "description Bench\n");
    text("DestMapGroups.txt", "group Body 4096 4096\nmat A\ngroup Head 4096 4096\nmat B\n");
    text("SourceBleedIndices.txt", "Skin 1\n");
    text("DestBleedIndices.txt", "A 1\nB 1\n");
    for (int g = 0; g < 2; ++g) WriteLookupFile(s.folder + "_S2D_" + kGroups[g] + ".raw", g * 1000);
    s.configuration.folder = s.folder;
    s.source = TriangleMesh();
    s.dest = TriangleMesh();
    // The reference deflates the members the pack holds (the geometry files as the writer leaves them).
    QTV_WriteVarnockPack(&s.configuration, s.source, s.dest);
    for (const char* name : {"DestMapGroups.txt", "settings.ini", "SourceBleedIndices.txt", "DestBleedIndices.txt",
                             "a01.dat", "source.obj", "_S2D_Body.raw", "_S2D_Head.raw"})
      s.members.push_back(s.folder + name);
    return s;
  }();
  return scene;
}

// zlib's raw deflate of each member in 64 KiB pieces, written with fwrite.
void DeflateMembers(const std::vector<std::string>& members, const std::string& outPath) {
  FILE* out = std::fopen(outPath.c_str(), "wb");
  std::vector<unsigned char> in(1 << 16), buffer(1 << 16);
  for (const std::string& member : members) {
    FILE* file = std::fopen(member.c_str(), "rb");
    if (!file) continue;
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    int flush = Z_NO_FLUSH;
    do {
      const size_t got = std::fread(in.data(), 1, in.size(), file);
      flush = got < in.size() ? Z_FINISH : Z_NO_FLUSH;
      stream.next_in = in.data();
      stream.avail_in = static_cast<uInt>(got);
      do {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        deflate(&stream, flush);
        std::fwrite(buffer.data(), 1, buffer.size() - stream.avail_out, out);
      } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    std::fclose(file);
  }
  std::fclose(out);
}

void BM_VarnockPackWrite(benchmark::State& state) {
  PackScene& s = ThePackScene();
  const std::string pack = s.data + "MyConversion.VKPack";
  const std::string reference = s.data + "reference.bin";
  bench::Pair pair(bench::Versus::kRef);
  bench::AlternatingRounds(
      state, pair,
      [&] {
        std::remove(pack.c_str());  // no question about replacing it
        QTV_WriteVarnockPack(&s.configuration, s.source, s.dest);
      },
      [&] { DeflateMembers(s.members, reference); });
  pair.ReportTimes(state, bench::Unit::kMs);
  std::filesystem::remove_all(s.data);  // 800 MB of lookups, packs and reference output
}

}  // namespace

BENCHMARK(BM_VarnockPackWrite)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
