// The built program's window on the X display, for the tests that run it:
// the screen read from the X server the program draws on (Xlib, loaded at run
// time), the viewports the program reports, the outline of a mesh projected
// through each viewport's camera, and the run that takes the screenshot.
// Include it last: Xlib's macros would clash with the engine's names.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
#include "qtv_test_data.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ternvale_program {

// The whole screen as RGB rows; empty when the display cannot be read.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::array<unsigned char, 3>> pixels;
  const std::array<unsigned char, 3>& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Screenshot TakeScreenshot() {
  Screenshot shot;
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!xlib) return shot;
  auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
  auto close = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
  auto attributes = reinterpret_cast<Status (*)(Display*, Window, XWindowAttributes*)>(dlsym(xlib, "XGetWindowAttributes"));
  auto image = reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
      dlsym(xlib, "XGetImage"));
  Display* display = open && close && attributes && image ? open(nullptr) : nullptr;
  if (display) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes a{};
    attributes(display, root, &a);
    if (XImage* picture = image(display, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
      shot.width = a.width;
      shot.height = a.height;
      shot.pixels.resize(static_cast<size_t>(a.width) * a.height);
      for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
          const unsigned long p = XGetPixel(picture, x, y);
          shot.pixels[static_cast<size_t>(y) * a.width + x] = {static_cast<unsigned char>((p >> 16) & 255),
                                                               static_cast<unsigned char>((p >> 8) & 255),
                                                               static_cast<unsigned char>(p & 255)};
        }
      XDestroyImage(picture);
    }
    close(display);
  }
  dlclose(xlib);
  return shot;
}

// The mesh's vertices and triangles as the OBJ file gives them (faces fanned).
struct ObjMesh {
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<int, 3>> triangles;
};

inline ObjMesh ReadObj(const std::string& path) {
  ObjMesh mesh;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "v") {
      std::array<double, 3> v{};
      words >> v[0] >> v[1] >> v[2];
      mesh.vertices.push_back(v);
    } else if (tag == "f") {
      std::vector<int> corners;
      for (std::string corner; words >> corner;) {
        const int index = std::atoi(corner.c_str());
        corners.push_back(index < 0 ? static_cast<int>(mesh.vertices.size()) + index : index - 1);
      }
      for (size_t i = 2; i < corners.size(); ++i) mesh.triangles.push_back({corners[0], corners[i - 1], corners[i]});
    }
  }
  return mesh;
}

// A viewport as the program reports it: its rectangle on the screen and its
// camera's scene-to-normalised matrix (column by column).
struct ViewportReport {
  int x = 0, y = 0, width = 0, height = 0;
  std::array<double, 16> matrix{};
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Near(int px, int py, int band) const {
    return px >= x - band && px < x + width + band && py >= y - band && py < y + height + band;
  }
};

// The viewports and the windows over the canvas that the program's
// "viewports" step reports.
struct CanvasReport {
  std::vector<ViewportReport> viewports;
  std::vector<Rect> windowsOver;
};

inline CanvasReport ParseCanvasReport(const std::string& out) {
  CanvasReport report;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::string word;
    if (const size_t at = line.find("Viewport "); at != std::string::npos && line.find(" matrix ") != std::string::npos) {
      std::istringstream in(line.substr(at));
      int index = 0;
      ViewportReport v;
      in >> word >> index >> word >> v.x >> v.y >> word >> v.width >> v.height >> word;
      for (double& m : v.matrix) in >> m;
      if (in) report.viewports.push_back(v);
    } else if (const size_t at = line.find("Window over the canvas at "); at != std::string::npos) {
      std::istringstream in(line.substr(at + std::strlen("Window over the canvas at ")));
      Rect r;
      in >> r.x >> r.y >> word >> r.width >> r.height;
      if (in) report.windowsOver.push_back(r);
    }
  }
  return report;
}

// The pixels of a viewport the projected mesh covers (pixel centres inside a projected triangle).
inline std::vector<unsigned char> Silhouette(const ObjMesh& mesh, const ViewportReport& view) {
  std::vector<unsigned char> mask(static_cast<size_t>(view.width) * view.height, 0);
  std::vector<std::array<double, 2>> points;
  const auto& m = view.matrix;
  for (const auto& p : mesh.vertices) {
    double clip[4];
    for (int row = 0; row < 4; ++row) clip[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    const double w = clip[3] > 1e-9 ? clip[3] : 1e-9;
    points.push_back({(clip[0] / w + 1.0) * 0.5 * view.width, (1.0 - clip[1] / w) * 0.5 * view.height});
  }
  for (const auto& t : mesh.triangles) {
    const auto &a = points[t[0]], &b = points[t[1]], &c = points[t[2]];
    const double area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    if (std::abs(area) < 1e-12) continue;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a[0], b[0], c[0]}))));
    const int x1 = std::min(view.width - 1, static_cast<int>(std::ceil(std::max({a[0], b[0], c[0]}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a[1], b[1], c[1]}))));
    const int y1 = std::min(view.height - 1, static_cast<int>(std::ceil(std::max({a[1], b[1], c[1]}))));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        const double e0 = ((b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0])) / area;
        const double e1 = ((c[0] - b[0]) * (py - b[1]) - (c[1] - b[1]) * (px - b[0])) / area;
        const double e2 = ((a[0] - c[0]) * (py - c[1]) - (a[1] - c[1]) * (px - c[0])) / area;
        if (e0 >= 0 && e1 >= 0 && e2 >= 0) mask[static_cast<size_t>(y) * view.width + x] = 1;
      }
  }
  return mask;
}

// What one viewport shows against the projected outline: pixels inside it
// that equal the background and pixels outside it that do not, pixels within
// `band` of the outline and of the viewport's edge left out.
struct Comparison {
  int inside = 0, outside = 0;
  int insideAsBackground = 0, outsideNotBackground = 0;
  std::string firstStray;
};

inline Comparison CompareWithOutline(const Screenshot& shot, const ViewportReport& view, const std::vector<unsigned char>& mask,
                              const std::vector<Rect>& windowsOver, int band) {
  // Counts of covered pixels in every (2 band + 1)² square, by a summed table.
  const int w = view.width, h = view.height;
  std::vector<int> sum(static_cast<size_t>(w + 1) * (h + 1), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      sum[static_cast<size_t>(y + 1) * (w + 1) + x + 1] = mask[static_cast<size_t>(y) * w + x] +
                                                          sum[static_cast<size_t>(y) * (w + 1) + x + 1] +
                                                          sum[static_cast<size_t>(y + 1) * (w + 1) + x] -
                                                          sum[static_cast<size_t>(y) * (w + 1) + x];
  const auto covered = [&](int x, int y) {
    const int x0 = x - band, y0 = y - band, x1 = x + band, y1 = y + band;
    return sum[static_cast<size_t>(y1 + 1) * (w + 1) + x1 + 1] - sum[static_cast<size_t>(y0) * (w + 1) + x1 + 1] -
           sum[static_cast<size_t>(y1 + 1) * (w + 1) + x0] + sum[static_cast<size_t>(y0) * (w + 1) + x0];
  };
  // The pixels compared: the viewport's own, clear of its edge and of the windows over it.
  const auto compared = [&](int x, int y) {
    return std::none_of(windowsOver.begin(), windowsOver.end(),
                        [&](const Rect& r) { return r.Near(view.x + x, view.y + y, band); });
  };
  const int size = 2 * band + 1;
  // The background: the two colours of the checker, the commonest outside the outline.
  std::map<std::array<unsigned char, 3>, int> outsideColours;
  for (int y = band + 1; y < h - band - 1; ++y)
    for (int x = band + 1; x < w - band - 1; ++x)
      if (compared(x, y) && covered(x, y) == 0) ++outsideColours[shot.At(view.x + x, view.y + y)];
  std::vector<std::pair<int, std::array<unsigned char, 3>>> byCount;
  for (const auto& [colour, count] : outsideColours) byCount.push_back({count, colour});
  std::sort(byCount.rbegin(), byCount.rend());
  std::vector<std::array<unsigned char, 3>> background;
  for (size_t i = 0; i < std::min<size_t>(2, byCount.size()); ++i) background.push_back(byCount[i].second);
  const auto isBackground = [&](const std::array<unsigned char, 3>& c) {
    return std::find(background.begin(), background.end(), c) != background.end();
  };
  Comparison result;
  for (int y = band + 1; y < h - band - 1; ++y)
    for (int x = band + 1; x < w - band - 1; ++x) {
      if (!compared(x, y)) continue;
      const int n = covered(x, y);
      const bool isBack = isBackground(shot.At(view.x + x, view.y + y));
      if (n == size * size) {
        ++result.inside;
        result.insideAsBackground += isBack;
      } else if (n == 0) {
        ++result.outside;
        if (!isBack && result.outsideNotBackground++ == 0) result.firstStray = std::to_string(x) + "," + std::to_string(y);
      }
    }
  return result;
}

// The four viewports on the screen each show the whole mesh framed: inside
// the outline projected from the viewport's camera no background, outside it
// nothing but background (a 2-pixel band aside), and the mesh of a good size.
// `clearOfEdges` false for a mesh that the framing lets touch the view's edges
// (a cube in a wide view). `minimumFill`: the part of the view's width or
// height the mesh spans at least (the framing fits the sphere around the
// mesh's box to the view's height, so spread-out meshes fill less of it).
inline void ExpectMeshFramedInFourViewports(const Screenshot& shot, const std::string& out, const ObjMesh& mesh,
                                            bool clearOfEdges = true, double minimumFill = 0.5) {
  const CanvasReport report = ParseCanvasReport(out);
  const std::vector<ViewportReport>& views = report.viewports;
  ASSERT_EQ(views.size(), 4u) << out;
  for (size_t i = 0; i < views.size(); ++i) {
    SCOPED_TRACE("viewport " + std::to_string(i));
    const ViewportReport& view = views[i];
    ASSERT_TRUE(view.width > 20 && view.height > 20 && view.x >= 0 && view.y >= 0 && view.x + view.width <= shot.width &&
                view.y + view.height <= shot.height)
        << view.x << "," << view.y << " " << view.width << "x" << view.height;
    const std::vector<unsigned char> mask = Silhouette(mesh, view);
    int x0 = view.width, y0 = view.height, x1 = -1, y1 = -1;
    for (int y = 0; y < view.height; ++y)
      for (int x = 0; x < view.width; ++x)
        if (mask[static_cast<size_t>(y) * view.width + x])
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    // Framed: whole inside the view, clear of its edges, and filling a good part of it.
    ASSERT_GE(x1, 0) << "the mesh projects outside the view";
    if (clearOfEdges) {
      EXPECT_GT(x0, 2);
      EXPECT_GT(y0, 2);
      EXPECT_LT(x1, view.width - 3);
      EXPECT_LT(y1, view.height - 3);
    }
    EXPECT_GT(std::max(static_cast<double>(x1 - x0) / view.width, static_cast<double>(y1 - y0) / view.height),
              minimumFill);
    const Comparison c = CompareWithOutline(shot, view, mask, report.windowsOver, 2);
    EXPECT_GT(c.inside, 1000);
    EXPECT_EQ(c.insideAsBackground, 0) << "of " << c.inside << " pixels inside the outline"
                                       << (i == 0 ? "\nthe program's output:\n" + out : std::string());
    EXPECT_EQ(c.outsideNotBackground, 0) << "of " << c.outside << " pixels outside the outline, first at " << c.firstStray;
  }
}

inline const std::string& SpotMesh() {
  static const std::string mesh = QTV_TestDataFile("/models/spot/spot_triangulated.obj");
  return mesh;
}

class ProgramWindowTest : public ProgramTest {
 protected:
  // Starts the program with `args`, runs `script` and then "viewports" once
  // the program has settled and the canvas drawn what the script left;
  // answers the screen at that moment and the output.
  // TERNVALE_TEST_SHOT_DUMP names a file that gets the screen as a PPM picture.
  Screenshot RunAndShoot(const std::vector<std::string>& args, const std::string& script,
                         std::map<std::string, std::string> env, Result& result) {
    const fs::path trigger = root_ / "close";
    fs::remove(trigger);  // left by an earlier run of the test: it would close this one at once
    const fs::path scriptFile = root_ / "shot-script.txt";
    std::ofstream(scriptFile) << script << "waitsettled\nviewports\nreport shot-ready\n";
    env["TERNVALE_TEST_AUTOCLOSE"] = trigger.string();
    env["TERNVALE_TEST_SCRIPT"] = scriptFile.string();
    const Process program = Start(kBinDir + "/ternvale", args, env);
    Screenshot shot;
    const auto limit = std::chrono::steady_clock::now() + kRunLimit;
    int status = 0;
    while (ReadFile(program.out).find("shot-ready") == std::string::npos && std::chrono::steady_clock::now() < limit &&
           waitpid(program.pid, &status, WNOHANG) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (ReadFile(program.out).find("shot-ready") != std::string::npos) shot = TakeScreenshot();
    std::ofstream(trigger) << "";
    result = Wait(program);
    if (const char* dump = getenv("TERNVALE_TEST_SHOT_DUMP")) {
      std::ofstream ppm(dump, std::ios::binary);
      ppm << "P6\n" << shot.width << " " << shot.height << "\n255\n";
      for (const auto& p : shot.pixels) ppm.write(reinterpret_cast<const char*>(p.data()), 3);
    }
    return shot;
  }
};

}  // namespace ternvale_program
