/*
 * Checks that a printed number keeps a sign column, a trailing blank and no leading zero.
 */
#include "overlay/draw_op.h"

#include <gtest/gtest.h>

namespace quorv::overlay {
namespace {

TEST(PrintedNumber, AsAPrintStatementWritesIt) {
  EXPECT_EQ(PrintedNumber(12), " 12 ");
  EXPECT_EQ(PrintedNumber(-3), "-3 ");
  EXPECT_EQ(PrintedNumber(0.5), " .5 ");
}

}  // namespace
}  // namespace quorv::overlay
