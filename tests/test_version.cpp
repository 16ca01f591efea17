// Tests of the version: the string the library returns is the one its macros spell.
#include "daxbase_version.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Version, FunctionMatchesTheMacros) {
  const std::string parts = std::to_string(DAXBASE_VERSION_MAJOR) + "." +
                            std::to_string(DAXBASE_VERSION_MINOR) + "." +
                            std::to_string(DAXBASE_VERSION_PATCH);
  EXPECT_EQ(parts, DAXBASE_VERSION_STRING);
  EXPECT_EQ(parts, daxbase_version());
}

}  // namespace
