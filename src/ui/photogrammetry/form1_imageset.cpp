// The image set of the main window: adding, removing and clearing images.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "common/errors.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "overlay/draw_op.h"
#include "photogrammetry/crown_width.h"
#include "photogrammetry/image_header.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/solution_setters.h"
#include "session/image_operations.h"
#include "session/session.h"
#include "ui/shell/form1.h"
#include "ui/shell/tile_view.h"
#include "ui/shell/ui_text.h"

namespace quorv::ui::photogrammetry {

using quorv::photogrammetry::kMaxViews;
using shell::CommandRunner;
using shell::Decimal;
using shell::Form1;
using shell::Text;

namespace {

// Keeps the image set and the tiles that show it in step. Adding runs through AppendImageFromFile,
// which changes the session, and ShowAddedImage, which resets the new tile and lays out the tiles
// again; the views are then centred on the 3D solution if it is valid, otherwise on a default
// centre. Removing closes the gap in the session and in the tile boxes alike, because a tile and
// its boxes are found by image index. Tile i owns Check1[i], Text12[i] and the pair Text1[2i],
// Text1[2i + 1].
constexpr const char* kHeaderDialogTitle = "Header file for an image";
constexpr const char* kHeaderDialogFilter = "Set files (*.hdr)|*.hdr";
constexpr const char* kPointDialogTitle = "Header file for a Point in an Image";
constexpr const char* kPointDialogFilter = "Text files (*.txt)|*.txt";
constexpr const char* kRemoveTitle = "Removing an image from the set";
constexpr const char* kRemoveOutOfRange =
    "You've entered an image number outside acceptable range, remember, numbering starts from zero";

std::filesystem::path PointStartFolder() {
  // An unmappable folder gives an empty path, so the dialog still opens.
  return common::TryMapPath("c:\\data\\Imafiles").value_or(std::filesystem::path());
}

// Reads the header at `path` into the set and counts it; no value (with the reason shown) when it
// cannot be read.
std::optional<int> AppendImageFromFile(Form1& form, const std::string& path) {
  try {
    // Mapping, opening and parsing all sit inside the try, so an InputError from any of them ends
    // in the same message.
    common::TextItemReader reader = common::TextItemReader::FromFile(common::MapPath(path));
    // The returned number is the zero-based index of the new image, which callers use as its tile
    // number.
    return session::AddImage(form.session(), reader);
  } catch (const common::InputError& error) {
    form.ui().Message("The image header cannot be read, no image was added: " + std::string(error.what()));
    return std::nullopt;
  }
}

// The tile of a newly counted image: header warnings, a clean tile, layout, zoom 1.
void ShowAddedImage(Form1& form, int i) {
  session::Session& s = form.session();
  const auto slot = static_cast<std::size_t>(i);
  for (const std::string& warning : quorv::photogrammetry::CheckImageHeader(i, s.images.ImageRecords[slot])) {
    form.ui().Message(warning);
  }

  // A new image starts with no observation of its own in its tile.
  form.Check1[i]->setChecked(false);
  // The coordinate boxes come in pairs: tile 3 owns Text1[6] and Text1[7].
  form.Text1[2 * i]->clear();
  form.Text1[2 * i + 1]->clear();
  form.Text12[i]->clear();
  form.Label1[i]->clear();
  form.DrawOnTiles({overlay::DrawOp::ClearTile(i)});

  // The count starts at "0/n" while the tile is being prepared; AddImageFromHeader raises it to "i
  // + 1/n" once the view is centred. Letting paints through makes the text visible during the long
  // work.
  form.Label10->setText(Text("0/" + Decimal(s.images.ImageCount) + " images read"));
  form.runner().LetPaintsThrough();
  // The size must be computed before the layout and before TileSize is copied into the tile record
  // below.
  form.ComputeTileSize();
  form.LayoutImageTiles();
  overlay::TileRecord& tile = s.view.TileRecords[slot];
  tile.ZoomX = 1.0;
  tile.ZoomY = 1.0;
  tile.TileWidth = s.view.TileSize;
  tile.TileHeight = s.view.TileSize;
}

// The boxes of tiles index + 1 .. shown - 1 move down one tile with their images.
void MoveTileControlsDown(Form1& form, int index, int shown) {
  // With index 1 and four shown tiles, j runs over 1 and 2: tile 2 moves to 1 and tile 3 to 2.
  // Going upwards matters, as each tile is read before it is overwritten. Removing the last tile
  // moves nothing.
  for (int j = index; j < shown - 1; ++j) {
    // The box's whole state moves: a greyed box stays greyed.
    form.Check1[j]->setTristate(form.Check1[j + 1]->isTristate());
    form.Check1[j]->setCheckState(form.Check1[j + 1]->checkState());
    form.Text1[2 * j]->setText(form.Text1[2 * j + 2]->text());
    form.Text1[2 * j + 1]->setText(form.Text1[2 * j + 3]->text());
    form.Text12[j]->setText(form.Text12[j + 1]->text());
  }
}

void RemoveOneImage(Form1& form, int index) {
  session::Session& s = form.session();
  // Taken before the removal, so both the last-image test and the range of tiles to move refer to
  // the old set.
  const int count = s.images.ImageCount;
  if (index < 0 || index >= count) return;
  const bool last = index == count - 1;

  CommandRunner::LongWork work(form.runner());
  session::RemoveImage(s, index);
  // Only the first kMaxViews images have boxes, so the move stops there even when the set is
  // larger.
  MoveTileControlsDown(form, index, std::min(count, kMaxViews));

  form.ComputeTileSize();
  form.LayoutImageTiles();
  // The layout has just changed, so the views are centred again, on the solution if there is a
  // valid one.
  if (s.solution.SolutionValid) {
    form.Center_to_xyz_Click();
  } else {
    form.CenterToSubImageCentre();
  }
  form.Label10->setText(last ? "Removed the last image from the set succesfully"
                             : "Removed an image from the set succesfully");
}

}  // namespace
}  // namespace quorv::ui::photogrammetry

namespace quorv::shell {

using ui::photogrammetry::AppendImageFromFile;
using ui::photogrammetry::kHeaderDialogFilter;
using ui::photogrammetry::kHeaderDialogTitle;
using ui::photogrammetry::kPointDialogFilter;
using ui::photogrammetry::kPointDialogTitle;
using ui::photogrammetry::kRemoveOutOfRange;
using ui::photogrammetry::kRemoveTitle;
using ui::photogrammetry::PointStartFolder;
using ui::photogrammetry::RemoveOneImage;
using ui::photogrammetry::ShowAddedImage;

// ---- Adding ----

void Form1::Add_images_to_set_Click() {
  const std::optional<std::filesystem::path> file =
      ui_.OpenFile(kHeaderDialogTitle, kHeaderDialogFilter, common::DialogStartFolder());
  if (!file) return;
  AddImageFromHeader(file->string());
}

// Shared by the menu command and the terrestrial search. It returns early, with the set unchanged,
// when the set is full or the header cannot be read.
void Form1::AddImageFromHeader(const std::string& path) {
  session::Session& s = session_;
  if (photogrammetry::SetIsFull(s.images)) {
    ui_.Message(photogrammetry::kSetFullMessage);
    return;
  }
  LongWork work(runner_);
  const std::optional<int> added = AppendImageFromFile(*this, path);
  if (!added) return;
  const int i = *added;
  ShowAddedImage(*this, i);
  // With a valid solution the new image is shown around that point, and the initial approximation
  // is left as it is.
  if (s.solution.SolutionValid) {
    Center_to_xyz_Click();
    return;
  }
  if (CanRenderTiles()) {
    const photogrammetry::ImageRecord& record = s.images.ImageRecords[static_cast<std::size_t>(i)];
    // Without a solution the view opens on the centre recorded for the image itself, provided the
    // tiles can be rendered.
    CentreView(i, {record.DefaultCentreColumn, record.DefaultCentreRow}, Picture1[i]->DrawWidth());
  }
  Label10->setText(Text(Decimal(i + 1) + "/" + Decimal(s.images.ImageCount) + " images read"));
  LetPaintsThrough();
  Picture1[i]->setEnabled(true);

  // The approximation is taken from image 0, not from the image just added, so a second or third
  // image still gives the first one's start point. Panning begins from the same position.
  const photogrammetry::XyzRecord start = photogrammetry::InitialApproximation(s.images.ImageRecords[0]);
  s.solution.InitialApproxXYZ = start;
  s.options.PanCentreXYZ = {start.X, start.Y, start.Z};
}

void Form1::Add_Image_Center_to_XYZ_Click() {
  session::Session& s = session_;
  const std::optional<std::filesystem::path> file =
      ui_.OpenFile(kPointDialogTitle, kPointDialogFilter, PointStartFolder());
  if (!file) return;
  // Declared outside the try because the point is needed after it; a failed read returns before
  // anything in the session changes.
  photogrammetry::PointHeader point;
  try {
    point = photogrammetry::ReadPointHeaderFile(*file);
  } catch (const common::InputError& error) {
    ui_.Message("The point file cannot be read, nothing was changed: " + std::string(error.what()));
    return;
  }
  const bool full = photogrammetry::SetIsFull(s.images);
  // Held in an optional so that the long work begins only when there is room for an image, yet
  // lasts until the method returns.
  std::optional<LongWork> work;
  std::optional<int> added;
  if (!full) {
    work.emplace(runner_);
    // The image is added before the solution is touched, so an unreadable image header leaves the
    // old point in place.
    added = AppendImageFromFile(*this, point.header_path);
    if (!added) return;
  }

  // The point is shown as the 3D point, also when the set has no room for its image.
  s.solution.SolutionXYZ = point.point;
  s.records.PointData.FreeInteger = point.id;
  s.records.PointData.X = point.point.X;
  s.records.PointData.Y = point.point.Y;
  s.records.PointData.Z = point.point.Z;
  ShowSolutionLabels(
      photogrammetry::SolutionLabels(point.point, photogrammetry::SolutionLabelFormat::Thousandths));
  // The message comes after the point is stored and labelled, because a full set refuses only the
  // image.
  if (full) {
    ui_.Message(photogrammetry::kSetFullMessage);
    return;
  }

  // There is a value here: a full set and a failed read have both returned above.
  const int i = *added;
  ShowAddedImage(*this, i);
  // Must precede the display work that follows, so that the file's point counts as the current
  // solution.
  s.solution.SolutionValid = true;
  Center_to_xyz_Click();
  // Copied last, so the clipboard gets the tile as centred on the point.
  Picture1[i]->CopyToClipboard();
}

// ---- Removing ----

void Form1::Remove_an_image_Click() {
  const int count = session_.images.ImageCount;
  const std::optional<std::string> answer =
      ui_.Input(photogrammetry::RemovalPrompt(count), kRemoveTitle, "100");
  // A cancelled dialog and an empty answer both leave the set and the status label alone.
  if (!answer || answer->empty()) return;
  // The count goes along so that the answer can be checked against the current set before an index
  // reaches RemoveOneImage.
  const photogrammetry::RemovalChoice choice = photogrammetry::ParseRemovalAnswer(*answer, count);
  switch (choice.kind) {
    case photogrammetry::RemovalChoice::Kind::All:
      RemoveAllImages();
      break;
    case photogrammetry::RemovalChoice::Kind::One:
      RemoveOneImage(*this, choice.index);
      break;
    case photogrammetry::RemovalChoice::Kind::OutOfRange:
      ui_.Message(kRemoveOutOfRange);
      Label10->setText("Could not remove images with given input");
      break;
    case photogrammetry::RemovalChoice::Kind::Invalid:
      Label10->setText("An error occurred in removing images");
      break;
  }
}

// Called from the removal menu and at the start of the terrestrial search. The layout follows the
// session change because it depends on the images left.
void Form1::RemoveAllImages() {
  session::RemoveAllImages(session_);
  ComputeTileSize();
  LayoutImageTiles();
  Label10->setText("Removed all images from the set succesfully");
}

// ---- Clearing ----

void Form1::Clear_all_Click() { ClearAllObservations(); }

void Form1::ClearAllObservations() {
  // The clamp keeps the loop within the tile controls, which exist for kMaxViews images at most.
  const int count = std::clamp<int>(session_.images.ImageCount, 0, kMaxViews);
  for (int i = 0; i < count; ++i) {
    Check1[i]->setChecked(false);
    Text1[2 * i]->clear();
    Text12[i]->clear();
    Text1[2 * i + 1]->clear();
    DrawOnTiles({overlay::DrawOp::ClearTile(i)});
  }
  // The session's own observations are cleared too, so that they agree with the emptied boxes.
  session::ClearObservations(session_);
}

// Clears the drawings but leaves the ticks and coordinate texts, unlike ClearAllObservations. It
// also drops the pending first point of a crown width, whose mark has just gone from the tiles.
void Form1::Clear_ima_Click() {
  const int count = std::clamp<int>(session_.images.ImageCount, 0, kMaxViews);
  overlay::DrawOps clear;
  for (int i = 0; i < count; ++i) clear.push_back(overlay::DrawOp::ClearTile(i));
  DrawOnTiles(clear);
  photogrammetry::DropFirstPoint(session_.modes.crown_widths);
}

}  // namespace quorv::shell
