// The exotics list of the crown extraction. Invariants: any text reads without a failure; every
// tree read has finite items; a record is either a tree or one passed-over record, at most the
// last record is partial, each tree is numbered by its record, and a tree's output line has 21
// items plus 6 a selected echo.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "fuzz_support.h"
#include "laser/crown_intersection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const laser::ExoticsList list = laser::ParseExoticsList(text);
  for (const laser::ExoticTree& tree : list.trees) {
    QUORV_FUZZ_CHECK(std::isfinite(tree.X) && std::isfinite(tree.Y) && std::isfinite(tree.Ztop) &&
                         std::isfinite(tree.Zbase) && std::isfinite(tree.D),
                     "tree items are finite");
    laser::AlsPulseRecord pulse;
    pulse.Echoes[1] = {tree.X, tree.Y, tree.Ztop};
    const std::vector<int> slots = laser::EchoesInCrown(tree, pulse);
    const std::string line = laser::ExoticsLine(tree, pulse, slots);
    QUORV_FUZZ_CHECK(
        static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) == 21 + 6 * slots.size(),
        "21 items and 6 a selected echo");
  }
  QUORV_FUZZ_CHECK(list.tree_records.size() == list.trees.size(), "every tree has its record");
  QUORV_FUZZ_CHECK(std::is_sorted(list.tree_records.begin(), list.tree_records.end(), std::less_equal<>()) &&
                       (list.tree_records.empty() ||
                        (list.tree_records.front() >= 1 &&
                         list.tree_records.back() <=
                             static_cast<std::int64_t>(list.trees.size() + list.bad_records.size()))),
                   "tree records rise and lie among the records read");
  for (std::size_t k = 0; k + 1 < list.bad_records.size(); ++k) {
    QUORV_FUZZ_CHECK(list.bad_records[k].find("ends after") == std::string::npos,
                     "only the last record is partial");
  }
  return 0;
}
