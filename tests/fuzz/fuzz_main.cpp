// The one fuzz executable of the file readers. Which reader an input goes to
// is chosen once, at start: the variable TERNVALE_FUZZ_TARGET names it, else
// the name the executable was started under ("fuzz_<name>_reader", the links
// the build makes beside it). Started under its own name without the
// variable, it lists the targets and ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"

// The targets of the build's list (tests/fuzz/CMakeLists.txt), one
// FUZZ_TARGET(name, function) line each.
#define FUZZ_TARGET(name, function) int function(const uint8_t* data, size_t size);
#include "fuzz_targets.inc"
#undef FUZZ_TARGET

namespace {

struct Target {
  const char* name;
  FuzzTarget run;
};

constexpr Target kTargets[] = {
#define FUZZ_TARGET(name, function) {#name, &function},
#include "fuzz_targets.inc"
#undef FUZZ_TARGET
};

FuzzTarget g_target = nullptr;

FuzzTarget FindTarget(std::string name) {
  if (name.rfind("fuzz_", 0) == 0) name.erase(0, 5);
  const std::string suffix = "_reader";
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    name.erase(name.size() - suffix.size());
  for (const Target& target : kTargets)
    if (name == target.name) return target.run;
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* chosen = std::getenv("TERNVALE_FUZZ_TARGET");
  std::string name;
  if (chosen && *chosen) {
    name = chosen;
  } else if (argc && *argc > 0) {
    name = (*argv)[0];
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
  }
  g_target = FindTarget(name);
  if (!g_target) {
    std::fprintf(stderr, "No fuzz target named '%s'. Set TERNVALE_FUZZ_TARGET or start a link fuzz_<name>_reader; names:",
                 name.c_str());
    for (const Target& target : kTargets) std::fprintf(stderr, " %s", target.name);
    std::fputc('\n', stderr);
    std::exit(2);
  }
  fuzz::Folder();
  fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    return g_target(data, size);
  } catch (const fuzz::KnownFault&) {
    return 0;
  }
}
