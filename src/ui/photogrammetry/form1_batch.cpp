// The batch tools: monoplotting of line observations, and the check of stereo pairs against
// known ground points.
#include <QElapsedTimer>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/errors.h"
#include "common/file_writing.h"
#include "common/paths.h"
#include "common/progress.h"
#include "common/text_items.h"
#include "photogrammetry/batch_tools.h"
#include "photogrammetry/image_header.h"
#include "session/session.h"
#include "ui/shell/form1.h"
#include "ui/shell/long_command.h"
#include "ui/shell/ui_text.h"

namespace quorv::ui::photogrammetry {
namespace {

// Runs two batch computations on text files at fixed paths, without any dialog. Each reads its
// text inputs before it computes, parses them, looks up image headers through a HeaderCache of its
// own and then writes its lines. Monoplotting runs as a long command with a count in the caption,
// while the pair check runs straight through in the click handler. Either one ends with a message
// that gives its counts or says why it stopped.
constexpr const char* kLineObservationFile = "f:\\lines.txt";
constexpr const char* kInitialApproxFile = "e:\\lk\\InitApprx.txt";
constexpr const char* kGroundPointFile = "d:\\Ground_points_nothing.txt";
constexpr const char* kPairObservationFile = "d:\\ima_obs_4.CSV";
constexpr const char* kPairListFile = "d:\\Stereo_parit.csv";
constexpr const char* kPairCheckFile = "c:\\text2.txt";
// The caption's count is repainted at most this often.
constexpr std::chrono::milliseconds kCaptionRepaint{100};

// Headers read once per path into scratch records; no value for one that cannot be read.
class HeaderCache {
 public:
  std::optional<quorv::photogrammetry::ImageRecord> operator()(const std::string& path) {
    const auto found = headers_.find(path);
    // A stored entry is returned even if it holds no value, so a header that failed once is not
    // opened again during the run.
    if (found != headers_.end()) return found->second;
    std::optional<quorv::photogrammetry::ImageRecord> record;
    try {
      common::TextItemReader reader = common::TextItemReader::FromFile(common::MapPath(path));
      record = quorv::photogrammetry::ReadImageHeader(reader);
    } catch (const common::InputError&) {
      record.reset();
    }
    headers_.emplace(path, record);
    return record;
  }

 private:
  std::map<std::string, std::optional<quorv::photogrammetry::ImageRecord>> headers_;
};

}  // namespace
}  // namespace quorv::ui::photogrammetry

namespace quorv::shell {

using ui::photogrammetry::HeaderCache;
using ui::photogrammetry::kCaptionRepaint;
using ui::photogrammetry::kGroundPointFile;
using ui::photogrammetry::kInitialApproxFile;
using ui::photogrammetry::kLineObservationFile;
using ui::photogrammetry::kPairCheckFile;
using ui::photogrammetry::kPairListFile;
using ui::photogrammetry::kPairObservationFile;

void Form1::Compute_initial_apprx_Click() {
  const common::ProgramFileText text = common::ReadProgramFile(kLineObservationFile);
  if (!text.content) {
    ui_.Message(std::string(kLineObservationFile) + ": " + text.problem + "; nothing was written");
    return;
  }
  // The count of records read shows in the caption, at most every kCaptionRepaint.
  const StepText records{Shown::kCaption,
                         [](std::int64_t done, std::int64_t) { return std::to_string(done); }, true};
  RunLongCommand(*this, LongCommandView().Steps({records}).RepaintEvery(kCaptionRepaint),
                 [&](const common::Progress& progress) {
                   // The cache lives for one run, so a header changed on disk is read anew the
                   // next time. The lambda below refers to it instead of copying it, which keeps
                   // its entries in one place.
                   HeaderCache headers;
                   const photogrammetry::MonoplotResult result = photogrammetry::RunMonoplot(
                       photogrammetry::ParseLineObservations(*text.content),
                       [&headers](const std::string& path) { return headers(path); }, progress);
                   // Caption repaints are held kCaptionRepaint apart, so the last one may show an
                   // earlier count; the final number is set here.
                   setWindowTitle(Text(std::to_string(result.counts.records_read)));
                   // A true result means that the write failed.
                   if (common::WriteProgramLines(kInitialApproxFile, result.lines))
                     return std::string("Cannot write ") + kInitialApproxFile;
                   return photogrammetry::MonoplotMessage(result.counts);
                 });
}

void Form1::Compute_Points_From_Pairs_Click() {
  std::string contents[3];
  const char* const inputs[3] = {kGroundPointFile, kPairObservationFile, kPairListFile};
  // The first unreadable input ends the command before anything is computed or appended.
  // contents[k] belongs to inputs[k], and the parser calls below rely on that order: 0 for ground
  // points, 1 for pair observations, 2 for stereo pairs.
  for (int k = 0; k < 3; ++k) {
    common::ProgramFileText text = common::ReadProgramFile(inputs[k]);
    if (!text.content) {
      ui_.Message(std::string(inputs[k]) + ": " + text.problem + "; nothing was written");
      return;
    }
    contents[k] = std::move(*text.content);
  }
  HeaderCache headers;
  // The three Stop values are read from the session at the click, so a change of the options acts
  // on the next run.
  const photogrammetry::Options& options = session_.options;
  const photogrammetry::PairCheckResult result = photogrammetry::RunPairCheck(
      photogrammetry::ParseGroundPoints(contents[0]), photogrammetry::ParsePairObservations(contents[1]),
      photogrammetry::ParseStereoPairs(contents[2]),
      [&headers](const std::string& path) { return headers(path); },
      {options.StopDX, options.StopDY, options.StopDZ});
  // Without a mapped path written stays false, which leads to the same message as a failed write.
  // Append mode puts the lines after those of earlier runs.
  const std::optional<std::filesystem::path> output = common::TryMapPath(kPairCheckFile);
  bool written = false;
  if (output) {
    common::TextFileWriter writer(*output, common::TextFileWriter::Mode::Append);
    for (const std::string& line : result.lines) writer.WriteLine(line);
    written = writer.Close();
  }
  if (!written) {
    ui_.Message(std::string("Cannot append to ") + kPairCheckFile + "; it is left as it was");
    return;
  }
  ui_.Message(photogrammetry::PairCheckMessage(result.counts));
}

}  // namespace quorv::shell
