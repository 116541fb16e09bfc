// The OBJ export of a mesh of about a million triangles (a 708 × 708 grid
// cut into triangles, with texture vertices) against a reference that writes
// the same lines with std::to_chars and fwrite from flat arrays. Both sides
// end the same way: the data flushed and synced, the file renamed over its
// target, as the export's safe writer does.
//
// Counters: vs_ref (our time / the reference's; goal ≤ 1.5), ours_ms,
// ref_ms, and both files' sizes (equal when the lines are the same).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "export/QTV_ObjExport.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"

namespace {

constexpr int kSide = 708;  // (708 − 1)² × 2 = 999 698 triangles

// Builds the mesh both sides export by writing straight into its arrays. The caller owns the
// result and deletes it.
QTV_Mesh* MakeTriangleGrid() {
  auto* mesh = new QTV_Mesh(nullptr);
  const int cells = (kSide - 1) * (kSide - 1);
  // The sizes come first because the loops below write by index into these arrays. There is one
  // texture vertex per position, so a single index serves both.
  mesh->SetCounts(kSide * kSide, kSide * kSide, cells * 2);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      float* p = mesh->GetBasePositions()[y * kSide + x];
      p[0] = static_cast<float>(x) * 0.013f;
      p[1] = static_cast<float>(y) * 0.017f;
      // A small ripple from 0 to 0.010 keeps the grid from being flat: x = 1, y = 2 gives 13 % 11
      // = 2, so a height of 0.002.
      p[2] = static_cast<float>((x * 7 + y * 3) % 11) * 0.001f;
      float* t = mesh->GetTextureVertices()[y * kSide + x];
      t[0] = static_cast<float>(x) / (kSide - 1);
      t[1] = static_cast<float>(y) / (kSide - 1);
    }
  int p = 0;
  for (int y = 0; y + 1 < kSide; ++y)
    for (int x = 0; x + 1 < kSide; ++x) {
      // For the first cell a = 0, b = 1, c = 709, d = 708, giving (0, 1, 709) and (0, 709, 708):
      // two triangles that share the diagonal a to c and wind the same way.
      const int a = y * kSide + x, b = a + 1, c = a + kSide + 1, d = a + kSide;
      const int triangles[2][3] = {{a, b, c}, {a, c, d}};
      for (const auto& t : triangles) {
        mesh->SetPolygonCornerCount(p, 3);
        for (int k = 0; k < 3; ++k) {
          mesh->SetPolygonCornerVertex(p, k, t[k]);
          mesh->SetPolygonCornerTextureVertex(p, k, t[k]);
        }
        ++p;
      }
    }
  mesh->AfterRawBuild();
  return mesh;
}

// The same lines from flat arrays: the reference.
struct Reference {
  std::vector<float> positions, normals, uvs;
  std::vector<int32_t> corners;  // three per triangle
  std::string material, group;

  // Copies everything out of the mesh up front, so that Write reads only flat arrays. Three
  // corners are read from each polygon, so the mesh must hold triangles only.
  explicit Reference(QTV_Mesh* mesh) {
    const int32_t n = mesh->GetVertexCount();
    positions.assign(mesh->GetDisplayedPositions().GetData(), mesh->GetDisplayedPositions().GetData() + 3 * n);
    normals.assign(mesh->GetVertexNormals().GetData(), mesh->GetVertexNormals().GetData() + 3 * n);
    const int32_t t = mesh->GetTextureVertexCount();
    uvs.assign(mesh->GetTextureVertices().GetData(), mesh->GetTextureVertices().GetData() + 2 * t);
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p)
      for (int32_t c = 0; c < 3; ++c) corners.push_back(mesh->GetPolygonCornerVertex(p, c));
    if (QTV_Material* m = mesh->GetMaterialAt(0)) material = m->GetName();
    if (QTV_Group2* g = mesh->GetGroup(0)) group = g->GetName();
  }

  // Writes to a temporary name and renames at the end, so the target is replaced only by a file
  // whose flush, sync and close succeeded.
  bool Write(const std::string& path) const {
    const std::string temporary = path + ".ref-tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) return false;
    // Roomy enough for the longest line: a float in this format takes at most 49 characters (sign,
    // 39 digits, point, 8 decimals), so a normal's line stays within 153.
    char line[256];
    auto put = [&](char* end) { std::fwrite(line, 1, static_cast<size_t>(end - line), file); };
    auto fixed = [](char* at, float v) {
      return std::to_chars(at, at + 64, static_cast<double>(v), std::chars_format::fixed, 8).ptr;
    };
    std::fputs("# This OBJ file was exported from Ternvale\nmtllib export_ref.mtl\n", file);
    std::fprintf(file, "# Vertex Count %d\n", static_cast<int>(positions.size() / 3));
    for (const char* keyword : {"v ", "vn "}) {
      // The second character tells the keywords apart: a space in "v ", an n in "vn ".
      const std::vector<float>& values = keyword[1] == 'n' ? normals : positions;
      for (size_t i = 0; i < values.size(); i += 3) {
        char* at = std::copy(keyword, keyword + std::strlen(keyword), line);
        at = fixed(at, values[i]);
        *at++ = ' ';
        at = fixed(at, values[i + 1]);
        *at++ = ' ';
        at = fixed(at, values[i + 2]);
        *at++ = '\n';
        put(at);
      }
    }
    for (size_t i = 0; i < uvs.size(); i += 2) {
      char* at = std::copy_n("vt ", 3, line);
      at = fixed(at, uvs[i]);
      *at++ = ' ';
      at = fixed(at, uvs[i + 1]);
      *at++ = '\n';
      put(at);
    }
    std::fprintf(file, "usemtl %s\ng %s\n", material.c_str(), group.c_str());
    for (size_t i = 0; i < corners.size(); i += 3) {
      char* at = line;
      *at++ = 'f';
      for (size_t k = 0; k < 3; ++k) {
        // OBJ indices count from 1. The one number stands for position, texture vertex and normal
        // alike, which holds because the grid gives them equal indices: corners 0, 1, 709 become
        // "f 1/1/1 2/2/2 710/710/710".
        const int32_t v = corners[i + k] + 1;
        *at++ = ' ';
        at = std::to_chars(at, at + 16, v).ptr;
        *at++ = '/';
        at = std::to_chars(at, at + 16, v).ptr;
        *at++ = '/';
        at = std::to_chars(at, at + 16, v).ptr;
      }
      *at++ = '\n';
      put(at);
    }
    // fflush has to precede fsync, which syncs only what has already left the stdio buffer.
    const bool ok = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    // fclose stands first so that the file is closed even when the flush or sync failed; the
    // rename is then skipped.
    return std::fclose(file) == 0 && ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  }
};

long long FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

void BM_Export_ObjMillionTriangles_VsToChars(benchmark::State& state) {
  QTV_Mesh* mesh = MakeTriangleGrid();
  const Reference reference(mesh);
  const std::string ours = bench::TempPath("export_ours.OBJ");
  const std::string ref = bench::TempPath("export_ref.OBJ");
  bench::Pair pair(bench::Versus::kRef);
  bool ok = true;
  // Each call stands before "&& ok", so a side still does its full work after an earlier failure,
  // and one failure keeps ok false.
  bench::AlternatingRounds(
      state, pair, [&] { ok = ExportObjectFile(mesh, ours.c_str(), false, true) && ok; },
      [&] { ok = reference.Write(ref) && ok; });
  // No return here: the clean-up below still has to run.
  if (!ok) state.SkipWithError("a side could not write its file");
  state.counters["triangles"] = mesh->GetPolygonCount();
  // The sizes must be read before the files are removed below; a missing file shows as a tiny
  // negative number.
  state.counters["ours_MB"] = static_cast<double>(FileSize(ours)) / 1e6;
  state.counters["ref_MB"] = static_cast<double>(FileSize(ref)) / 1e6;
  pair.ReportTimes(state, bench::Unit::kMs);
  for (const std::string& path : {ours, ref, bench::TempPath("export_ours.mtl")}) std::remove(path.c_str());
  delete mesh;
}

}  // namespace

// Manual time makes the library report the time handed to it for each round instead of timing the
// whole loop body, which runs both sides.
BENCHMARK(BM_Export_ObjMillionTriangles_VsToChars)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();
