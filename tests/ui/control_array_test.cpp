/*
 * Checks that a fixed-size array of controls can be filled, read and walked by index or range-for,
 * and throws for an index outside it.
 */
#include "ui/shell/control_array.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <stdexcept>

namespace quorv::shell {
namespace {

TEST(ControlArray, ReachesEveryControlAndRefusesAnIndexOutside) {
  ControlArray<int, 3> controls;
  for (int i = 0; i < 3; ++i) controls[i] = 10 * (i + 1);
  EXPECT_EQ(controls[std::size_t{2}], 30);
  int sum = 0;
  for (int value : controls) sum += value;
  EXPECT_EQ(sum, 60);

  const ControlArray<int, 3>& read_only = controls;
  EXPECT_EQ(read_only[1], 20);
  // One below the first index, one past the last, and the lowest int, which has no positive
  // counterpart.
  for (int index : {-1, 3, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(controls[index], std::out_of_range);
    EXPECT_THROW(read_only[index], std::out_of_range);
  }
  EXPECT_THROW(controls[std::size_t{3}], std::out_of_range);
}

}  // namespace
}  // namespace quorv::shell
