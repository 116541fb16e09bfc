// Peak memory of the benchmark process, for benchmarks that report it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Resets the process's peak resident set (Linux 4.0 and later), so that
// BenchPeakMB answers the peak since the reset.
inline void BenchResetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The peak resident set in MB.
inline double BenchPeakMB() {
  double kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof(line), f))
      if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
  }
  return kb / 1024.0;
}
