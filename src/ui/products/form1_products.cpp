// The products' windows opened from the main window's menu, and the stereo pair builder.
#include <optional>
#include <string>

#include "calcclient/calc_client.h"
#include "photogrammetry/matrix.h"
#include "products/stereo_pair.h"
#include "session/session.h"
#include "ui/products/form5.h"
#include "ui/products/form8.h"
#include "ui/shell/form1.h"
#include "ui/shell/long_command.h"

namespace quorv::ui::products {
namespace {

// What the operator chose for the pair: its pixel size and image size, its folder and its file.
struct PairAnswers {
  double pixel_size = 0.0;
  quorv::products::NormalImageSize size;
  std::string folder;
  std::string pair_file;
};

// One round of the pair builder's questions: the answers, none for a pixel size that cannot be
// used (told, and to be asked again), or cancelled.
struct PairRound {
  std::optional<PairAnswers> answers;
  bool cancelled = false;
};

// Asks in a fixed order: pixel size, consent to the image size, output folder, pair file. Later
// questions build on earlier answers, so they cannot be reordered: the size text needs the parsed
// pixel size, and the default file name needs the folder.
PairRound AskPairRound(common::UiServices& ui, const quorv::products::NormalPairGeometry& geometry,
                       const quorv::products::PixelSizeEstimate& estimate) {
  const PairRound cancelled{std::nullopt, true};
  // A warning that does not stop the round: the prompt below still shows the estimate, and the
  // operator may type another value.
  if (estimate.sqrt_refused) ui.Message(quorv::photogrammetry::kNegativeSqrtMessage);
  const std::optional<std::string> answer =
      ui.Input(quorv::products::PixelSizePrompt(estimate.micrometres), quorv::products::kPixelSizeTitle,
               quorv::products::kPixelSizeDefault);
  // An emptied box counts as Cancel here and for the pair file, while an empty folder is passed on
  // to OutputFolder.
  if (!answer || answer->empty()) return cancelled;
  const std::optional<double> pixel_size = quorv::products::ParsePixelSize(*answer);
  // A text that does not parse and a size that cannot be worked out both leave this empty, so one
  // test below covers both and *pixel_size is sure to hold a value after it.
  const std::optional<quorv::products::NormalImageSize> size =
      pixel_size ? quorv::products::NormalImageSizeOf(geometry, *pixel_size) : std::nullopt;
  if (!size) {
    ui.Message(quorv::products::kPixelSizeRefusedMessage, quorv::products::kPixelSizeRefusedTitle);
    // Neither answers nor cancelled: the caller's loop takes this as a reason to ask again.
    return {};
  }
  if (ui.Message(quorv::products::ConfirmSizeText(*size), common::kDefaultTitle,
                 common::MessageButtons::OkCancel) == common::MessageAnswer::Cancel) {
    return cancelled;
  }
  const std::optional<std::string> typed_folder =
      ui.Input(quorv::products::kOutputFolderPrompt, quorv::products::kOutputFolderTitle,
               quorv::products::kOutputFolderDefault);
  if (!typed_folder) return cancelled;
  const std::string folder = quorv::products::OutputFolder(*typed_folder);
  const std::optional<std::string> pair_file =
      ui.Input(quorv::products::kPairFilePrompt, quorv::products::kPairFileTitle,
               quorv::products::DefaultPairFileName(folder));
  if (!pair_file || pair_file->empty()) return cancelled;
  return {PairAnswers{*pixel_size, *size, folder, *pair_file}, false};
}

}  // namespace
}  // namespace quorv::ui::products

namespace quorv::shell {

using ui::products::AskPairRound;
using ui::products::Form5;
using ui::products::Form8;
using ui::products::PairAnswers;
using ui::products::PairRound;

void Form1::ConnectProductHandlers() {
  Connect("Create_anaglyph_pair", &Form1::Create_anaglyph_pair_Click);
  Connect("Open_Stereo_window", &Form1::Open_Stereo_window_Click);
  Connect("Open_Map_Window", &Form1::Open_Map_Window_Click);
}

Form5* Form1::StereoWindow() const { return form5_; }

Form8* Form1::MapWindow() const { return form8_; }

// What does not depend on the pixel size is checked and worked out once, before the first
// question; the loop then repeats just the questions and the build.
void Form1::Create_anaglyph_pair_Click() {
  const photogrammetry::ImageSet& images = session_.images;
  if (images.ImageCount < 2) return void(ui_.Message(products::kTooFewPairImagesMessage));
  if (images.ImageCount > 2) ui_.Message(products::kFirstTwoImagesNotice);
  const photogrammetry::ImageRecord& left = images.ImageRecords[0];
  const photogrammetry::ImageRecord& right = images.ImageRecords[1];
  if (const std::optional<common::Refusal> mixed = products::CheckPairColours(left, right)) {
    return void(ui_.Message(mixed->reason));
  }
  const common::OrRefusal<products::NormalPairGeometry> geometry = products::NormalPairOf(calc_, left, right);
  const std::optional<products::PixelSizeEstimate> estimate = products::EstimatePixelSize(right);
  // Both values are dereferenced in each round of the loop, so neither may be missing past this
  // point.
  if (!geometry || !estimate) return void(ui_.Message(products::kPairGeometryFailedMessage));
  // A pixel size that cannot be used, or a build that asks for another, asks again.
  for (;;) {
    const PairRound round = AskPairRound(ui_, *geometry, *estimate);
    if (round.cancelled) return;
    if (!round.answers) continue;
    const PairAnswers& a = *round.answers;
    const products::StereoPair pair =
        products::DescribePair(*geometry, left, right, a.pixel_size, a.size, a.folder);
    // Carries the outcome out of the lambda, which returns empty closing messages; it is read
    // straight after RunLongCommand, so the work has to be finished when that call returns.
    std::optional<products::PairBuildProblem> problem;
    RunLongCommand(*this, [&](const common::Progress&) {
      problem = products::BuildStereoPair(calc_, pair, left, right, a.pair_file);
      return ClosingMessages();
    });
    if (!problem) break;
    ui_.Message(problem->message,
                problem->ask_again ? products::kPixelSizeRefusedTitle : common::kDefaultTitle);
    // ask_again decides twice: it picks the title of the message and whether the loop goes round
    // once more with the same geometry and estimate.
    if (!problem->ask_again) return;
  }
  ui_.Message(products::kPairDoneMessage);
}

// The window is made on first use and brought up again afterwards; raise() is needed as show()
// does not lift a window that is already visible but covered.
void Form1::Open_Stereo_window_Click() {
  if (!form5_) form5_ = new Form5(session_, ui_, calc_, runner_, this);
  form5_->show();
  form5_->raise();
}

// Unlike the stereo window, this one is handed just the session's map record, so it opens without
// images or a stereo pair.
void Form1::Open_Map_Window_Click() {
  if (!form8_) form8_ = new Form8(runner_, ui_, session_.map, this);
  form8_->show();
  form8_->raise();
}

}  // namespace quorv::shell
