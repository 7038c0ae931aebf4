// quorv_make_scene: writes the synthetic sample scene below the data root.
//
//   quorv_make_scene [--small | --medium] [--seed N] [--root DIR] [--if-missing]
//   quorv_make_scene --grid-block DIR [--seed N]

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/number_format.h"
#include "common/paths.h"
#include "scene/scene.h"

namespace {

constexpr const char* kUsage =
    "usage: quorv_make_scene [--small | --medium] [--seed N] [--root DIR] [--if-missing]\n"
    "       quorv_make_scene --grid-block DIR [--seed N]\n"
    "  --small       the small test scene instead of the full-size one\n"
    "  --medium      the medium scene (1100 x 1100 pixel crops, for the grid matching)\n"
    "  --seed N      seed of terrain, trees and markers (default 1)\n"
    "  --root DIR    folder standing for the program's drives (default: $QUORVELT_ROOT or ~/quorvelt)\n"
    "  --if-missing  do nothing when a whole scene is there already (its README.txt is written last)\n"
    "  --grid-block DIR  only the grid block (two 8000 x 8000 colour crops of a 2 km x 2 km grid, some\n"
    "                400 MB, a few minutes) in DIR\\c\\data\\gridblock, DIR standing for the drives\n";

// Returns the exit code for a wrong command line, so that callers can report and leave main in one
// statement.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "quorv_make_scene: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

}  // namespace

// Reads the whole command line before anything is made, then writes either the grid block or a
// scene. The exit code is 0 when the work is done, help was asked for or the scene is there
// already, 2 for a wrong command line and 1 when making the files throws.
int main(int argc, char** argv) {
  quorv::scene::SceneOptions options;
  bool if_missing = false;
  std::optional<std::filesystem::path> grid_block;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (arg == "--small") {
      options.small = true;
    } else if (arg == "--medium") {
      options.medium = true;
    } else if (arg == "--if-missing") {
      if_missing = true;
    } else if (arg == "--grid-block") {
      if (k + 1 >= argc || std::string_view(argv[k + 1]).empty()) return Usage("--grid-block needs a folder");
      // Stepping k here consumes the folder, so the loop does not take it for an option.
      grid_block = std::filesystem::path(argv[++k]);
    } else if (arg == "--seed" || arg == "--root") {
      if (k + 1 >= argc) return Usage(std::string(arg) + " needs a value");
      const std::string_view value = argv[++k];
      if (arg == "--root") {
        if (value.empty()) return Usage("--root needs a folder");
        options.root = std::string(value);
      } else {
        std::uint64_t seed = 0;
        // Parsing digits straight into 64 unsigned bits refuses signs, leading blanks and numbers
        // too large. The comparison of `end` catches what follows a valid start: "12x" stops at
        // the x and is refused.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seed);
        if (error != std::errc() || end != value.data() + value.size()) {
          return Usage("the seed must be a whole number from 0 to 18446744073709551615, not \"" +
                       std::string(value) + "\"");
        }
        options.seed = seed;
      }
    } else if (arg == "--help" || arg == "-h") {
      // Help that was asked for goes to standard output, while Usage writes to standard error.
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      return Usage("unknown argument \"" + std::string(arg) + "\"");
    }
  }

  const auto start = std::chrono::steady_clock::now();
  try {
    if (grid_block) {
      // Checked after the loop because options may come in either order, --root before
      // --grid-block as well as behind it.
      if (options.small || options.medium || if_missing || !options.root.empty()) {
        return Usage("--grid-block takes only --seed besides its folder");
      }
      const quorv::scene::GridBlock block = quorv::scene::MakeGridBlock({*grid_block, options.seed});
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      for (const auto& file : block.files_written) std::printf("wrote %s\n", file.string().c_str());
      // The cast matches %llu on platforms where a 64-bit unsigned integer is another type than
      // unsigned long long.
      std::printf("grid block, seed %llu: start pixel column %s, row %s in %s s\n",
                  static_cast<unsigned long long>(options.seed),
                  quorv::common::FormatGeneral(block.start_column).c_str(),
                  quorv::common::FormatGeneral(block.start_row).c_str(),
                  quorv::common::FormatPattern(took.count(), "0.0").c_str());
      return 0;
    }
    if (if_missing) {
      // Leaves without a word when the scene is there, which makes repeated calls cheap.
      if (quorv::scene::SceneIsMade(options.root)) return 0;
      // Resolved for the message only; MakeScene receives the options as given, with an empty root
      // when none was named.
      const std::filesystem::path root = options.root.empty() ? quorv::common::DataRoot() : options.root;
      // Progress goes to standard error, so standard output carries just the files and the
      // summary.
      std::fprintf(stderr, "Making the sample scene below %s ...\n", root.c_str());
    }
    const quorv::scene::SceneTruth truth = quorv::scene::MakeScene(options);
    // The clock started before the check for an existing scene, so that check is part of the time
    // shown.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    for (const auto& file : truth.files_written) std::printf("wrote %s\n", file.string().c_str());
    std::printf("%s scene, seed %llu: %zu images, %zu ground markers, %zu trees in %s s\n",
                options.small    ? "small"
                : options.medium ? "medium"
                                 : "full-size",
                static_cast<unsigned long long>(options.seed), truth.header_files.size(),
                truth.ground_points.size(), truth.tree_tops.size(),
                quorv::common::FormatPattern(took.count(), "0.0").c_str());
    return 0;
  } catch (const std::exception& error) {
    // Whatever the making throws as a standard exception ends here as one line of text, SceneError
    // included if it derives from that class.
    std::fprintf(stderr, "quorv_make_scene: failed: %s\n", error.what());
    return 1;
  }
}
