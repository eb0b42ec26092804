#include "client/app/ClientArguments.h"

#include <gtest/gtest.h>

namespace {

TEST(HasEmbedArgument, OnlyTheExactWordAnywhereCounts) {
  EXPECT_TRUE(HasEmbedArgument({"MacVistrel", "embed"}));
  EXPECT_TRUE(HasEmbedArgument({"MacVistrel", "x", "embed", "y"}));
  EXPECT_FALSE(HasEmbedArgument({"MacVistrel"}));
  EXPECT_FALSE(HasEmbedArgument({"MacVistrel", "embedded"}));
  EXPECT_FALSE(HasEmbedArgument({"MacVistrel", "EMBED"}));
}

}  // namespace
