/*
 * Turns a solved tree top into one elliptic template per image. Projecting the top and a few
 * points offset from it gives the ellipse in the image plane; a 101 x 101 window of the raw image
 * is then masked by that ellipse, cropped and written to disk. RecordTemplateRun and
 * TemplateGeometries fill the session state, and the geometries then go to CaptureTemplates, which
 * draws, cuts and writes. Entry i of the geometries belongs to image i throughout, so an image
 * without a projection keeps an empty entry. Image-plane and pixel Y count upward while raw rows
 * count downward, so the sign of row terms changes between the steps.
 */
#include "treematch/templates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/conversions.h"
#include "common/file_writing.h"
#include "common/number_format.h"
#include "common/text_items.h"
#include "overlay/tile_mapping.h"
#include "photogrammetry/camera_model.h"

namespace quorv::treematch {
namespace {

using photogrammetry::AffineMode;
using photogrammetry::XyRecord;

double Length(const XyRecord& a, const XyRecord& b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

// A pixel step: 0 up to a difference of exactly 0.5, else the nearest whole number.
std::optional<std::int16_t> PixelStep(double difference) {
  // The negated test also catches NaN, which fails the second comparison too and gives no value
  // instead of a step of 0.
  if (!(std::fabs(difference) > 0.5))
    return std::fabs(difference) <= 0.5 ? std::optional<std::int16_t>(0) : std::nullopt;
  return common::ToInt16(difference);
}

// The first run of occupied entries: its first and last index, or nothing when no entry is
// occupied or the run reaches the end.
std::optional<std::array<int, 2>> OccupiedRun(const std::array<bool, kTemplateWindow>& occupied) {
  int first = 0;
  while (first < kTemplateWindow && !occupied[static_cast<std::size_t>(first)]) ++first;
  // A run counts only once a free entry follows it: entries 40 to 60 give {40, 60} when k reaches
  // 61. A run up to entry 100 finds no end, which means the ellipse may be cut off by the window.
  // With nothing occupied, first is 101 and the loop does not start.
  for (int k = first + 1; k < kTemplateWindow; ++k) {
    if (!occupied[static_cast<std::size_t>(k)]) return std::array<int, 2>{first, k - 1};
  }
  return std::nullopt;
}

}  // namespace

// Projects five points: the top, the ellipse centre EZA above it, the point (X0, Y0) at the top's
// height, and the ends of a vertical and an eastward offset. The lengths of the two projected
// offsets become the semi-axes, so the ellipse follows the scale of the image at the tree.
std::optional<TemplateGeometry> ComputeTemplateGeometry(const photogrammetry::ImageRecord& image,
                                                        const photogrammetry::RotationMatrix& rotation,
                                                        const photogrammetry::XyzRecord& top,
                                                        const TemplateParameters& parameters,
                                                        const std::function<double(double, double)>& atan2) {
  const auto p = [&](double X, double Y, double Z) {
    return photogrammetry::ProjectToCamera(image, rotation, X, Y, Z);
  };
  const std::optional<XyRecord> t = p(top.X, top.Y, top.Z);
  const std::optional<XyRecord> c = p(top.X, top.Y, top.Z + parameters.EZA);
  const std::optional<XyRecord> n = p(image.X0, image.Y0, top.Z);
  const std::optional<XyRecord> a = p(top.X, top.Y, top.Z + parameters.Zd);
  const std::optional<XyRecord> b = p(top.X + parameters.Tw, top.Y, top.Z);
  if (!t || !c || !n || !a || !b) return std::nullopt;
  const std::optional<XyRecord> pt =
      photogrammetry::ApplyImageAffine(image, AffineMode::CameraToPixel, t->X, t->Y);
  const std::optional<XyRecord> pc =
      photogrammetry::ApplyImageAffine(image, AffineMode::CameraToPixel, c->X, c->Y);
  if (!pt || !pc) return std::nullopt;
  // The step runs from the ellipse centre to the top, with rows upward. If the top lies at pixel
  // (120, 80) and the centre at (117, 85), the step is (3, -5).
  const std::optional<std::int16_t> d_col = PixelStep(pt->X - pc->X);
  const std::optional<std::int16_t> d_row = PixelStep(pt->Y - pc->Y);
  if (!d_col || !d_row) return std::nullopt;

  TemplateGeometry g;
  g.top = *t;
  g.centre = *c;
  g.record.xc = c->X;
  g.record.yc = c->Y;
  g.record.dCol = *d_col;
  g.record.dRow = *d_row;
  // The radial axis points from the projection of (X0, Y0, top.Z) to the tree top; the angle
  // function takes y before x.
  g.record.Theta = atan2(t->Y - n->Y, t->X - n->X);
  g.record.B = Length(*b, *t);
  // Where the vertical offset projects shorter than the eastward one, A is raised to B and the
  // ellipse becomes a circle.
  g.record.A = std::max(Length(*a, *t), g.record.B);
  return g;
}

common::OrRefusal<TemplateRaster> CaptureEllipticTemplate(int i, const TemplateRecord& T,
                                                          const photogrammetry::ImageRecord& image,
                                                          const viewer::ImageStore& store) {
  const std::string name = "Image template n:o " + std::to_string(i);
  const std::optional<XyRecord> centre =
      photogrammetry::ApplyImageAffine(image, AffineMode::CameraToPixel, T.xc, T.yc);
  if (!centre) {
    return common::Refusal{name + ": the ellipse centre has no pixel"};
  }
  const double cc = common::RoundHalfEven(centre->X - image.ColumnOffset);
  // Pixel Y counts up from the bottom of the full image, raw rows down from the top of the raster.
  // With FullHeight 1000, RowOffset 100 and Y 700 the row is 999 - 700 - 100 = 199.
  const double rr = common::RoundHalfEven((image.FullHeight - 1) - centre->Y - image.RowOffset);
  // Tested before the casts below, because converting a NaN or a double beyond 64 bits to an
  // integer is undefined.
  if (!std::isfinite(cc) || !std::isfinite(rr) || std::fabs(cc) > 1e15 || std::fabs(rr) > 1e15) {
    return common::Refusal{name + ": the ellipse centre lies outside the raw image"};
  }
  // Puts the ellipse centre, rounded to a whole pixel, at window pixel (50, 50), with 50 pixels on
  // either side of it.
  const viewer::WindowOrigin origin{static_cast<std::int64_t>(cc) - kTemplateWindowCentre,
                                    static_cast<std::int64_t>(rr) - kTemplateWindowCentre};
  const common::OrRefusal<std::vector<std::uint8_t>> cut =
      store.Cut(i, origin, kTemplateWindow, kTemplateWindow);
  if (!cut) return common::Refusal{name + ": its window of 101 x 101 pixels cannot be cut: " + cut.reason()};
  const std::vector<std::uint8_t>& window = *cut;

  const double cos_t = std::cos(T.Theta);
  const double sin_t = std::sin(T.Theta);
  std::array<bool, kTemplateWindow> column_used{};
  std::array<bool, kTemplateWindow> row_used{};
  std::vector<std::uint8_t> values(window.size(), 0);
  for (int kc = 0; kc < kTemplateWindow; ++kc) {
    for (int kr = 0; kr < kTemplateWindow; ++kr) {
      const double c = static_cast<double>(origin.column + kc);
      const double r = static_cast<double>(origin.row + kr);
      // Undoes the offsets and the row flip used for the centre: row 199 from the example above
      // gives 1000 - 100 - 1 - 199 = 700 again.
      const std::optional<XyRecord> xy =
          photogrammetry::ApplyImageAffine(image, AffineMode::PixelToCamera, c + image.ColumnOffset,
                                           image.FullHeight - image.RowOffset - 1 - r);
      if (!xy) continue;
      const double dx = xy->X - T.xc;
      const double dy = xy->Y - T.yc;
      // Rotates the offset by -Theta into the ellipse's own axes: u runs along the radial axis
      // (A), v across it (B).
      const double u = cos_t * dx + sin_t * dy;
      const double v = -sin_t * dx + cos_t * dy;
      // Written as a negated "less than" so that NaN is rejected too: with B zero, the ratio is 0
      // / 0 or infinite, no pixel passes, and the capture is refused at the column borders.
      if (!(v * v / (T.B * T.B) + u * u / (T.A * T.A) < 1.0)) continue;
      const std::size_t k = static_cast<std::size_t>(kc) +
                            static_cast<std::size_t>(kTemplateWindow) * static_cast<std::size_t>(kr);
      // Raises a black pixel inside the ellipse to 1, because 0 marks the outside in the stored
      // raster.
      values[k] = std::max<std::uint8_t>(window[k], 1);
      column_used[static_cast<std::size_t>(kc)] = true;
      row_used[static_cast<std::size_t>(kr)] = true;
    }
  }
  const std::optional<std::array<int, 2>> columns = OccupiedRun(column_used);
  if (!columns) {
    return common::Refusal{name + " cannot define col borders!"};
  }
  const std::optional<std::array<int, 2>> rows = OccupiedRun(row_used);
  if (!rows) {
    return common::Refusal{name + " cannot define row borders!"};
  }
  TemplateRaster raster;
  // Both borders are inclusive: columns 40 to 60 give a width of 21.
  raster.width = (*columns)[1] - (*columns)[0] + 1;
  raster.height = (*rows)[1] - (*rows)[0] + 1;
  // Moves the reference from the ellipse centre to the tree top, relative to the cropped corner.
  // With a first column of 40 and dCol 3 it is 50 - 40 + 3 = 13.
  raster.ref_col = (kTemplateWindowCentre - (*columns)[0]) + T.dCol;
  // dRow counts upward and raster rows downward, hence the minus: a first row of 42 and dRow -5
  // give 50 - 42 + 5 = 13. The result may be negative or beyond the raster, and is kept so.
  raster.ref_row = (kTemplateWindowCentre - (*rows)[0]) - T.dRow;
  raster.bytes.reserve(static_cast<std::size_t>(raster.width * raster.height));
  // Rows form the outer loop, so the bytes come out top row first with the column fastest, as
  // TemplateRaster requires.
  for (int kr = (*rows)[0]; kr <= (*rows)[1]; ++kr) {
    for (int kc = (*columns)[0]; kc <= (*columns)[1]; ++kc) {
      raster.bytes.push_back(values[static_cast<std::size_t>(kc + kTemplateWindow * kr)]);
    }
  }
  return raster;
}

std::vector<std::string> ImageCoordsTestLines(std::span<const std::optional<TemplateGeometry>> geometries) {
  std::vector<std::string> lines;
  for (const std::optional<TemplateGeometry>& g : geometries) {
    if (!g) continue;
    lines.push_back(common::FormatPattern(g->top.X, "0.0000000") + " " +
                    common::FormatPattern(g->top.Y, "0.0000000"));
  }
  // A second pass, so the indexed lines follow the whole first block. With images 0 and 2
  // projected there are two plain lines, then two lines for 0 and two for 2; the index is the
  // image's, not a running count.
  for (std::size_t i = 0; i < geometries.size(); ++i) {
    const std::optional<TemplateGeometry>& g = geometries[i];
    if (!g) continue;
    for (const auto& [point, word] : {std::pair{g->top, "TreeTop"}, std::pair{g->centre, "EllipseCenter"}}) {
      common::PrintLine line;
      line.Number(static_cast<double>(i))
          .NextZone()
          .Number(point.X)
          .NextZone()
          .Number(point.Y)
          .NextZone()
          .Text(word);
      lines.push_back(line.str());
    }
  }
  return lines;
}

overlay::DrawOps TemplateMarkOps(int tile, const overlay::TileRecord& tile_record,
                                 const photogrammetry::ImageRecord& image, const TemplateGeometry& geometry) {
  constexpr photogrammetry::RgbColour kWhite{255, 255, 255};
  overlay::DrawOps ops;
  // Goes from the image plane to pixels and on to the tile; a point without a position in either
  // step is left out of the drawing.
  const auto at_camera = [&](double x, double y) -> std::optional<XyRecord> {
    const std::optional<XyRecord> px =
        photogrammetry::ApplyImageAffine(image, AffineMode::CameraToPixel, x, y);
    if (!px) return std::nullopt;
    return overlay::TilePositionOfPixel(tile_record, image, px->X, px->Y);
  };
  const TemplateRecord& T = geometry.record;
  const double theta = T.Theta;
  // 126 points, t = 0, 0.05, ... as a running sum while t <= 2 pi.
  double t = 0.0;
  // Counting to 126 fixes the number of steps whatever the rounding of the sum: the last t is 125
  // x 0.05 = 6.25, and the next, 6.30, would pass 2 pi.
  for (int k = 0; k < 126; ++k, t += 0.05) {
    // With the signs of -theta resolved this is the ellipse turned by Theta: t = 0 gives (xc + A
    // cos Theta, yc + A sin Theta), the end of the radial axis.
    const double x = T.xc + T.A * std::cos(-theta) * std::cos(t) + T.B * std::sin(-theta) * std::sin(t);
    const double y = T.yc - T.A * std::sin(-theta) * std::cos(t) + T.B * std::cos(-theta) * std::sin(t);
    if (const std::optional<XyRecord> at = at_camera(x, y))
      ops.push_back(overlay::DrawOp::PointAt(tile, at->X, at->Y, kWhite));
  }
  for (const XyRecord& point : {geometry.top, geometry.centre}) {
    if (const std::optional<XyRecord> at = at_camera(point.X, point.Y)) {
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          ops.push_back(overlay::DrawOp::PointAt(tile, at->X + dx, at->Y + dy, kWhite));
        }
      }
    }
  }
  return ops;
}

TemplateParameters RecordTemplateRun(State& state, const photogrammetry::XyzRecord& top, double Tw, double Zd,
                                     double EZA) {
  state.TemplateHalfWidth = Tw;
  state.TemplateDepth = Zd;
  state.EllipseCentreOffset = EZA;
  state.MatchRun.Tw = Tw;
  state.MatchRun.Zd = Zd;
  state.MatchRun.EZA = EZA;
  state.MatchRun.TreeTopX = top.X;
  state.MatchRun.TreeTopY = top.Y;
  state.MatchRun.TreeTopZ = top.Z;
  // Filled by position, so the order must match the fields of TemplateParameters; three doubles in
  // a wrong order would still compile.
  return {Tw, Zd, EZA};
}

std::vector<std::optional<TemplateGeometry>> TemplateGeometries(
    State& state, const photogrammetry::ImageSet& images, int count, const photogrammetry::XyzRecord& top,
    const TemplateParameters& parameters, const std::function<double(double, double)>& atan2) {
  std::vector<std::optional<TemplateGeometry>> geometries;
  // count must not exceed the image records, rotation matrices or template slots, which are
  // indexed without a check.
  for (int i = 0; i < count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    geometries.push_back(
        ComputeTemplateGeometry(images.ImageRecords[k], images.RotationMatrices[k], top, parameters, atan2));
    // An image without a geometry keeps the template record of an earlier run in the state, though
    // its entry in the result is empty.
    if (geometries.back()) state.Templates[k] = geometries.back()->record;
  }
  return geometries;
}

TemplateCaptureReport CaptureTemplates(std::span<const std::optional<TemplateGeometry>> geometries,
                                       const photogrammetry::ImageSet& images,
                                       std::span<const overlay::TileRecord> tiles,
                                       const std::function<void(const overlay::DrawOps&)>& draw,
                                       const common::Progress& progress) {
  TemplateCaptureReport report;
  // The images and the tiles must have at least as many entries as the geometries.
  const viewer::ImageStore store(std::span(images.ImageRecords.data(), geometries.size()));
  for (std::size_t k = 0; k < geometries.size(); ++k) {
    const int i = static_cast<int>(k);
    const std::string header = TemplateHeaderPath(i);
    const std::string raster = TemplateRasterPath(i);
    if (!geometries[k]) {
      // Removes the files of an earlier capture, so that a later step cannot read the template of
      // another tree top as this one's.
      RemoveTemplate(header, raster);
      report.problems.push_back("Image " + std::to_string(i) + ": the tree top cannot be projected into it.");
      report.failed.push_back(i);
      continue;
    }
    if (draw) draw(TemplateMarkOps(i, tiles[k], images.ImageRecords[k], *geometries[k]));
    const common::OrRefusal<TemplateRaster> captured =
        CaptureEllipticTemplate(i, geometries[k]->record, images.ImageRecords[k], store);
    // The capture is tested first, since a refused one has no raster to write. A failed write
    // leaves the old files in place, so they are removed here as well.
    if (!captured || !WriteTemplate(header, TemplateHeaderText(*captured), raster, *captured)) {
      RemoveTemplate(header, raster);
      report.problems.push_back(captured
                                    ? "Image " + std::to_string(i) + ": " + header + " cannot be written."
                                    : captured.reason());
      report.failed.push_back(i);
    }
    progress.LetEventsThrough();
  }
  // Written even when templates failed. A value returned here means failure; it adds a problem
  // line but no image to the failed list.
  if (common::WriteProgramLines(kImageCoordsTestFile, ImageCoordsTestLines(geometries))) {
    report.problems.push_back(std::string(kImageCoordsTestFile) + " cannot be written.");
  }
  return report;
}

}  // namespace quorv::treematch
