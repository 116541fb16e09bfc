// The test meshes and textures kept in the repository (tests/data). A test asks
// for a file by its path below that folder; a file that is not there fails the
// running test with its full path, so a missing file never passes quietly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

inline std::string QTV_TestDataFile(const std::string& relative) {
  std::string path = TERNVALE_TESTDATA;
  if (!relative.empty() && relative.front() != '/') path += '/';
  path += relative;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) ADD_FAILURE() << "test data file missing: " << path;
  return path;
}
