// The least-squares input files of the calculation library: the size, design, weight and
// observation files, then the covariance routine's size file and matrix. Input: the six files'
// bytes in that order, separated by NUL bytes (missing ones are left out). Invariants: what the
// parsers take is what the sizes ask for, inside their bounds; a solve either writes one
// finite value line per unknown or leaves no solution file (nor report) behind; a silent run
// shows no message; a solution is written exactly when the parsed system solves.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/number_format.h"
#include "fuzz_support.h"
#include "kernels/least_squares.h"
#include "kernels/message.h"

namespace {

using namespace quorv;

// Systems larger than this are parsed but not solved (a dense solve of hundreds of unknowns
// only costs time, it reads nothing more).
constexpr std::int32_t kMaxSolvedUnknowns = 40;

void CountMessage(const char*, const char*, void* user) { ++*static_cast<int*>(user); }

std::vector<std::string_view> Sections(std::string_view input, std::size_t count) {
  std::vector<std::string_view> sections;
  while (sections.size() + 1 < count) {
    const std::size_t end = input.find('\0');
    if (end == std::string_view::npos) break;
    sections.push_back(input.substr(0, end));
    input.remove_prefix(end + 1);
  }
  sections.push_back(input);
  return sections;
}

bool Exists(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::exists(file, ec);
}

// The value lines of a written solution; no value when one is not "%12.8f \r\n" of a finite value.
std::optional<std::size_t> ValueLines(const std::string& text) {
  std::size_t lines = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find(" \r\n", at);
    if (end == std::string::npos || end - at < 12) return std::nullopt;
    const std::optional<double> value = common::ParseNumber(std::string_view(text).substr(at, end - at));
    if (!value || !std::isfinite(*value)) return std::nullopt;
    at = end + 3;
    ++lines;
  }
  return lines;
}

// All four files of the system, read as the run reads them.
bool ParseAll(const std::vector<std::string_view>& files, bool with_dof, numlib::LsSystem& system) {
  return !numlib::ParseLsSizes(files[0], with_dof, system) && !numlib::ParseLsDesign(files[1], system) &&
         !numlib::ParseLsWeights(files[2], system) && !numlib::ParseLsObservations(files[3], system);
}

void CheckParsed(const numlib::LsSystem& system) {
  QUORV_FUZZ_CHECK(system.m >= 1 && system.n >= 1 && system.q >= 1, "sizes are positive");
  QUORV_FUZZ_CHECK(system.design.size() == static_cast<std::size_t>(system.q), "the design has q entries");
  for (const numlib::LsSystem::Entry& e : system.design) {
    QUORV_FUZZ_CHECK(
        e.row >= 1 && e.row <= system.m && e.column >= 1 && e.column <= system.n && std::isfinite(e.value),
        "design entries lie inside the system");
  }
  QUORV_FUZZ_CHECK(system.weights.size() == static_cast<std::size_t>(system.m) &&
                       system.observations.size() == static_cast<std::size_t>(system.m),
                   "m weights and m observations");
  for (double w : system.weights)
    QUORV_FUZZ_CHECK(std::isfinite(w) && w >= 0.0, "weights are finite, not negative");
  for (double l : system.observations) QUORV_FUZZ_CHECK(std::isfinite(l), "observations are finite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& root = fuzz::Root();
  static const bool apu_made = std::filesystem::create_directories(root / "c" / "apu") || true;
  (void)apu_made;
  static int messages = 0;
  numlib::SetMessageHandler(&CountMessage, &messages);

  std::vector<std::string_view> files =
      Sections(std::string_view(reinterpret_cast<const char*>(data), size), 6);
  files.resize(6, std::string_view());
  const char* const names[] = {"c:\\data\\MATLAB.txt", "c:\\data\\a_txt.txt",    "c:\\data\\Weights.txt",
                               "c:\\data\\L_txt.txt",  "c:\\apu\\matlabSVD.txt", "c:\\apu\\A.txt"};
  for (std::size_t k = 0; k < files.size(); ++k) fuzz::WriteProgramFile(names[k], files[k]);

  for (const numlib::LsRun run : {numlib::LsRun::Silent, numlib::LsRun::WithReport}) {
    const bool report = run == numlib::LsRun::WithReport;
    numlib::LsSystem system;
    const bool parsed = ParseAll(files, report, system);
    if (parsed) CheckParsed(system);
    if (system.n > kMaxSolvedUnknowns) continue;
    messages = 0;
    const double status = numlib::RunLeastSquares(run);
    QUORV_FUZZ_CHECK(status == 0.0 || status == 1.0, "the status is 0 or 1");
    if (!report) QUORV_FUZZ_CHECK(messages == 0, "a silent run shows nothing");
    QUORV_FUZZ_CHECK((status == 1.0) == (parsed && numlib::SolveLsSystem(system, report).has_value()),
                     "a solution is written exactly when the files read and the system solves");
    if (status == 0.0) {
      QUORV_FUZZ_CHECK(!Exists(root / "c" / "Data" / "corr_vectN.txt"), "a failed run leaves no solution");
      if (report) QUORV_FUZZ_CHECK(!Exists(root / "c" / "Data" / "MatlabOutput.txt"), "nor a report");
      if (report) QUORV_FUZZ_CHECK(messages >= 1, "a failure is told");
      continue;
    }
    const std::optional<std::size_t> lines =
        ValueLines(fuzz::ReadFile(root / "c" / "Data" / "corr_vectN.txt"));
    QUORV_FUZZ_CHECK(lines && *lines == static_cast<std::size_t>(system.n),
                     "a solution holds one finite value line per unknown");
  }

  messages = 0;
  const double covariance = numlib::RunCovarianceTest();
  QUORV_FUZZ_CHECK(covariance == 1.0 || messages == 1, "the covariance routine tells its failure");
  if (covariance == 1.0) {
    QUORV_FUZZ_CHECK(fuzz::ReadFile(root / "c" / "apu" / "SVD.txt").empty(), "its output stays empty");
  }
  numlib::SetMessageHandler(nullptr, nullptr);
  return 0;
}
