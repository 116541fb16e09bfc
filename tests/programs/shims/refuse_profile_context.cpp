// Preloaded into a run of the program (LD_PRELOAD), it makes the OpenGL
// driver refuse every context asked for by profile, as a driver that cannot
// make one does: glXCreateContextAttribsARB answers no context when its
// attributes name a profile, and passes every other request on. Callers find
// the function through glXGetProcAddress, which answers this one for it.
// Each refusal is written to standard error, and so is each context the
// driver makes the classic way (glXCreateNewContext, glXCreateContext).
#include <GL/glx.h>
#include <dlfcn.h>

#include <cstdio>

#include "glx_lookups.h"

namespace {

constexpr int kProfileMask = 0x9126;  // GLX_CONTEXT_PROFILE_MASK_ARB

bool AsksForProfile(const int* attributes) {
  for (const int* a = attributes; a && a[0] != 0; a += 2)
    if (a[0] == kProfileMask) return true;
  return false;
}

}  // namespace

extern "C" {

GLXContext glXCreateContextAttribsARB(Display* display, GLXFBConfig config, GLXContext share, Bool direct,
                                      const int* attributes) {
  if (AsksForProfile(attributes)) {
    fprintf(stderr, "Preloaded driver: profile context refused\n");
    fflush(stderr);
    return nullptr;
  }
  static const auto real = glx_stand_in::RealCreateContextAttribs();
  return real ? real(display, config, share, direct, attributes) : nullptr;
}

GLXContext glXCreateNewContext(Display* display, GLXFBConfig config, int type, GLXContext share, Bool direct) {
  using Create = GLXContext (*)(Display*, GLXFBConfig, int, GLXContext, Bool);
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "glXCreateNewContext"));
  GLXContext made = real ? real(display, config, type, share, direct) : nullptr;
  if (made) {
    fprintf(stderr, "Preloaded driver: classic context made\n");
    fflush(stderr);
  }
  return made;
}

GLXContext glXCreateContext(Display* display, XVisualInfo* visual, GLXContext share, Bool direct) {
  using Create = GLXContext (*)(Display*, XVisualInfo*, GLXContext, Bool);
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "glXCreateContext"));
  GLXContext made = real ? real(display, visual, share, direct) : nullptr;
  if (made) {
    fprintf(stderr, "Preloaded driver: classic context made\n");
    fflush(stderr);
  }
  return made;
}

}  // extern "C"
