#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/progress.h"
#include "common/refusal.h"
#include "overlay/draw_op.h"
#include "overlay/tile_record.h"
#include "photogrammetry/image_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"
#include "treematch/state.h"
#include "treematch/template_files.h"
#include "viewer/image_store.h"

namespace quorv::treematch {

// The elliptic template of a tree top: per image an ellipse around the point EZA metres above
// the top, its radial semi-axis the image length of Zd metres of vertical, its cross semi-axis
// that of Tw metres toward east, and the template raster cut out of the raw image.

inline constexpr std::string_view kImageCoordsTestFile = "c:\\data\\imacoordstest.txt";
inline constexpr std::string_view kTemplatesCapturedStatus =
    "Elliptic templates captured and superimposed on images";

struct TemplateParameters {
  double Tw = 0.0;   // cross half-width, metres
  double Zd = 0.0;   // vertical extent below the top, metres
  double EZA = 0.0;  // height of the ellipse centre above the top, metres
};

// The template record of one image and the image-plane points it was made from.
struct TemplateGeometry {
  TemplateRecord record;
  photogrammetry::XyRecord top;     // image-plane tree top
  photogrammetry::XyRecord centre;  // image-plane ellipse centre
};

// The ellipse of the tree top `top` in an image. `atan2(y, x)` is the angle of the vector
// (x, y). No value when a projection has no answer or a pixel step leaves 16 bits.
std::optional<TemplateGeometry> ComputeTemplateGeometry(const photogrammetry::ImageRecord& image,
                                                        const photogrammetry::RotationMatrix& rotation,
                                                        const photogrammetry::XyzRecord& top,
                                                        const TemplateParameters& parameters,
                                                        const std::function<double(double, double)>& atan2);

// The side of the raw window a template is cut from, and the window pixel of the ellipse
// centre.
inline constexpr int kTemplateWindow = 101;
inline constexpr int kTemplateWindowCentre = 50;

// The template of an ellipse: the pixels of the 101 x 101 raw window around the ellipse centre
// that lie strictly inside the ellipse (a pixel of value 0 stored as 1), cropped to the
// occupied columns and rows; the reference pixel is the tree top. Refused when the window
// leaves the raw raster (`store` cuts it) or the ellipse does not fit the window ("Image
// template n:o <i> cannot define col borders!" / "... row borders!").
common::OrRefusal<TemplateRaster> CaptureEllipticTemplate(int i, const TemplateRecord& T,
                                                          const photogrammetry::ImageRecord& image,
                                                          const viewer::ImageStore& store);

// The lines of the coordinate test file from the geometry of each image (entry i of image i;
// none for an image the tree top cannot be projected into, which gets no lines): per image the
// tree top's image-plane coordinates ("0.0000000 0.0000000"), then per image its index, the tree
// top and the ellipse centre as printed items.
std::vector<std::string> ImageCoordsTestLines(std::span<const std::optional<TemplateGeometry>> geometries);

// The tree top and the parameters the boxes gave, recorded for a capture: the state's template
// values and the run record's Tw, Zd, EZA and tree top. Returns the parameters.
TemplateParameters RecordTemplateRun(State& state, const photogrammetry::XyzRecord& top, double Tw, double Zd,
                                     double EZA);

// The template geometry of the top in each of the first `count` images (no value where it cannot
// be projected); each one found becomes that image's template record in the state.
std::vector<std::optional<TemplateGeometry>> TemplateGeometries(
    State& state, const photogrammetry::ImageSet& images, int count, const photogrammetry::XyzRecord& top,
    const TemplateParameters& parameters, const std::function<double(double, double)>& atan2);

// What a capture gives the window: the images left without a template, in order, and why, one
// line each (the coordinate test file's failure among them).
struct TemplateCaptureReport {
  std::vector<int> failed;
  std::vector<std::string> problems;
};

// Captures and writes the template of image i for every geometry i, in image order: an image
// without a geometry, or whose template cannot be cut or written, loses its template files and
// is listed. Before an image's template is cut, `draw` gets its marks (TemplateMarkOps on
// `tiles`), and after it the progress lets window events through. Then writes the coordinate test
// file of the geometries found.
TemplateCaptureReport CaptureTemplates(std::span<const std::optional<TemplateGeometry>> geometries,
                                       const photogrammetry::ImageSet& images,
                                       std::span<const overlay::TileRecord> tiles,
                                       const std::function<void(const overlay::DrawOps&)>& draw,
                                       const common::Progress& progress);

// The drawing of one image's template in white: the 126 points of its ellipse, then 3 x 3
// squares on the tree top and on the ellipse centre.
overlay::DrawOps TemplateMarkOps(int tile, const overlay::TileRecord& tile_record,
                                 const photogrammetry::ImageRecord& image, const TemplateGeometry& geometry);

}  // namespace quorv::treematch
