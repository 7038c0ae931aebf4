/*
 * Reads one image header, item by item, from a text reader into an ImageRecord, checks a few of
 * its values and builds the rotation matrix from its three angles. ReadImageHeader pulls the items
 * through HeaderItems, which attaches an item name to each read. CheckImageHeader only returns
 * warnings and changes nothing. ComputeRotationMatrix supplies the matrix that the camera model
 * takes together with the record.
 */
#include "photogrammetry/image_header.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_items.h"

namespace quorv::photogrammetry {

namespace {

std::string WithoutTrailingBlanks(std::string text) {
  const std::size_t end = text.find_last_not_of(' ');
  // For "AB  " the last non-blank is at 1 and the text is erased from 2 on. A text of blanks only
  // gives npos and becomes empty. Tabs are kept.
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

// Reads the items of one header and names the item in every error it reports.
class HeaderItems {
 public:
  // Holds a reference, so the reader must outlive this object, and every read advances the
  // caller's own reader.
  explicit HeaderItems(common::TextItemReader& reader) : reader_(reader) {}

  double Number(const std::string& item) {
    return common::NamedItem(item, [this] { return reader_.NextNumber(); });
  }
  std::int32_t Int32(const std::string& item) {
    return common::NamedItem(item, [this] { return reader_.NextInt32(); });
  }
  std::int16_t Int16(const std::string& item) {
    return common::NamedItem(item, [this] { return reader_.NextInt16(); });
  }
  std::uint8_t Byte(const std::string& item) {
    return common::NamedItem(item, [this] { return reader_.NextByte(); });
  }
  std::string Text(const std::string& item) {
    return WithoutTrailingBlanks(common::NamedItem(item, [this] { return reader_.NextText(); }));
  }
  std::string Path(const std::string& item) {
    return WithoutTrailingBlanks(common::NamedItem(item, [this] { return reader_.NextPath(); }));
  }

  bool AtEnd() const { return reader_.AtEnd(); }
  int Line() const { return reader_.Line(); }

  // Takes the line from the caller because an error may be found only after the reader has gone
  // past the item concerned.
  [[noreturn]] void Fail(int line, const std::string& message) const {
    throw common::InputError(reader_.FileName(), line, message);
  }

 private:
  common::TextItemReader& reader_;
};

// Builds the name used in error messages, such as "item 4 (RawImagePath)".
std::string Item(int number, const char* name) {
  return "item " + std::to_string(number) + " (" + name + ")";
}

std::string AuxItem(int entry, const char* name) {
  return "item 17, auxiliary entry " + std::to_string(entry) + " (" + name + ")";
}

}  // namespace

// The sequence of reads is the file format: each call consumes the next item, so moving a line
// would put values into the wrong fields without any error where the types agree.
ImageRecord ReadImageHeader(common::TextItemReader& reader) {
  HeaderItems items(reader);
  ImageRecord record;
  record.ImageId = items.Int32(Item(1, "ImageId"));
  record.RawWidth = items.Number(Item(2, "RawWidth"));
  record.RawHeight = items.Number(Item(3, "RawHeight"));
  record.RawImagePath = items.Path(Item(4, "RawImagePath"));
  record.ColourFlag = items.Byte(Item(5, "ColourFlag"));
  record.DefaultCentreColumn = items.Int16(Item(6, "DefaultCentreColumn"));
  record.DefaultCentreRow = items.Int16(Item(7, "DefaultCentreRow"));
  record.ColumnOffset = items.Number(Item(8, "ColumnOffset"));
  record.RowOffset = items.Number(Item(9, "RowOffset"));
  record.FullWidth = items.Int16(Item(10, "FullWidth"));
  record.FullHeight = items.Int16(Item(11, "FullHeight"));

  // The orientation block: 21 numbers, 7 rows of 3.
  const auto block = [&items](int value, const std::string& name) {
    return items.Number("item 12, value " + std::to_string(value) + " (" + name + ")");
  };
  record.CameraConstant = block(1, "CameraConstant");
  // Values 2 to 9 of the block. The array must have eight elements, otherwise the numbering would
  // not meet A1 at value 10 and all later values would shift.
  for (std::size_t k = 0; k < record.CarriedParameters.size(); ++k) {
    record.CarriedParameters[k] =
        block(static_cast<int>(k) + 2, "CarriedParameters " + std::to_string(k + 1));
  }
  // In the file the constant term follows its two coefficients: A1, A2, A0, then B1, B2, B0.
  record.A1 = block(10, "A1");
  record.A2 = block(11, "A2");
  record.A0 = block(12, "A0");
  record.B1 = block(13, "B1");
  record.B2 = block(14, "B2");
  record.B0 = block(15, "B0");
  record.Omega = block(16, "Omega");
  record.Phi = block(17, "Phi");
  record.Kappa = block(18, "Kappa");
  record.X0 = block(19, "X0");
  record.Y0 = block(20, "Y0");
  record.Z0 = block(21, "Z0");

  record.SunAzimuth = items.Number(Item(13, "SunAzimuth"));
  record.SunElevation = items.Number(Item(14, "SunElevation"));

  // Sub-image headers end here.
  if (items.AtEnd()) {
    return record;
  }

  record.HeaderText = items.Text(Item(15, "HeaderText"));
  // Taken before the count is read, so the error below does not depend on where that read leaves
  // the reader.
  const int count_line = items.Line();
  const std::int32_t count = items.Int32(Item(16, "AuxCount"));
  // Must come before the loop, which uses the count to index the auxiliary arrays.
  if (count < 0 || count > kMaxAuxEntries) {
    items.Fail(count_line, Item(16, "AuxCount") + ": " + std::to_string(count) +
                               " auxiliary entries, at most " + std::to_string(kMaxAuxEntries) +
                               " are allowed");
  }
  record.AuxCount = count;
  for (int k = 0; k < count; ++k) {
    const auto slot = static_cast<std::size_t>(k);
    // Entries are numbered from 1 in messages but stored from slot 0.
    record.AuxCode[slot] = items.Int32(AuxItem(k + 1, "AuxCode"));
    record.AuxName[slot] = items.Text(AuxItem(k + 1, "AuxName"));
    record.AuxColumns[slot] = items.Int32(AuxItem(k + 1, "AuxColumns"));
    record.AuxRows[slot] = items.Int32(AuxItem(k + 1, "AuxRows"));
  }
  return record;
}

std::vector<std::string> CheckImageHeader(int index, const ImageRecord& record) {
  constexpr double kMaxRawSize = 32768.0;
  const std::string prefix =
      "Image (0-(N-1)): " + common::FormatGeneral(static_cast<double>(index)) + "Parameter: ";
  std::vector<std::string> warnings;
  // The negated range test also catches NaN. 0 and 32768 pass, while -1 and 40000 give a warning.
  if (!(record.RawWidth >= 0.0 && record.RawWidth <= kMaxRawSize)) {
    warnings.push_back(prefix + "Sub-image width:" + common::FormatGeneral(record.RawWidth) +
                       " in set file?");
  }
  if (!(record.RawHeight >= 0.0 && record.RawHeight <= kMaxRawSize)) {
    warnings.push_back(prefix + "Sub-image height:" + common::FormatGeneral(record.RawHeight) +
                       " in set file?");
  }
  if (record.ColourFlag != 0 && record.ColourFlag != 1) {
    warnings.push_back(prefix +
                       "image color:" + common::FormatGeneral(static_cast<double>(record.ColourFlag)) +
                       " in set file should be 1 (color) or 0 (grayscale)?");
  }
  return warnings;
}

// The angles are in radians. The matrix is the product of the rotations about X by omega, Y by phi
// and Z by kappa, in that order, and rij is row i, column j. Three zero angles give the identity,
// so the ray of the principal point is (0, 0, -c), straight down for a positive camera constant.
// With kappa alone at 90 degrees the first column is (0, 1, 0): the camera's x axis points north.
RotationMatrix ComputeRotationMatrix(double omega, double phi, double kappa) {
  const double cw = std::cos(omega);
  const double sw = std::sin(omega);
  const double cp = std::cos(phi);
  const double sp = std::sin(phi);
  const double ck = std::cos(kappa);
  const double sk = std::sin(kappa);

  const double r11 = cp * ck;
  const double r12 = -cp * sk;
  const double r13 = sp;
  const double r21 = cw * sk + sw * sp * ck;
  const double r22 = cw * ck - sw * sp * sk;
  const double r23 = -sw * cp;
  const double r31 = sw * sk - cw * sp * ck;
  const double r32 = sw * ck + cw * sp * sk;
  const double r33 = cw * cp;

  // Column by column.
  return {r11, r21, r31, r12, r22, r32, r13, r23, r33};
}

RotationMatrix ComputeRotationMatrix(const ImageRecord& record) {
  return ComputeRotationMatrix(record.Omega, record.Phi, record.Kappa);
}

}  // namespace quorv::photogrammetry
