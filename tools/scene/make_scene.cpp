// quorv_make_scene: writes the synthetic sample scene below the data root.
//
//   quorv_make_scene [--small] [--seed N] [--root DIR]

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "common/number_format.h"
#include "scene/scene.h"

namespace {

constexpr const char* kUsage =
    "usage: quorv_make_scene [--small] [--seed N] [--root DIR]\n"
    "  --small     the small test scene instead of the full-size one\n"
    "  --seed N    seed of terrain, trees and markers (default 1)\n"
    "  --root DIR  folder standing for the program's drives (default: $QUORVELT_ROOT or ~/quorvelt)\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "quorv_make_scene: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  quorv::scene::SceneOptions options;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (arg == "--small") {
      options.small = true;
    } else if (arg == "--seed" || arg == "--root") {
      if (k + 1 >= argc) return Usage(std::string(arg) + " needs a value");
      const std::string_view value = argv[++k];
      if (arg == "--root") {
        if (value.empty()) return Usage("--root needs a folder");
        options.root = std::string(value);
      } else {
        std::uint64_t seed = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seed);
        if (error != std::errc() || end != value.data() + value.size()) {
          return Usage("the seed must be a whole number from 0 to 18446744073709551615, not \"" +
                       std::string(value) + "\"");
        }
        options.seed = seed;
      }
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      return Usage("unknown argument \"" + std::string(arg) + "\"");
    }
  }

  const auto start = std::chrono::steady_clock::now();
  try {
    const quorv::scene::SceneTruth truth = quorv::scene::MakeScene(options);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    for (const auto& file : truth.files_written) std::printf("wrote %s\n", file.string().c_str());
    std::printf("%s scene, seed %llu: %zu images, %zu ground markers, %zu trees in %s s\n",
                options.small ? "small" : "full-size", static_cast<unsigned long long>(options.seed),
                truth.header_files.size(), truth.ground_points.size(), truth.tree_tops.size(),
                quorv::common::FormatPattern(took.count(), "0.0").c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorv_make_scene: failed: %s\n", error.what());
    return 1;
  }
}
