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

namespace quorv::shell {

void Form1::ConnectProductHandlers() {
  Connect("Create_anaglyph_pair", &Form1::Create_anaglyph_pair_Click);
  Connect("Open_Stereo_window", &Form1::Open_Stereo_window_Click);
  Connect("Open_Map_Window", &Form1::Open_Map_Window_Click);
}

Form5* Form1::StereoWindow() const { return form5_; }

Form8* Form1::MapWindow() const { return form8_; }

void Form1::Create_anaglyph_pair_Click() {
  const photogrammetry::ImageSet& images = session_.images;
  if (images.ImageCount < 2) {
    ui_.Message(products::kTooFewPairImagesMessage);
    return;
  }
  if (images.ImageCount > 2) ui_.Message(products::kFirstTwoImagesNotice);
  const photogrammetry::ImageRecord& left = images.ImageRecords[0];
  const photogrammetry::ImageRecord& right = images.ImageRecords[1];
  if (const std::optional<common::Refusal> mixed = products::CheckPairColours(left, right)) {
    ui_.Message(mixed->reason);
    return;
  }
  const common::OrRefusal<products::NormalPairGeometry> geometry = products::NormalPairOf(calc_, left, right);
  const std::optional<products::PixelSizeEstimate> estimate = products::EstimatePixelSize(right);
  if (!geometry || !estimate) {
    ui_.Message(products::kPairGeometryFailedMessage);
    return;
  }
  // From the first pixel size on, a size that cannot be used asks for another.
  for (;;) {
    if (estimate->sqrt_refused) ui_.Message(photogrammetry::kNegativeSqrtMessage);
    const std::optional<std::string> answer =
        ui_.Input(products::PixelSizePrompt(estimate->micrometres), products::kPixelSizeTitle,
                  products::kPixelSizeDefault);
    if (!answer || answer->empty()) return;
    const std::optional<double> pixel_size = products::ParsePixelSize(*answer);
    const std::optional<products::NormalImageSize> size =
        pixel_size ? products::NormalImageSizeOf(*geometry, *pixel_size) : std::nullopt;
    if (!size) {
      ui_.Message(products::kPixelSizeRefusedMessage, products::kPixelSizeRefusedTitle);
      continue;
    }
    if (ui_.Message(products::ConfirmSizeText(*size), common::kDefaultTitle,
                    common::MessageButtons::OkCancel) == common::MessageAnswer::Cancel) {
      return;
    }
    const std::optional<std::string> typed_folder = ui_.Input(
        products::kOutputFolderPrompt, products::kOutputFolderTitle, products::kOutputFolderDefault);
    if (!typed_folder) return;
    const std::string folder = products::OutputFolder(*typed_folder);
    const std::optional<std::string> pair_file =
        ui_.Input(products::kPairFilePrompt, products::kPairFileTitle, products::DefaultPairFileName(folder));
    if (!pair_file || pair_file->empty()) return;
    const products::StereoPair pair =
        products::DescribePair(*geometry, left, right, *pixel_size, *size, folder);
    std::optional<products::PairBuildProblem> problem;
    {
      LongWork work(runner_);
      problem = products::BuildStereoPair(calc_, pair, left, right, *pair_file);
    }
    if (!problem) break;
    ui_.Message(problem->message,
                problem->ask_again ? products::kPixelSizeRefusedTitle : common::kDefaultTitle);
    if (!problem->ask_again) return;
  }
  ui_.Message(products::kPairDoneMessage);
}

void Form1::Open_Stereo_window_Click() {
  if (!form5_) form5_ = new Form5(session_, ui_, calc_, runner_, this);
  form5_->show();
  form5_->raise();
}

void Form1::Open_Map_Window_Click() {
  if (!form8_) form8_ = new Form8(runner_, ui_, session_.map, this);
  form8_->show();
  form8_->raise();
}

}  // namespace quorv::shell
