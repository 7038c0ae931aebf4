/*
 * Obtains a 3D solution from a file, typed text or a single image, and turns it into label texts
 * and point-record fields. The readers and solvers return new values and change nothing that is
 * passed in; UpdatePointRecord alone writes to an object of the caller. Bad file items end in an
 * exception, while bad typed input and unsolvable geometry give an empty optional.
 */
#include "photogrammetry/solution_setters.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_items.h"
#include "photogrammetry/camera_model.h"

namespace quorv::photogrammetry {

using common::NamedItem;

std::array<std::string, 3> SolutionLabels(const XyzRecord& solution, SolutionLabelFormat format) {
  const auto text = [format](double value) {
    switch (format) {
      case SolutionLabelFormat::Hundredths:
        return common::FormatPattern(value, "#.00");
      case SolutionLabelFormat::Thousandths:
        return common::FormatPattern(value, "#.000");
      // General leaves the switch for the return below it, which also gives the lambda a result on
      // every path.
      case SolutionLabelFormat::General:
        break;
    }
    return common::FormatGeneral(value);
  };
  return {text(solution.X), text(solution.Y), text(solution.Z)};
}

void UpdatePointRecord(PointDataRecord& record, std::int16_t measurement_number, const XyzRecord& solution,
                       float dtm_z) {
  record.ObservationNumber = measurement_number;
  record.X = solution.X;
  record.Y = solution.Y;
  record.Z = solution.Z;
  record.DtmZ = dtm_z;
  record.Rmse = 0.0f;
}

XyRecord ResetPosition(const ImageSet& images) {
  // The count and the list are separate members, so both are tested before front(), which needs a
  // non-empty list.
  if (images.ImageCount < 1 || images.ImageRecords.empty()) return {0.0, 0.0};
  const ImageRecord& first = images.ImageRecords.front();
  return {first.X0, first.Y0};
}

SolutionPoint ReadSolutionPointFile(const std::filesystem::path& file) {
  common::TextItemReader reader = common::TextItemReader::FromFile(file);
  SolutionPoint result;
  // Each call takes the next item from the reader, so these statements must stay in file order. A
  // failure leaves by exception, and the caller never receives a partly filled point.
  result.id = NamedItem("item 1 (point id)", [&reader] { return reader.NextInt16(); });
  result.point.X = NamedItem("item 2 (X)", [&reader] { return reader.NextNumber(); });
  result.point.Y = NamedItem("item 3 (Y)", [&reader] { return reader.NextNumber(); });
  result.point.Z = NamedItem("item 4 (Z)", [&reader] { return reader.NextNumber(); });
  return result;
}

PlotLocationFile ReadPlotLocationFile(const std::filesystem::path& file) {
  common::TextItemReader reader = common::TextItemReader::FromFile(file);
  // Reads an item as text and drops it, so an unused item need not be a number but must be
  // present.
  const auto skip = [&reader](const std::string& item) {
    NamedItem(item, [&reader] { return reader.NextText(); });
  };
  PlotLocationFile result;
  result.PlotNumber = NamedItem("item 1 (plot number)", [&reader] { return reader.NextInt32(); });
  result.PlotX = NamedItem("item 2 (plot X)", [&reader] { return reader.NextNumber(); });
  result.PlotY = NamedItem("item 3 (plot Y)", [&reader] { return reader.NextNumber(); });
  // These three calls move the reader on to item 7; without them the height would be taken from
  // item 4.
  skip("item 4");
  skip("item 5");
  skip("item 6");
  result.PlotHeight = NamedItem("item 7 (height above ground)", [&reader] { return reader.NextNumber(); });
  // Read only so that a record that ends after item 7 is refused.
  skip("item 8");
  return result;
}

XyzRecord PlotLocationSolution(const PlotLocationRecord& plot) {
  // PlotHeight is measured from the ground, so the ground elevation is added: ground at 150.0 and
  // a height of 2.5 give Z 152.5.
  return {plot.PlotX, plot.PlotY, plot.PlotGroundZ + plot.PlotHeight};
}

std::optional<double> ParseSolutionAnswer(const std::optional<std::string>& answer) {
  if (!answer) return std::nullopt;
  return common::ParseNumber(*answer);
}

std::string SinglePhotoPrompt(int image_index) {
  return "Using image n:o" + common::FormatGeneral(static_cast<double>(image_index)) +
         ". Give elevation Z in meters, will solve X&Y!";
}

std::optional<XyzRecord> SinglePhotoPoint(const ImageSet& images, int image_index,
                                          const std::optional<std::string>& z_answer, std::string_view x_text,
                                          std::string_view y_text) {
  // The index is tested while still signed, because -1, meaning no image chosen, would become a
  // huge value in the cast below.
  if (image_index < 0 || image_index >= images.ImageCount) return std::nullopt;
  const auto slot = static_cast<std::size_t>(image_index);
  // Record and rotation matrix of an image share one index, so both lists must reach that far.
  if (slot >= images.ImageRecords.size() || slot >= images.RotationMatrices.size()) return std::nullopt;
  const std::optional<double> z = ParseSolutionAnswer(z_answer);
  const std::optional<double> x = common::ParseNumber(x_text);
  const std::optional<double> y = common::ParseNumber(y_text);
  // This tests whether the texts converted, not their values, so a typed height of 0 is accepted.
  if (!z || !x || !y) return std::nullopt;
  const std::optional<XyRecord> ground =
      MonoplotXY(images.ImageRecords[slot], images.RotationMatrices[slot], *z, *x, *y);
  if (!ground) return std::nullopt;  // MonoplotXY gives only finite positions
  // Z is the typed height itself; only X and Y come from the intersection.
  return XyzRecord{ground->X, ground->Y, *z};
}

}  // namespace quorv::photogrammetry
