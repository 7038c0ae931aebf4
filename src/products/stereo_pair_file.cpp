/*
 * Turns a stereo pair into the quoted titles and numbers of its text file, reads such a file back,
 * and decides whether the pair it describes can be shown. The values carry no keys, so
 * StereoPairFileLines with AddImage and ParseStereoPairFile with ReadImage must keep the same
 * order; a change to one side needs the same change on the other. Reading goes from parsing to
 * checks of the values and last to the two rasters on disk. Parsing reports trouble by throwing
 * InputError, the checks by returning a Refusal, and ReadStereoPairFile gives its caller a Refusal
 * for both.
 */
#include "products/stereo_pair_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

#include "common/errors.h"
#include "common/file_reading.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"

namespace quorv::products {
namespace {

// The patterns fix how many decimals each kind of value keeps, so a pair read back agrees with the
// one written only that far: 12 decimals for matrix elements, 3 for centres, 2 for the start
// point.
constexpr std::string_view kMatrixPattern = "0.000000000000";
constexpr std::string_view kCentrePattern = "#.000";
constexpr std::string_view kFocalPattern = "0.000000";
constexpr std::string_view kAffinePattern = "#.00000000";
constexpr std::string_view kStartPattern = "#.00";
// The start point's height is written as this text, not as a value of the pair.
constexpr std::string_view kStartHeightText = "165";
constexpr int kExactMinimumDecimals = 7;

// Adds the quotes without escaping any inside the text; BuildStereoPair refuses raster paths that
// hold a quote before it comes here.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string Joined(std::initializer_list<std::string> items) {
  std::string line;
  for (const std::string& item : items) {
    // The comma depends on the text so far, not on the item's index, so an empty first item would
    // lose its comma and shift the fields after it.
    if (!line.empty()) line += ',';
    line += item;
  }
  return line;
}

// The shortest fixed-point text that reads back as the same double, with at least
// kExactMinimumDecimals decimals ("-0.0765432", "0.0000123400", "0.0500000").
std::string ExactDecimal(double value) {
  if (value == 0.0) value = 0.0;  // no "-0"
  // Fixed notation of a double can need over 300 characters at either end of its range, hence the
  // large buffer.
  std::array<char, 400> buffer{};
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (ec != std::errc()) return common::FormatGeneral(value);
  std::string text(buffer.data(), end);
  const std::size_t point = text.find('.');
  // A whole number comes out without a point: 5 gives "5", then "5.", and with no decimals counted
  // it is padded to "5.0000000".
  if (point == std::string::npos) text += '.';
  const std::size_t decimals = text.size() - text.find('.') - 1;
  // The test also guards the unsigned subtraction, which would wrap round for more than seven
  // decimals. A pixel size of 0.000021 has six and becomes "0.0000210"; longer values keep all
  // their digits.
  if (decimals < kExactMinimumDecimals) text.append(kExactMinimumDecimals - decimals, '0');
  return text;
}

// Writes one line for each row, although the matrix is stored by columns; RotationElement counts
// rows and columns from 1.
void AddMatrix(std::vector<std::string>& lines, const RotationMatrix& m) {
  for (int r = 1; r <= 3; ++r) {
    lines.push_back(
        Joined({common::FormatPattern(photogrammetry::RotationElement(m, r, 1), kMatrixPattern),
                common::FormatPattern(photogrammetry::RotationElement(m, r, 2), kMatrixPattern),
                common::FormatPattern(photogrammetry::RotationElement(m, r, 3), kMatrixPattern)}));
  }
}

std::string CentreLine(const XyzRecord& c) {
  return Joined({common::FormatPattern(c.X, kCentrePattern), common::FormatPattern(c.Y, kCentrePattern),
                 common::FormatPattern(c.Z, kCentrePattern)});
}

// One image's block: centre, rotation and normal matrix, focal length and affine.
void AddImage(std::vector<std::string>& lines, std::string_view side, const XyzRecord& centre,
              const RotationMatrix& rotation, const RotationMatrix& normal, double focal,
              const std::array<double, 6>& affine) {
  // The titles are the file's own, spelling and all.
  lines.push_back(
      Quoted(side == "left" ? "Projection center, letf image" : "Projection center, right image"));
  lines.push_back(CentreLine(centre));
  lines.push_back(Quoted("Normal matrix, " + std::string(side) + " image"));
  // Both matrices stand under the one title above, six lines in a row, and ReadImage likewise
  // reads a single title before the two.
  AddMatrix(lines, rotation);
  AddMatrix(lines, normal);
  lines.push_back(Quoted("Interior ori, " + std::string(side) + " image"));
  lines.push_back(Quoted("Focal lenght"));
  lines.push_back(common::FormatPattern(focal, kFocalPattern));
  lines.push_back(Quoted("Affine coefficients"));
  // DescribePair fills the affine as A1, A2, A0, B1, B2, B0, so the constant term is third in each
  // half.
  for (const double a : affine) lines.push_back(common::FormatPattern(a, kAffinePattern));
}

// Each coordinate is read in a statement of its own, which fixes the order X, Y, Z in which the
// reader moves on.
XyzRecord ReadXyz(common::TextItemReader& reader, std::string_view name) {
  XyzRecord v;
  v.X = common::NamedItem(std::string(name) + " X", [&] { return reader.NextNumber(); });
  v.Y = common::NamedItem(std::string(name) + " Y", [&] { return reader.NextNumber(); });
  v.Z = common::NamedItem(std::string(name) + " Z", [&] { return reader.NextNumber(); });
  return v;
}

RotationMatrix ReadMatrix(common::TextItemReader& reader, std::string_view name) {
  RotationMatrix m{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // The file runs along the rows while storage runs down the columns: row 1, column 3 (r = 0,
      // c = 2) goes to element 6. The label counts from 1.
      m[static_cast<std::size_t>(r + 3 * c)] = common::NamedItem(
          std::string(name) + " (" + std::to_string(r + 1) + ", " + std::to_string(c + 1) + ")",
          [&] { return reader.NextNumber(); });
    }
  }
  return m;
}

// The title is read and dropped without comparing its wording, so it only holds a place in the
// sequence.
void ReadTitle(common::TextItemReader& reader) {
  (void)common::NamedItem("title", [&] { return reader.NextText(); });
}

// One image's block, as AddImage writes it.
void ReadImage(common::TextItemReader& reader, std::string_view side, XyzRecord& centre,
               RotationMatrix& rotation, RotationMatrix& normal, double& focal,
               std::array<double, 6>& affine) {
  ReadTitle(reader);
  centre = ReadXyz(reader, std::string(side) + " projection centre");
  ReadTitle(reader);
  rotation = ReadMatrix(reader, std::string(side) + " rotation");
  normal = ReadMatrix(reader, std::string(side) + " normal matrix");
  ReadTitle(reader);
  ReadTitle(reader);
  focal = common::NamedItem(std::string(side) + " focal length", [&] { return reader.NextNumber(); });
  ReadTitle(reader);
  for (double& a : affine) {
    a = common::NamedItem(std::string(side) + " affine coefficient", [&] { return reader.NextNumber(); });
  }
}

template <std::size_t N>
bool Finite(const std::array<double, N>& values) {
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Why the raster at `path` cannot be shown as a normalised image of the pair; empty when it can.
std::string RasterProblem(std::string_view side, const std::string& path, std::uint64_t bytes) {
  std::optional<std::filesystem::path> file;
  try {
    file = common::TryMapPath(path);
  } catch (const common::InputError&) {
    file.reset();
  }
  if (!file) return "the " + std::string(side) + " raster \"" + path + "\" cannot be used as a file name";
  common::ReadOnlyFile raster = common::ReadOnlyFile::Open(*file);
  if (!raster.ok()) return "the " + std::string(side) + " raster " + file->string() + " " + raster.Problem();
  // The size must match exactly, so a longer file is refused too: a colour raster described as
  // grey holds three times the expected bytes.
  if (raster.Size() != bytes) {
    return "the " + std::string(side) + " raster " + file->string() + " holds " +
           std::to_string(raster.Size()) + " bytes, not the " + std::to_string(bytes) +
           " of its width, height and colour mode";
  }
  return {};
}

}  // namespace

std::vector<std::string> StereoPairFileLines(const StereoPair& pair) {
  std::vector<std::string> lines;
  // 9 lines of heading, 19 for each of the two images and 2 for the start point make 49.
  lines.reserve(49);
  lines.push_back(Quoted("Normalized image pair "));
  lines.push_back(Quoted(pair.LeftRawPath));
  lines.push_back(Quoted(pair.RightRawPath));
  lines.push_back(Quoted("Color Mode "));
  lines.push_back(common::FormatPattern(pair.PairColourMode, "0"));
  lines.push_back(Quoted("Xmin, Ymax, pixelwidth"));
  // Pixel (k, r) lies at (Xmin + k p, Ymax - r p), so an error in p grows with the column. Cutting
  // 0.000021333 to 0.0000213 would shift column 800 by 0.0000264, more than a whole pixel; hence
  // the exact text.
  lines.push_back(Joined(
      {ExactDecimal(pair.NormalXmin), ExactDecimal(pair.NormalYmax), ExactDecimal(pair.NormalPixelSize)}));
  lines.push_back(Quoted("Width, Height (pixels)"));
  lines.push_back(Joined({common::FormatPattern(pair.NormalWidth, "#####"),
                          common::FormatPattern(pair.NormalHeight, "######")}));
  AddImage(lines, "left", pair.LeftCentre, pair.LeftRotation, pair.LeftNormalMatrix, pair.LeftFocal,
           pair.LeftAffine);
  AddImage(lines, "right", pair.RightCentre, pair.RightRotation, pair.RightNormalMatrix, pair.RightFocal,
           pair.RightAffine);
  lines.push_back(Quoted("Start point"));
  // The pair's own Z is not used, so a pair read back starts at 165 whatever it held; this text
  // has to stay in step with kPairStartHeight.
  lines.push_back(
      Joined({common::FormatPattern(pair.PairStartXYZ.X, kStartPattern),
              common::FormatPattern(pair.PairStartXYZ.Y, kStartPattern), std::string(kStartHeightText)}));
  return lines;
}

// Checks only that the items can be read and that nothing follows them; ranges and rasters are
// left to CheckStereoPair. Throws InputError, so no half-filled pair reaches the caller.
StereoPair ParseStereoPairFile(std::string content, const std::string& file_name) {
  common::TextItemReader reader(std::move(content), file_name);
  StereoPair pair;
  ReadTitle(reader);
  pair.LeftRawPath = common::NamedItem("left raster", [&] { return reader.NextPath(); });
  pair.RightRawPath = common::NamedItem("right raster", [&] { return reader.NextPath(); });
  ReadTitle(reader);
  pair.PairColourMode = common::NamedItem("colour mode", [&] { return reader.NextInt16(); });
  ReadTitle(reader);
  pair.NormalXmin = common::NamedItem("Xmin", [&] { return reader.NextNumber(); });
  pair.NormalYmax = common::NamedItem("Ymax", [&] { return reader.NextNumber(); });
  pair.NormalPixelSize = common::NamedItem("pixel size", [&] { return reader.NextNumber(); });
  ReadTitle(reader);
  pair.NormalWidth = common::NamedItem("width", [&] { return reader.NextInt32(); });
  pair.NormalHeight = common::NamedItem("height", [&] { return reader.NextInt32(); });
  ReadImage(reader, "left", pair.LeftCentre, pair.LeftRotation, pair.LeftNormalMatrix, pair.LeftFocal,
            pair.LeftAffine);
  ReadImage(reader, "right", pair.RightCentre, pair.RightRotation, pair.RightNormalMatrix, pair.RightFocal,
            pair.RightAffine);
  ReadTitle(reader);
  pair.PairStartXYZ = ReadXyz(reader, "start point");
  if (!reader.AtEnd()) {
    throw common::InputError(file_name, reader.Line(), "more follows the 49 lines of a stereo pair file");
  }
  return pair;
}

// Needs both rasters complete on disk, so a pair can pass only after its images have been made.
// The reasons do not name the pair file; ReadStereoPairFile puts it in front.
std::optional<common::Refusal> CheckStereoPair(const StereoPair& pair) {
  const auto refuse = [](std::string reason) { return common::Refusal{std::move(reason)}; };
  if (pair.PairColourMode != 0 && pair.PairColourMode != 1) return refuse("the colour mode is not 0 or 1");
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // as well.
  if (!(pair.NormalPixelSize > 0.0) || !std::isfinite(pair.NormalPixelSize)) {
    return refuse("the pixel size is not a number above 0");
  }
  // Must come before the byte count below, where a negative size cast to unsigned would turn into
  // a huge number.
  if (pair.NormalWidth < 1 || pair.NormalWidth > kMaxNormalSize || pair.NormalHeight < 1 ||
      pair.NormalHeight > kMaxNormalSize) {
    return refuse("the width and height must be 1 to " + std::to_string(kMaxNormalSize) + " pixels");
  }
  if (!std::isfinite(pair.NormalXmin) || !std::isfinite(pair.NormalYmax) || !Finite(pair.LeftCentre) ||
      !Finite(pair.RightCentre) || !Finite(pair.PairStartXYZ) || !Finite(pair.LeftRotation) ||
      !Finite(pair.RightRotation) || !Finite(pair.LeftNormalMatrix) || !Finite(pair.RightNormalMatrix) ||
      !std::isfinite(pair.LeftFocal) || !std::isfinite(pair.RightFocal) || !Finite(pair.LeftAffine) ||
      !Finite(pair.RightAffine)) {
    return refuse("a value is not a finite number");
  }
  if (pair.LeftFocal == 0.0 || pair.RightFocal == 0.0) return refuse("a focal length is 0");
  // Widened before multiplying, so the product is not formed in 32 bits. A pair of 812 x 600
  // pixels needs 487200 bytes in grey and 1461600 in colour, with three bytes a pixel.
  const std::uint64_t bytes = static_cast<std::uint64_t>(pair.NormalWidth) *
                              static_cast<std::uint64_t>(pair.NormalHeight) *
                              (pair.PairColourMode == 1 ? 3U : 1U);
  for (const auto& [side, path] :
       {std::pair{"left", &pair.LeftRawPath}, std::pair{"right", &pair.RightRawPath}}) {
    std::string problem = RasterProblem(side, *path, bytes);
    if (!problem.empty()) return refuse(std::move(problem));
  }
  return std::nullopt;
}

// Only InputError is turned into a refusal here; any other exception passes through to the caller.
common::OrRefusal<StereoPair> ReadStereoPairFile(const std::filesystem::path& file) {
  StereoPair pair;
  try {
    pair = ParseStereoPairFile(common::ReadTextFile(file), file.string());
  } catch (const common::InputError& error) {
    return common::Refusal{"The stereo pair file cannot be read: " + std::string(error.what())};
  }
  if (std::optional<common::Refusal> refusal = CheckStereoPair(pair)) {
    return common::Refusal{"The stereo pair file " + file.string() + " cannot be used: " + refusal->reason};
  }
  return pair;
}

}  // namespace quorv::products
