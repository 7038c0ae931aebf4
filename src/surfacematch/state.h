#pragma once

namespace quorv::surfacematch {

// Surface matching's group of the session. The point commands keep nothing between runs: each
// search stands alone and its results go to the solution, the observation record and files, so
// the group is empty.
struct State {};

}  // namespace quorv::surfacematch
