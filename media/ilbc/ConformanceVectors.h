#pragma once
// Where the tests find the shared iLBC conformance vectors (outside the
// project, next to its root).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

inline std::string ConformanceVector(const std::string& name) {
  std::string path = VISTREL_SOURCE_DIR "/../shared/ilbc-vectors/" + name;
  EXPECT_TRUE(std::filesystem::exists(path)) << "conformance vector missing: " << path;
  return path;
}
