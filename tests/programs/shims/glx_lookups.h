// What every preloaded stand-in driver shares: the real driver's lookups, and
// glXGetProcAddress(ARB), through which callers find
// glXCreateContextAttribsARB, answering the stand-in's own for it (each
// stand-in defines that function). Included once, by the one source of each
// stand-in library.
#pragma once

#include <GL/glx.h>
#include <dlfcn.h>

#include <cstring>

namespace glx_stand_in {

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using GetProcAddress = PFNGLXGETPROCADDRESSPROC;

inline GetProcAddress RealGetProcAddress(const char* name) {
  return reinterpret_cast<GetProcAddress>(dlsym(RTLD_NEXT, name));
}

// The real driver's glXCreateContextAttribsARB, or null.
inline CreateContextAttribs RealCreateContextAttribs() {
  static const auto real = [] {
    GetProcAddress lookup = RealGetProcAddress("glXGetProcAddressARB");
    return lookup ? reinterpret_cast<CreateContextAttribs>(
                        lookup(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")))
                  : nullptr;
  }();
  return real;
}

// The stand-in's own function for glXCreateContextAttribsARB, else the real lookup's answer.
inline __GLXextFuncPtr LookUp(const GLubyte* name, const char* lookup, __GLXextFuncPtr own) {
  if (name && std::strcmp(reinterpret_cast<const char*>(name), "glXCreateContextAttribsARB") == 0) return own;
  const GetProcAddress real = RealGetProcAddress(lookup);
  return real ? real(name) : nullptr;
}

}  // namespace glx_stand_in

extern "C" {

GLXContext glXCreateContextAttribsARB(Display* display, GLXFBConfig config, GLXContext share, Bool direct,
                                      const int* attributes);

__GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name) {
  return glx_stand_in::LookUp(name, "glXGetProcAddressARB",
                              reinterpret_cast<__GLXextFuncPtr>(&glXCreateContextAttribsARB));
}

__GLXextFuncPtr glXGetProcAddress(const GLubyte* name) {
  return glx_stand_in::LookUp(name, "glXGetProcAddress",
                              reinterpret_cast<__GLXextFuncPtr>(&glXCreateContextAttribsARB));
}

}  // extern "C"
