// Image loading and bilinear resampling against the toolkit's own image class:
//  - QTV_LoadImageFile of a 4096 x 4096 PNG (into a bottom-up RGBA buffer)
//    against wxImage::LoadFile of the same file;
//  - ResizeImage of a 4096 x 4096 RGBA buffer to 2048 x 2048 and to 8192 x 8192
//    against wxImage::Rescale with wxIMAGE_QUALITY_BILINEAR of the same picture
//    (RGB plus alpha). Both sides allocate their result inside the timing.
// Ours and the toolkit alternate, one each per iteration.
// Counters: ours_ms, ref_ms and vs_ref = ours / reference (below 1: ours is
// faster).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <wx/image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/QTV_ImageLoader.h"
#include "graphics/QTV_ImageSaver.h"
#include "base/QTV_Memory.h"
#include "bench_support.h"

namespace {

constexpr int kSide = 4096;

// A smooth picture with some noise, so that the PNG compresses as a texture would.
std::vector<unsigned char> MakeRgba(int side) {
  std::vector<unsigned char> rgba(static_cast<size_t>(side) * side * 4);
  uint32_t seed = 2463534242u;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      unsigned char* p = &rgba[(static_cast<size_t>(y) * side + x) * 4];
      p[0] = static_cast<unsigned char>((x >> 4) + (seed & 7));
      p[1] = static_cast<unsigned char>((y >> 4) + ((seed >> 3) & 7));
      p[2] = static_cast<unsigned char>(((x + y) >> 5) + ((seed >> 6) & 7));
      p[3] = static_cast<unsigned char>(255 - ((x * y) >> 16));
    }
  return rgba;
}

const std::vector<unsigned char>& SourceRgba() {
  static const std::vector<unsigned char> rgba = MakeRgba(kSide);
  return rgba;
}

// The same picture as a toolkit image (top-down RGB plus alpha).
wxImage SourceImage() {
  const std::vector<unsigned char>& rgba = SourceRgba();
  wxImage image(kSide, kSide, false);
  image.SetAlpha();
  unsigned char* rgb = image.GetData();
  unsigned char* alpha = image.GetAlpha();
  for (int y = 0; y < kSide; ++y) {
    const unsigned char* in = &rgba[static_cast<size_t>(kSide - 1 - y) * kSide * 4];
    for (int x = 0; x < kSide; ++x, in += 4) {
      const size_t i = static_cast<size_t>(y) * kSide + x;
      memcpy(rgb + i * 3, in, 3);
      alpha[i] = in[3];
    }
  }
  return image;
}

// The 4096 x 4096 PNG, written once per run into the temporary folder.
const std::string& SourcePng() {
  static const std::string path = [] {
    std::string p = bench::TempPath("ternvale_image_bench_" + std::to_string(getpid()) + ".png");
    SaveMapToFile(p.c_str(), SourceRgba().data(), kSide, kSide, true);
    std::atexit([] { std::remove(SourcePng().c_str()); });
    return p;
  }();
  return path;
}

void BM_LoadPng_VsWxImage(benchmark::State& state) {
  QTV_InitImageHandlers();
  const std::string& path = SourcePng();
  const wxString wxPath = wxString::FromUTF8(path.c_str());
  bench::Pair pair(bench::Versus::kRef);
  bool loaded = true;
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          unsigned char* pixels = nullptr;
          int width = 0, height = 0;
          loaded = QTV_LoadImageFile(path.c_str(), &pixels, &width, &height, nullptr, false);
          if (!loaded) return;
          benchmark::DoNotOptimize(pixels[0]);
          QTV_Free(pixels);
        },
        [&] {
          wxImage image;
          image.LoadFile(wxPath, wxBITMAP_TYPE_PNG);
          benchmark::DoNotOptimize(image.GetData()[0]);
        });
    if (!loaded) {
      state.SkipWithError("QTV_LoadImageFile failed");
      return;
    }
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_LoadPng_VsWxImage)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_ResizeBilinear_VsWxRescale(benchmark::State& state) {
  const int target = static_cast<int>(state.range(0));
  const std::vector<unsigned char>& src = SourceRgba();
  const wxImage source = SourceImage();
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          auto* dst = static_cast<unsigned char*>(QTV_Malloc(static_cast<uint64_t>(target) * target * 4));
          ResizeImage(dst, target, target, src.data(), kSide, kSide, 4);
          benchmark::DoNotOptimize(dst[0]);
          QTV_Free(dst);
        },
        [&] {
          wxImage copy = source;  // shares the data; Rescale makes a new image
          copy.Rescale(target, target, wxIMAGE_QUALITY_BILINEAR);
          benchmark::DoNotOptimize(copy.GetData()[0]);
        });
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_ResizeBilinear_VsWxRescale)
    ->Arg(2048)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

}  // namespace
