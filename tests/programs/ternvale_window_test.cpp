// The built program's window on the X display: started with a mesh as its
// argument, it shows the mesh framed in its viewport. The screen is read from
// the X server the program draws on (Xlib, loaded at run time).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "program_runner.h"
// Last: Xlib's macros would clash with the engine's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace ternvale_program;

// The whole screen as RGB rows; empty when the display cannot be read.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::array<unsigned char, 3>> pixels;
  const std::array<unsigned char, 3>& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Screenshot TakeScreenshot() {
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

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  void Add(int x, int y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  bool Empty() const { return x1 < x0; }
  bool Contains(int x, int y, int band) const { return x >= x0 - band && x <= x1 + band && y >= y0 - band && y <= y1 + band; }
};

// The current viewport's background: the checker of the default colour theme.
bool IsBackground(const std::array<unsigned char, 3>& c) {
  return (c == std::array<unsigned char, 3>{180, 180, 190}) || (c == std::array<unsigned char, 3>{140, 140, 160});
}

TEST_F(ProgramTest, StartedWithAMeshShowsItFramedInTheViewport) {
  REQUIRE_DISPLAY();
  const std::string mesh = std::string(TERNVALE_TESTDATA) + "/models/spot/spot_triangulated.obj";
  ASSERT_TRUE(fs::is_regular_file(mesh)) << mesh;
  const fs::path trigger = root_ / "close";
  const fs::path script = root_ / "script.txt";
  // The start-up file opens after the ready signal; the script reports once it had time to draw.
  std::ofstream(script) << "wait 4000\nreport shot-ready\n";
  const Process program = Start(kBinDir + "/ternvale", {mesh},
                                {{"TERNVALE_TEST_AUTOCLOSE", trigger.string()}, {"TERNVALE_TEST_SCRIPT", script.string()}});
  ASSERT_TRUE(WaitUntilReady(program)) << ReadFile(program.err);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ReadFile(program.out).find("shot-ready") == std::string::npos && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(ReadFile(program.out).find("Importing the file"), std::string::npos) << ReadFile(program.out);

  const Screenshot shot = TakeScreenshot();
  std::ofstream(trigger) << "";
  const Result result = Wait(program);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ASSERT_GT(shot.width, 0) << "the display could not be read";

  // The viewport's visible part: the rows and then the columns where its
  // checker fills at least a third; the mesh: what differs from it there.
  Box any, viewport, figure;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (IsBackground(shot.At(x, y))) any.Add(x, y);
  ASSERT_FALSE(any.Empty()) << "no viewport background on the screen";
  const auto mostlyBackground = [&](int x0, int y0, int dx, int dy, int n) {
    int count = 0;
    for (int i = 0; i < n; ++i) count += IsBackground(shot.At(x0 + i * dx, y0 + i * dy));
    return count * 3 >= n;
  };
  int top = -1, bottom = -1, left = -1, right = -1;
  for (int y = any.y0; y <= any.y1; ++y) {
    if (!mostlyBackground(any.x0, y, 1, 0, any.x1 - any.x0 + 1)) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  for (int x = any.x0; x <= any.x1; ++x) {
    if (!mostlyBackground(x, top, 0, 1, bottom - top + 1)) continue;
    if (left < 0) left = x;
    right = x;
  }
  viewport.Add(left, top);
  viewport.Add(right, bottom);
  // The edges of the visible part (bevel, windows over the canvas) left out.
  viewport.x0 += 3, viewport.y0 += 3, viewport.x1 -= 3, viewport.y1 -= 3;
  for (int y = viewport.y0; y <= viewport.y1; ++y)
    for (int x = viewport.x0; x <= viewport.x1; ++x)
      if (!IsBackground(shot.At(x, y))) figure.Add(x, y);
  ASSERT_FALSE(figure.Empty()) << "the mesh does not show";

  // Framed: whole, well inside the view, and of a good part of its height.
  EXPECT_GT(figure.x0, viewport.x0 + 2);
  EXPECT_LT(figure.x1, viewport.x1 - 2);
  EXPECT_GT(figure.y0, viewport.y0 + 2);
  EXPECT_LT(figure.y1, viewport.y1 - 2);
  const double share = static_cast<double>(figure.y1 - figure.y0) / (viewport.y1 - viewport.y0);
  EXPECT_GT(share, 0.5) << "the mesh fills too little of the view";
  // Outside the mesh's box (a 2-pixel band aside) the view shows only its background.
  int strays = 0;
  for (int y = viewport.y0; y <= viewport.y1; ++y)
    for (int x = viewport.x0; x <= viewport.x1; ++x)
      if (!figure.Contains(x, y, 2) && !IsBackground(shot.At(x, y))) ++strays;
  EXPECT_EQ(strays, 0);
  // Inside it the mesh covers most of the box.
  int covered = 0;
  for (int y = figure.y0; y <= figure.y1; ++y)
    for (int x = figure.x0; x <= figure.x1; ++x)
      if (!IsBackground(shot.At(x, y))) ++covered;
  EXPECT_GT(covered, (figure.x1 - figure.x0 + 1) * (figure.y1 - figure.y0 + 1) / 3)
      << "box " << figure.x0 << "," << figure.y0 << " - " << figure.x1 << "," << figure.y1 << " in " << viewport.x0
      << "," << viewport.y0 << " - " << viewport.x1 << "," << viewport.y1;
}

}  // namespace
