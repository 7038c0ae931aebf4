// What the stereo window draws over its anaglyph from files, and the frames it saves along a
// flight path.
#include <QAction>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/file_reading.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "products/stereo_files.h"
#include "products/stereo_overlays.h"
#include "products/stereo_pair_file.h"
#include "ui/products/form5.h"
#include "ui/shell/picture_file.h"
#include "ui/shell/ui_text.h"

namespace quorv::ui::products {

using shell::SavePictureAsBmp;
using shell::Text;

namespace {

constexpr const char* kPointDataFailedMessage = "An error occurred";
constexpr const char* kContinueQuestion = "Wanna continue";

// Reads the chosen file with `parse`; a file that cannot be read is reported and gives no value.
template <typename Parse>
auto ReadChosen(common::UiServices& ui, const std::filesystem::path& file, Parse parse)
    -> std::optional<decltype(parse(std::string(), std::string()))> {
  // Reading and parsing share the try, so a malformed file is reported like an unreadable one.
  // InputError is the one type caught; other exceptions pass through to the caller.
  try {
    return parse(common::ReadTextFile(file), file.string());
  } catch (const common::InputError& error) {
    ui.Message(error.what());
    return std::nullopt;
  }
}

}  // namespace

// Adds the lines to what is already drawn, without clearing first, so several files can be laid
// over one another.
void Form5::Plot_3D_line_segments_Click() {
  const std::optional<std::filesystem::path> file = ui_.OpenFile(
      quorv::products::kLineFileDialogTitle, quorv::products::kTextFilesFilter, common::DialogStartFolder());
  if (!file) return;
  const auto records = ReadChosen(ui_, *file, quorv::products::ParseStereoLineFile);
  if (!records) return;
  // Shows the last point of the file without moving the cursor. The test is needed because back()
  // on an empty vector is undefined.
  if (!records->empty()) ShowStatus(records->back());
  Draw(quorv::products::StereoPolylineOps(stereo_, *records));
}

void Form5::Plot_Floating_Text_Click() {
  const std::optional<std::filesystem::path> file =
      ui_.OpenFile(quorv::products::kFloatingTextDialogTitle, quorv::products::kTextFilesFilter,
                   common::DialogStartFolder());
  if (!file) return;
  const auto text = ReadChosen(ui_, *file, quorv::products::ParseFloatingTextFile);
  if (!text) return;
  ShowStatus(text->point);
  const overlay::DrawOps ops = quorv::products::FloatingTextOps(stereo_, *text);
  // No drawing steps means that the point falls outside what the pair can project. The status line
  // has already been set, so it names the text's point in that case too.
  if (ops.empty()) {
    ui_.Message("The text's point " + quorv::products::StereoStatusLine(text->point) +
                " does not project into the open stereo pair.");
    return;
  }
  Draw(ops);
}

void Form5::Plot_Id_XYZ_Point_Data_Click() {
  const std::optional<std::filesystem::path> file = ui_.OpenFile(
      quorv::products::kPointFileDialogTitle, quorv::products::kTextFilesFilter, common::DialogStartFolder());
  // The optional keeps a failed read apart from a file that parsed to an empty list of points.
  std::optional<std::vector<quorv::products::XyzRecord>> points;
  if (file) {
    try {
      points = quorv::products::ParseStereoPointFile(common::ReadTextFile(*file), file->string());
    } catch (const common::InputError&) {
    }
  }
  if (!points) {
    ui_.Message(kPointDataFailedMessage);
    return;
  }
  // Cleared once the points are in hand, so a file that fails to parse leaves the earlier drawings
  // on the picture.
  Picture1->ClearDrawings();
  const quorv::products::StereoCrosses crosses = quorv::products::StereoCrossOps(stereo_, *points);
  Draw(crosses.ops);
  // The crosses that could be placed are on the picture by now; the message tells that at least
  // one point was left out.
  if (!crosses.all_projected) ui_.Message(kPointDataFailedMessage);
}

// Makes one frame for each flight point: recentre, draw the text, save the picture, ask whether to
// go on, clear. The points come from a fixed file and are all parsed before the first frame, so a
// malformed file produces no frames at all.
void Form5::Import_And_Export_BMPs_Click() {
  if (!PairOpen()) return;
  const common::ProgramFileText read = common::ReadProgramFile(quorv::products::kFlightPointsFile);
  if (!read.content) {
    ui_.Message("The flight points " + std::string(quorv::products::kFlightPointsFile) +
                " cannot be read: " + read.problem);
    return;
  }
  std::vector<quorv::products::FlightPoint> points;
  try {
    points = quorv::products::ParseFlightPointsFile(*read.content,
                                                    std::string(quorv::products::kFlightPointsFile));
  } catch (const common::InputError& error) {
    ui_.Message(error.what());
    return;
  }
  const int w = Picture1->width(), h = Picture1->height();
  ui_.Message("Kuvan leveys on : " + std::to_string(w));
  ui_.Message("Kuvan kork on : " + std::to_string(h));
  for (const quorv::products::FlightPoint& point : points) {
    Picture1->setEnabled(false);
    const bool shown = Recentre(point.point, true);
    // Runs after success and failure alike, so leaving the loop just below does not leave the
    // picture disabled.
    EnablePicture();
    if (!shown) return;
    // Has to follow Recentre, which replaces the drawing together with the anaglyph and would wipe
    // out text drawn earlier.
    Draw(quorv::products::FrameTextOps(w, h, point.text));
    const std::string frame = quorv::products::FrameFileName(point.id);
    const std::optional<std::filesystem::path> file = common::TryMapPath(frame);
    // Evaluated from left to right: the path must map before its folder is made, and the folder
    // must exist before the bitmap is saved. Image() holds the text just drawn, which Anaglyph()
    // would lack.
    if (!file || !common::EnsureFolder(file->parent_path()) || SavePictureAsBmp(Picture1->Image(), *file)) {
      ui_.Message("The frame " + frame + " cannot be written.");
      return;
    }
    // Asked after each frame, the last one included. An answer other than Yes ends the run with
    // the frame's text still on the picture; the frames already written stay on disk.
    if (ui_.Message(kContinueQuestion, common::kDefaultTitle, common::MessageButtons::YesNo) !=
        common::MessageAnswer::Yes) {
      return;
    }
    Picture1->ClearDrawings();
    setWindowTitle(Text(quorv::products::FrameCaption(kStereoCaption, point.id)));
  }
}

}  // namespace quorv::ui::products
