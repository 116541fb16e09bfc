// Preloaded into a run of the program (LD_PRELOAD), it makes the OpenGL
// driver refuse its first `kRefusals` requests for a context of any kind, as
// the software rasteriser of a busy machine does for a while now and then,
// and then makes contexts again: glXCreateContextAttribsARB,
// glXCreateNewContext and glXCreateContext answer no context until then and
// pass every later request on. Callers find glXCreateContextAttribsARB
// through glXGetProcAddress, which answers this one for it. Each refusal is
// written to standard error, and so is the first context made after them.
#include <GL/glx.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>

#include "glx_lookups.h"

namespace {

// More than a canvas that spends its attempts in quick succession, four a
// round in eight rounds, ever asks for.
constexpr int kRefusals = 36;
std::atomic<int> g_requests{0};

// Whether this request is refused; the first one passed on after the refusals is told.
bool Refused() {
  const int request = ++g_requests;
  if (request <= kRefusals) {
    fprintf(stderr, "Preloaded driver: context request %d refused\n", request);
    fflush(stderr);
    return true;
  }
  if (request == kRefusals + 1) {
    fprintf(stderr, "Preloaded driver: contexts made again from request %d\n", request);
    fflush(stderr);
  }
  return false;
}

}  // namespace

extern "C" {

GLXContext glXCreateContextAttribsARB(Display* display, GLXFBConfig config, GLXContext share, Bool direct,
                                      const int* attributes) {
  if (Refused()) return nullptr;
  static const auto real = glx_stand_in::RealCreateContextAttribs();
  return real ? real(display, config, share, direct, attributes) : nullptr;
}

GLXContext glXCreateNewContext(Display* display, GLXFBConfig config, int type, GLXContext share, Bool direct) {
  if (Refused()) return nullptr;
  using Create = GLXContext (*)(Display*, GLXFBConfig, int, GLXContext, Bool);
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "glXCreateNewContext"));
  return real ? real(display, config, type, share, direct) : nullptr;
}

GLXContext glXCreateContext(Display* display, XVisualInfo* visual, GLXContext share, Bool direct) {
  if (Refused()) return nullptr;
  using Create = GLXContext (*)(Display*, XVisualInfo*, GLXContext, Bool);
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "glXCreateContext"));
  return real ? real(display, visual, share, direct) : nullptr;
}

}  // extern "C"
