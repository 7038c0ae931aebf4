// The orthoimage of one image, the three ortho mosaics and the extracts of every image ("Create an
// OrthoImage", "Create an OrthoBlock", "Create an OrtoBlock (2)", "Create an OrthoIndex", "Write
// Subimages (RAW and HDR)", "Create a Zonal image (PGMTexture)").
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/progress.h"
#include "photogrammetry/camera_data.h"
#include "products/ortho_block.h"
#include "products/ortho_close_range.h"
#include "products/ortho_image.h"
#include "products/ortho_index.h"
#include "products/sub_images.h"
#include "products/zonal_image.h"
#include "session/session.h"
#include "ui/products/ortho_prompts.h"
#include "ui/shell/form1.h"
#include "ui/shell/long_command.h"
#include "ui/shell/seams.h"

namespace quorv::ui::products {
namespace {

// Whether the commands whose files are named by the image id alone may go on: when images share
// an id, the operator is told whose files will replace whose and may cancel.
bool SharedIdsAccepted(common::UiServices& ui, const quorv::photogrammetry::ImageSet& set) {
  // An empty warning means that no ids are shared; the operator is then not asked at all.
  const std::string warning = quorv::products::SharedIdWarning(set);
  return warning.empty() || ui.Message(warning, common::kDefaultTitle, common::MessageButtons::OkCancel) ==
                                common::MessageAnswer::Ok;
}

}  // namespace
}  // namespace quorv::ui::products

namespace quorv::shell {

using ui::products::AskOrthoArea;
using ui::products::AskOrthoFileName;
using ui::products::AskOrthoImage;
using ui::products::AskOrthoNumber;
using ui::products::SharedIdsAccepted;
using ui::products::ShowOrthoSize;
using ui::products::WriteOrthoAndReport;

void Form1::ConnectOrthoHandlers() {
  Connect("Orto", &Form1::Orto_Click);
  Connect("OrthoBlock", &Form1::OrthoBlock_Click);
  Connect("Create_an_Ortho_Block_2", &Form1::Create_an_Ortho_Block_2_Click);
  Connect("Create_An_OrthoIndex", &Form1::Create_An_OrthoIndex_Click);
  Connect("Write_SUB_images", &Form1::Write_SUB_images_Click);
  Connect("Create_Zonal", &Form1::Create_Zonal_Click);
}

// Puts all its questions before the long command starts; an empty optional means a cancelled
// prompt and ends the command with nothing computed or written.
void Form1::Orto_Click() {
  // A missing height model only brings up a message and the command goes on, whereas having no
  // image ends it.
  if (!session_.height_models.RasterDemLoaded) ui_.Message(products::kNeedDemMessage);
  if (session_.images.ImageCount <= 0) {
    ui_.Message(products::kNeedImageMessage);
    return;
  }
  const std::optional<int> image = AskOrthoImage(ui_, session_.images.ImageCount);
  if (!image) return;
  const std::optional<products::OrthoArea> area = AskOrthoArea(ui_);
  if (!area) return;
  const std::optional<double> outside =
      AskOrthoNumber(ui_, products::kOutsideHeightPrompt, products::kOutsideHeightDefault);
  // The size is shown only once the outside height is known, and a false result from ShowOrthoSize
  // ends the command like a cancelled prompt.
  if (!outside || !ShowOrthoSize(ui_, *area)) return;
  const std::optional<std::string> name = AskOrthoFileName(ui_);
  if (!name) return;
  // The lambda holds references to locals of this handler, so it must have finished by the time
  // RunLongCommand returns. It answers with a text in every case: the report of the write, or the
  // reason why no raster was made.
  RunLongCommand(*this, LongCommandView().StatusIn(Shown::kLabel2), [&](const common::Progress& progress) {
    const common::OrRefusal<const products::OrthoRaster*> made = products::MakeOrthoImage(
        session_.images, session_.height_models, {*image, *area, *outside}, progress, session_.ortho.image);
    // The first star unwraps the result, the second follows the pointer to the raster.
    return made ? WriteOrthoAndReport(*name, **made) : made.reason();
  });
}

// Makes no check of images or heights up front; a refusal by MakeOrthoBlock comes back as the text
// of the long command.
void Form1::OrthoBlock_Click() {
  const std::optional<products::OrthoArea> area = AskOrthoArea(ui_);
  if (!area || !ShowOrthoSize(ui_, *area)) return;
  const std::optional<std::string> name = AskOrthoFileName(ui_);
  if (!name) return;
  RunLongCommand(*this, LongCommandView().StatusIn(Shown::kLabel2), [&](const common::Progress& progress) {
    // The mosaic is held by value and is gone when the lambda ends, unlike the single orthoimage,
    // for which MakeOrthoImage is handed session_.ortho.image.
    const common::OrRefusal<products::OrthoRaster> made =
        products::MakeOrthoBlock(session_.images, *area, progress);
    return made ? WriteOrthoAndReport(*name, *made) : made.reason();
  });
}

void Form1::Create_an_Ortho_Block_2_Click() {
  // A site set in seams_ takes precedence; otherwise a default-constructed one is used. The area
  // and size follow from the site, so the operator is asked for the file name alone.
  const products::CloseRangeSite site = seams_.close_range_site.value_or(products::CloseRangeSite{});
  if (!session_.height_models.RasterDemLoaded) ui_.Message(products::kNeedDemMessage);
  const common::OrRefusal<products::OrthoSize> size = products::CloseRangeSize(site);
  // The cast to void lets a message and the return from a void handler share one statement.
  if (!size) return void(ui_.Message(size.reason()));
  ui_.Message(products::ColumnsRowsMessage(*size));
  const std::optional<std::string> name = AskOrthoFileName(ui_);
  if (!name) return;
  RunLongCommand(*this, LongCommandView().StatusIn(Shown::kLabel2), [&](const common::Progress& progress) {
    const common::OrRefusal<products::CloseRangeMosaic> made =
        products::MakeCloseRangeBlock(site, session_.height_models, progress);
    if (!made) return made.reason();
    // The writer reports by text: an empty string means success, and only then is the end message
    // built.
    const std::string problem = products::WriteOrthoImageFile(*name, made->mosaic);
    return problem.empty() ? products::CloseRangeEndMessage(*name, *made) : problem;
  });
}

// Works from the images listed in a camera table instead of session_.images, so no image has to be
// loaded in the session. The table, the images and the grid are settled before the first question.
void Form1::Create_An_OrthoIndex_Click() {
  const std::string table_name = products::IndexCameraTable();
  const std::vector<photogrammetry::CameraRecord> table =
      photogrammetry::ReadCameraDataFile(common::MapPath(table_name));
  if (table.empty()) return void(ui_.Message("The camera table " + table_name + " lists no images."));
  const std::vector<photogrammetry::ImageRecord> images = products::ReadIndexImages(table);
  const common::OrRefusal<products::IndexGrid> grid = products::IndexGridOf(images);
  if (!grid) return void(ui_.Message(grid.reason()));
  const std::optional<double> pixel_size = AskOrthoNumber(ui_, products::kPixelSizePrompt);
  // The area depends on the pixel size, so it can be worked out and shown only after that answer.
  if (!pixel_size || !ShowOrthoSize(ui_, products::IndexArea(*grid, *pixel_size))) return;
  std::optional<bool> colour;
  // Tests whether an answer has been understood, not which one it was: a parsed false also ends
  // the loop. An unreadable answer asks again, and cancelling leaves the command.
  while (!colour) {
    const std::optional<std::string> answer = ui_.Input(products::kIndexModePrompt, products::kOrthoTitle);
    if (!answer) return;
    colour = products::ParseIndexMode(*answer);
  }
  RunLongCommand(*this, [&](const common::Progress& progress) {
    const common::OrRefusal<const products::OrthoRaster*> made =
        products::MakeOrthoIndex(images, *grid, *pixel_size, *colour, progress, session_.ortho.index);
    // The operator is not asked for a name; it is derived from the size of the finished raster,
    // the grid and the pixel size, so it can only be formed after the index is made.
    return made ? WriteOrthoAndReport(products::IndexFileName((*made)->Size(), *grid, *pixel_size), **made)
                : made.reason();
  });
}

void Form1::Write_SUB_images_Click() {
  const std::optional<std::filesystem::path> file =
      ui_.OpenFile(products::kSubImageDialogTitle, products::kTextFileFilter, common::DialogStartFolder());
  if (!file) return;
  const products::SubImageRequest request = products::ReadSubImageRequest(*file);
  // Asked after the request is read but before anything is written, so a cancel here leaves the
  // existing files alone.
  if (!SharedIdsAccepted(ui_, session_.images)) return;
  // The progress argument stays unnamed because WriteSubImages does not take one.
  RunLongCommand(*this, [&](const common::Progress&) {
    const std::optional<common::Refusal> refused = products::WriteSubImages(session_.images, request);
    // A value here means failure, the reverse of OrRefusal, where a value means success. Success
    // gives an empty text.
    return refused ? refused->reason : std::string();
  });
}

void Form1::Create_Zonal_Click() {
  const std::optional<std::filesystem::path> file =
      ui_.OpenFile(products::kZonalDialogTitle, products::kTextFileFilter, common::DialogStartFolder());
  if (!file) return;
  const std::vector<products::ZonalPlot> plots = products::ReadZonalPlots(*file);
  // Comes before the image check, so the operator learns how many plots were read even when no
  // image is loaded.
  ui_.Message(products::ZonalReadMessage(plots.size()));
  const photogrammetry::ImageSet& set = session_.images;
  if (set.ImageCount <= 0) return void(ui_.Message(products::kNeedImageMessage));
  if (!SharedIdsAccepted(ui_, set)) return;
  RunLongCommand(*this, [&](const common::Progress& progress) {
    const std::optional<common::Refusal> refused = products::WriteZonalImages(set, plots, progress);
    // Unlike the subimages command, success returns a closing message of its own.
    return refused ? refused->reason : std::string(products::kZonalDoneMessage);
  });
}

}  // namespace quorv::shell
