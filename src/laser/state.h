#pragma once

namespace quorv::laser {

// The laser commands' group of the session. Each laser command reads its own tile at its start
// and keeps nothing for the next, so the group holds nothing between commands, and nothing per
// image.
struct State {};

}  // namespace quorv::laser
