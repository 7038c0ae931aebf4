/*
 * Converts trees measured in a plot's own axes into map records with a stem volume and a ground
 * height, and packs those records into a binary file or reads them back. Text input is read
 * strictly item by item; PlotToMap then places a tree, and its MapTree form is what the records,
 * the display placement and the export line build on. The encoder and the decoder share one field
 * order and must change together. Apart from the running sums of HeightStatistics, the functions
 * keep no state between calls.
 */
#include "viewer/field_plot.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include "common/errors.h"
#include "common/file_reading.h"
#include "common/file_writing.h"
#include "common/number_format.h"
#include "common/text_items.h"

namespace quorv::viewer {

namespace {

// Put and Take copy values in the machine's own byte order, so a big-endian build would write and
// read swapped bytes; it stops here instead.
static_assert(std::endian::native == std::endian::little, "the binary tree file is written as in memory");

using common::InputError;
using common::TextItemReader;

std::string TreeRecordName(std::size_t index) { return "tree record " + std::to_string(index + 1); }

// The argument's type alone sets the width written, so a caller must pass exactly the type the
// format names: int32 adds 4 bytes, double adds 8.
template <typename T>
void Put(std::vector<std::uint8_t>& bytes, T value) {
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
  bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// Reads one value and moves the offset past it. The length is not tested here, so the caller must
// have made sure that sizeof(T) bytes remain. The memcpy is needed because values lie unaligned:
// the first double starts at byte 4.
template <typename T>
T Take(std::span<const std::uint8_t> bytes, std::size_t& offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  offset += sizeof(T);
  return value;
}

std::string Hash00(double value) { return common::FormatPattern(value, "#.00"); }
std::string HashInt(double value) { return common::FormatPattern(value, "#"); }

}  // namespace

FieldPlotTreeData ParseFieldPlotTreeFile(std::string content, const std::string& file_name) {
  TextItemReader items(std::move(content), file_name);
  FieldPlotTreeData data;
  // These statements must stay in file order, since the reader hands out items by position; only
  // the angle changes its unit.
  common::NamedItem("header", [&] {
    data.transform.angle = items.NextNumber() * kDegreesToRadians;
    data.transform.X1 = items.NextNumber();
    data.transform.Y1 = items.NextNumber();
    data.transform.Z1 = items.NextNumber();
    data.transform.X2 = items.NextNumber();
    data.transform.Y2 = items.NextNumber();
    data.transform.Z2 = items.NextNumber();
    return 0;
  });
  // The end is tested between records only, so a file that stops inside a tree runs into a missing
  // item and fails instead of losing that tree silently.
  while (!items.AtEnd()) {
    FieldPlotTree tree;
    common::NamedItem(TreeRecordName(data.trees.size()), [&] {
      tree.x = items.NextNumber();
      tree.y = items.NextNumber();
      tree.z = items.NextNumber();
      tree.d = items.NextNumber();
      tree.h = items.NextNumber();
      tree.c1 = items.NextInt32();
      tree.c2 = items.NextInt32();
      tree.c3 = items.NextInt32();
      return 0;
    });
    data.trees.push_back(tree);
  }
  return data;
}

FieldPlotTreeData ReadFieldPlotTreeFile(const std::filesystem::path& file) {
  return ParseFieldPlotTreeFile(common::ReadTextFile(file), file.string());
}

// Rotates counter-clockwise, then adds both translations; heights are only shifted. With an angle
// of 90 degrees and zero translations, a tree at x = 10, y = 0 comes out at X = 0, Y = 10, up to
// rounding.
MapTree PlotToMap(const PlotTransform& t, const FieldPlotTree& tree) {
  const double c = std::cos(t.angle);
  const double s = std::sin(t.angle);
  MapTree map;
  map.X = tree.x * c - tree.y * s + t.X1 + t.X2;
  map.Y = tree.x * s + tree.y * c + t.Y1 + t.Y2;
  map.Zbase = t.Z1 + tree.z + t.Z2;
  map.Ztop = map.Zbase + tree.h;
  return map;
}

double StemVolume(std::int32_t species, double d, double h) {
  // Written as negated comparisons so that NaN also gives 0. Each b4 is negative, so the power of
  // h - 1.3 would grow without limit as h nears 1.3 and be NaN below it.
  if (!(h > 1.3) || !(d > 0.0)) return 0.0;
  struct Model {
    double b0, b1, b2, b3, b4;
  };
  static constexpr Model kPine{0.036089, 2.01395, 0.99676, 2.07025, -1.07209};
  static constexpr Model kSpruce{0.022927, 1.91505, 0.99146, 2.82541, -1.53547};
  static constexpr Model kOther{0.011197, 2.10253, 0.986, 3.98519, -2.659};
  const Model& m = species == 1 ? kPine : species == 2 ? kSpruce : kOther;
  // The models work in centimetres: d = 250 mm enters as 25.
  const double dcm = d / 10.0;
  return m.b0 * std::pow(dcm, m.b1) * std::pow(m.b2, dcm) * std::pow(h, m.b3) * std::pow(h - 1.3, m.b4);
}

FieldTreeRecord MakeFieldTreeRecord(const PlotTransform& transform, const FieldPlotTree& tree,
                                    double Zground) {
  const MapTree map = PlotToMap(transform, tree);
  FieldTreeRecord record;
  record.X = map.X;
  record.Y = map.Y;
  record.Zbase = map.Zbase;
  record.Zground = Zground;
  record.Ztop = map.Ztop;
  record.d = tree.d;
  record.h = tree.h;
  record.c1 = tree.c1;
  record.c2 = tree.c2;
  record.c3 = tree.c3;
  record.V = StemVolume(tree.c2, tree.d, tree.h);
  return record;
}

std::vector<FieldTreeRecord> MakeFieldTreeRecords(const FieldPlotTreeData& plot,
                                                  const std::function<double(double, double)>& ground_z) {
  std::vector<FieldTreeRecord> records;
  records.reserve(plot.trees.size());
  for (const FieldPlotTree& tree : plot.trees) {
    // The ground lookup needs the map position before the record exists; MakeFieldTreeRecord works
    // it out again from the same inputs.
    const MapTree map = PlotToMap(plot.transform, tree);
    records.push_back(MakeFieldTreeRecord(plot.transform, tree, ground_z(map.X, map.Y)));
  }
  return records;
}

std::vector<std::uint8_t> EncodeBinaryTreeFile(const BinaryTreeData& data) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kBinaryTreeHeaderBytes + kBinaryTreeRecordBytes * data.records.size());
  Put(bytes, static_cast<std::int32_t>(data.records.size()));
  const PlotTransform& t = data.transform;
  for (double value : {t.angle, t.X1, t.Y1, t.Z1, t.X2, t.Y2, t.Z2}) Put(bytes, value);
  for (const FieldTreeRecord& r : data.records) {
    // Ztop comes before Zbase here, unlike in the struct. Seven doubles, three codes and the
    // volume make 56 + 12 + 8 = 76 bytes.
    for (double value : {r.X, r.Y, r.Ztop, r.Zbase, r.Zground, r.d, r.h}) Put(bytes, value);
    for (std::int32_t code : {r.c1, r.c2, r.c3}) Put(bytes, code);
    Put(bytes, r.V);
  }
  return bytes;
}

BinaryTreeData DecodeBinaryTreeFile(std::span<const std::uint8_t> bytes, const std::string& file_name) {
  if (bytes.size() < kBinaryTreeHeaderBytes) {
    throw InputError(file_name, "the file is shorter than the header of a binary tree file (" +
                                    std::to_string(kBinaryTreeHeaderBytes) + " bytes)");
  }
  std::size_t offset = 0;
  const auto n = Take<std::int32_t>(bytes, offset);
  if (n < 0) throw InputError(file_name, "the tree count " + std::to_string(n) + " is negative");
  // Worked out in 64 bits, as a count near the int32 limit times 76 does not fit in 32. Two trees
  // need 60 + 2 * 76 = 212 bytes. Testing this before the records are allocated keeps a false
  // count from asking for a huge vector.
  const std::uint64_t needed =
      kBinaryTreeHeaderBytes + std::uint64_t{kBinaryTreeRecordBytes} * static_cast<std::uint64_t>(n);
  if (bytes.size() < needed) {
    throw InputError(file_name, "the file holds " + std::to_string(bytes.size()) + " bytes, fewer than the " +
                                    std::to_string(needed) + " its " + std::to_string(n) + " trees need");
  }
  BinaryTreeData data;
  PlotTransform& t = data.transform;
  for (double* value : {&t.angle, &t.X1, &t.Y1, &t.Z1, &t.X2, &t.Y2, &t.Z2})
    *value = Take<double>(bytes, offset);
  data.records.resize(static_cast<std::size_t>(n));
  for (FieldTreeRecord& r : data.records) {
    for (double* value : {&r.X, &r.Y, &r.Ztop, &r.Zbase, &r.Zground, &r.d, &r.h}) {
      *value = Take<double>(bytes, offset);
    }
    for (std::int32_t* code : {&r.c1, &r.c2, &r.c3}) *code = Take<std::int32_t>(bytes, offset);
    r.V = Take<double>(bytes, offset);
  }
  return data;
}

BinaryTreeData ReadBinaryTreeFile(const std::filesystem::path& file) {
  common::ReadOnlyFile opened = common::ReadOnlyFile::Open(file, common::kMaxTextFileBytes);
  std::string content;
  if (!opened.ok() || !opened.ReadAll(content)) throw InputError(file.string(), opened.Problem());
  return DecodeBinaryTreeFile(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
      file.string());
}

bool WriteBinaryTreeFile(const std::filesystem::path& file, const BinaryTreeData& data) {
  const std::vector<std::uint8_t> bytes = EncodeBinaryTreeFile(data);
  return !common::WriteFile(file, bytes);
}

std::string TreeCountMessage(std::size_t trees) { return std::to_string(trees) + " trees"; }

FieldTreePlacement PlaceFieldTree(const MapTree& tree, const FieldPlotTree& plot_tree, double terrain,
                                  double tree_height_limit) {
  FieldTreePlacement placement;
  placement.diff = tree.Zbase - terrain;
  // The limit itself counts as inside: a base at 105 over terrain at 100 enters the statistics and
  // gets Ztop as its height, while one at 107 stays out and gets 100.
  placement.in_statistics = !(std::abs(placement.diff) > 5.0);
  placement.draw_height = placement.in_statistics ? tree.Ztop : terrain;
  placement.drawn = plot_tree.h > tree_height_limit && plot_tree.c3 >= 0;
  return placement;
}

// Running sums are enough for Message. Differences of 0.3 and -0.1 leave a sum of 0.2 and squares
// of 0.1: a mean of 0.10 and, with the squares taken about zero, an RMSE of sqrt(0.05), shown as
// 0.22.
void HeightStatistics::Add(double diff) {
  sum += diff;
  sum_of_squares += diff * diff;
  ++count;
}

std::string HeightStatistics::Message() const {
  if (count == 0) return "Mean difference: n/a RMSE: n/a";
  const double n = static_cast<double>(count);
  return "Mean difference: " + common::FormatPattern(sum / n, "0.00 m") +
         " RMSE: " + common::FormatPattern(std::sqrt(sum_of_squares / n), "0.00 m");
}

std::optional<photogrammetry::RgbColour> SpeciesColour(std::int32_t species) {
  using photogrammetry::RgbColour;
  // Must precede the switch, whose default would otherwise give 0 or 21 a colour; inside the range
  // it covers codes without their own case, such as 7.
  if (species < 1 || species > 20) return std::nullopt;
  switch (species) {
    case 1:
      return RgbColour{255, 0, 0};
    case 2:
      return RgbColour{0, 255, 0};
    case 3:
    case 4:
      return RgbColour{0, 0, 255};
    case 5:
      return RgbColour{118, 250, 0};
    case 6:
      return RgbColour{255, 229, 155};
    case 13:
      return RgbColour{255, 0, 255};
    case 16:
      return RgbColour{255, 255, 239};
    default:
      return RgbColour{255, 255, 0};
  }
}

std::string FieldPlotExportLine(const MapTree& tree, const FieldPlotTree& plot_tree, double draw_height,
                                std::int32_t image_id, double column, double row_from_top) {
  std::string line;
  for (double value : {tree.X, tree.Y, tree.Zbase, draw_height, plot_tree.d, plot_tree.h}) {
    common::AppendField(line, Hash00(value));
  }
  for (std::int32_t code : {plot_tree.c1, plot_tree.c2, plot_tree.c3, image_id}) {
    common::AppendField(line, HashInt(code));
  }
  common::AppendField(line, Hash00(column));
  line += Hash00(row_from_top);
  return line;
}

std::vector<GridSegment> GroundGridSegments(double Xs, double Ys) {
  // Centres the grid on the multiple of 100 nearest to the position, then goes back 400 m: Xs =
  // 1234 gives floor(8.84) * 100 = 800, so the nine lines lie at 800 to 1600, around 1200.
  const double Xa = std::floor((Xs + 50.0 - 400.0) / 100.0) * 100.0;
  const double Ya = std::floor((Ys + 50.0 - 400.0) / 100.0) * 100.0;
  std::vector<GridSegment> segments;
  segments.reserve(2 * 9 * 81);
  for (int line = 0; line <= 8; ++line) {
    const double X = Xa + 100.0 * line;
    for (int step = 0; step <= 80; ++step) {
      const double Y = Ya + 10.0 * step;
      segments.push_back({{X, Y}, {X, Y + 10.0}});
    }
  }
  for (int line = 0; line <= 8; ++line) {
    const double Y = Ya + 100.0 * line;
    for (int step = 0; step <= 80; ++step) {
      const double X = Xa + 10.0 * step;
      segments.push_back({{X, Y}, {X + 10.0, Y}});
    }
  }
  return segments;
}

double GridHeight(double terrain) { return terrain < 0.0 ? 142.0 : terrain; }

std::vector<MeasuredTree> ParseMeasuredTreeFile(std::string content, const std::string& file_name) {
  TextItemReader items(std::move(content), file_name);
  std::vector<MeasuredTree> trees;
  while (!items.AtEnd()) {
    MeasuredTree tree;
    common::NamedItem("record " + std::to_string(trees.size() + 1), [&] {
      tree.X = items.NextNumber();
      tree.Y = items.NextNumber();
      // Read and dropped: items are known only by position, so leaving one out would shift every
      // later field.
      items.NextNumber();
      items.NextNumber();
      tree.height = items.NextNumber();
      items.NextNumber();
      tree.draw = items.NextNumber() == 1.0;
      return 0;
    });
    trees.push_back(tree);
  }
  return trees;
}

std::vector<MeasuredTree> ReadMeasuredTreeFile(const std::filesystem::path& file) {
  return ParseMeasuredTreeFile(common::ReadTextFile(file), file.string());
}

}  // namespace quorv::viewer
