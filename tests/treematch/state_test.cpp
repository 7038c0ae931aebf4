// The tree-top chain's state: the plot centre, the parameter boxes and the store of
// correlation images.
#include "treematch/state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "treematch/parameters.h"

namespace quorv::treematch {
namespace {

// A second solution replaces the first entirely, and a negative Z is taken as it is. The rotation
// is set to 0.3 beforehand so that its reset to 0 shows. The id is four characters long, its two
// trailing blanks included.
TEST(PlotCentreTest, TakesTheLatestSolutionWithItsIdAndNoRotation) {
  State state;
  state.PlotCentre.Rotation = 0.3;
  ReadPlotCentre(state, {2515000.5, 6860000.25, 180.0});
  ReadPlotCentre(state, {100.0, 200.0, -3.5});
  EXPECT_EQ(state.PlotCentre.Id, "T1  ");
  EXPECT_EQ(state.PlotCentre.Rotation, 0.0);
  EXPECT_EQ(state.PlotCentre.X, 100.0);
  EXPECT_EQ(state.PlotCentre.Y, 200.0);
  EXPECT_EQ(state.PlotCentre.Z, -3.5);
}

TEST(ParameterTest, EachBoxTakesOnlyItsRange) {
  struct Case {
    Parameter parameter;
    std::string text;
    bool taken;
  };
  // The limits differ in whether they belong to the range: Zd and Hlow take 0 while r, Tw, fHDOM,
  // XYt and Rl do not, and Hlow takes 1 just as Mesh takes 0.05. Among the texts, 1e400 is too
  // large for a double, a decimal comma is refused, and blanks around a number are accepted.
  const std::vector<Case> cases = {
      {Parameter::r, "23", true},       {Parameter::r, "0", false},         {Parameter::r, "-1", false},
      {Parameter::Tw, "0.001", true},   {Parameter::Tw, "0", false},        {Parameter::Zd, "0", true},
      {Parameter::Zd, "-0.01", false},  {Parameter::EZA, "-2.5", true},     {Parameter::EZA, "1e400", false},
      {Parameter::fHDOM, "1.15", true}, {Parameter::fHDOM, "0", false},     {Parameter::Hlow, "0", true},
      {Parameter::Hlow, "1", true},     {Parameter::Hlow, "1.0001", false}, {Parameter::Hlow, "-0.1", false},
      {Parameter::XYt, "1.5", true},    {Parameter::XYt, "0", false},       {Parameter::Rl, "0.3", true},
      {Parameter::Rl, "0", false},      {Parameter::Mesh, "0.05", true},    {Parameter::Mesh, "0.049", false},
      {Parameter::r, "", false},        {Parameter::r, "2,5", false},       {Parameter::EZA, "nan", false},
      {Parameter::EZA, "inf", false},   {Parameter::Tw, " 1.5 ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(BoxOf(c.parameter).caption) + " '" + c.text + "'");
    const common::OrRefusal<double> read = ReadParameter(c.parameter, c.text);
    EXPECT_EQ(read.has_value(), c.taken);
    // A reason exists only on a refusal, so it is not asked for when a bad text was wrongly taken;
    // the check above has already reported that.
    if (!c.taken && !read) {
      EXPECT_NE(read.reason().find(std::string(BoxOf(c.parameter).box)), std::string::npos) << read.reason();
      EXPECT_NE(read.reason().find(std::string(BoxOf(c.parameter).caption)), std::string::npos);
    }
  }
}

TEST(ParameterTest, EveryDefaultTextIsTaken) {
  for (const ParameterBox& box : kParameterBoxes) {
    SCOPED_TRACE(std::string(box.caption));
    EXPECT_TRUE(ReadParameter(box.parameter, box.default_text));
    // Looking a parameter up must lead back to its own table entry, so this fails if the lookup
    // and the table get out of step.
    EXPECT_EQ(BoxOf(box.parameter).box, box.box);
  }
}

// Two calls with equal arguments stand for the same orientation, and a different z0 for a changed
// one; the store tests compare orientations on that basis.
photogrammetry::ImageRecord Image(std::int32_t id, double z0) {
  photogrammetry::ImageRecord image;
  image.ImageId = id;
  image.Z0 = z0;
  image.A1 = 100.0;
  return image;
}

// Slots are interleaved: the slot index runs fastest, then the column, then the row. For (1, 2, 3)
// that is 1 + 9 * 2 + 9 * 1201 * 3 = 32446.
TEST(CorrStoreTest, CellsFollowTheBackProjectionLayout) {
  // (slot 1, column 2, row 3) of a store of nine slots and 1201 cells per row.
  EXPECT_EQ(CorrStore::Position(1, 2, 3), 32446u);
  EXPECT_EQ(CorrStore::Position(8, 1200, 1200), CorrStore::kCellCount - 1);

  CorrStore store;
  EXPECT_FALSE(store.Allocated());
  EXPECT_EQ(store.At(0, 0, 0), 0.0);
  // A 3 x 2 patch, column index fastest.
  const std::vector<double> cc = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  ASSERT_TRUE(store.Fill(4, Image(17, 900.0), 3, 2, cc, 10.0, 20.0));
  // Even a 3 x 2 patch allocates the whole store, which the direct indexing below depends on.
  ASSERT_EQ(store.Cells().size(), CorrStore::kCellCount);
  // Column 2 of row 1 is value 2 + 3 * 1 = 5 of the patch, its last one, 0.6.
  EXPECT_EQ(store.Cells()[4 + 9 * 2 + 9 * 1201 * 1], 0.6);
  EXPECT_EQ(store.At(4, 1, 0), 0.2);
  EXPECT_EQ(store.At(4, 0, 1), 0.4);
  // Neighbouring slots stay at 0, and so does a column past the patch width. A negative column or
  // a slot above 8 also reads as 0 instead of failing.
  EXPECT_EQ(store.At(3, 1, 0), 0.0);
  EXPECT_EQ(store.At(5, 1, 0), 0.0);
  EXPECT_EQ(store.At(4, 3, 0), 0.0);
  EXPECT_EQ(store.At(4, -1, 0), 0.0);
  EXPECT_EQ(store.At(9, 0, 0), 0.0);

  const CorrSlot& slot = store.Slot(4);
  EXPECT_TRUE(slot.Filled);
  EXPECT_EQ(slot.ImageId, 17);
  EXPECT_EQ(slot.Orientation, OrientationOf(Image(17, 900.0)));
  EXPECT_NE(slot.Orientation, OrientationOf(Image(17, 901.0)));
  EXPECT_EQ(slot.Width, 3);
  EXPECT_EQ(slot.Height, 2);
  EXPECT_EQ(slot.ColumnOffset, 10.0);
  EXPECT_EQ(slot.RowOffset, 20.0);
  EXPECT_FALSE(store.Slot(3).Filled);
}

// Generations are counted across the store, not per slot: the three fills get 1, 2 and 3, so
// refilling slot 0 moves it from 1 to 3 while slot 1 keeps 2.
TEST(CorrStoreTest, AFillClearsItsSlotAndTakesTheNextGeneration) {
  CorrStore store;
  const std::vector<double> big(1201 * 1201, 0.5);
  ASSERT_TRUE(store.Fill(0, Image(1, 0.0), 1201, 1201, big, 0.0, 0.0));
  ASSERT_TRUE(store.Fill(1, Image(2, 0.0), 1, 1, std::vector<double>{-1.0}, 0.0, 0.0));
  EXPECT_EQ(store.Slot(0).Generation, 1u);
  EXPECT_EQ(store.Slot(1).Generation, 2u);
  // A smaller patch in slot 0 leaves nothing of the larger one.
  ASSERT_TRUE(store.Fill(0, Image(3, 0.0), 2, 1, std::vector<double>{0.25, 0.75}, 5.0, 6.0));
  EXPECT_EQ(store.Slot(0).Generation, 3u);
  EXPECT_EQ(store.LastGeneration(), 3u);
  EXPECT_EQ(store.At(0, 1, 0), 0.75);
  // This column held 0.5 from the larger patch.
  EXPECT_EQ(store.At(0, 2, 0), 0.0);
  EXPECT_EQ(store.At(0, 1200, 1200), 0.0);
  EXPECT_EQ(store.At(1, 0, 0), -1.0);
}

TEST(CorrStoreTest, RefusesWhatDoesNotFitAndChangesNothing) {
  struct Case {
    const char* what;
    int slot;
    int width;
    int height;
    std::size_t count;
  };
  // The value count matches width times height in every case but the last two, so the slot or the
  // side alone causes the other refusals.
  const std::vector<Case> cases = {
      {"slot below 0", -1, 1, 1, 1},
      {"slot above 8", 9, 1, 1, 1},
      {"no width", 0, 0, 1, 0},
      {"side above 1201", 0, 1202, 1, 1202},
      {"height above 1201", 0, 1, 1202, 1202},
      {"too few values", 0, 2, 2, 3},
      {"too many values", 0, 2, 2, 5},
  };
  CorrStore store;
  ASSERT_TRUE(store.Fill(0, Image(1, 0.0), 1, 1, std::vector<double>{0.5}, 0.0, 0.0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(
        store.Fill(c.slot, Image(2, 0.0), c.width, c.height, std::vector<double>(c.count, 0.9), 0.0, 0.0));
    // The refused fills carry 0.9 and image 2, so a partial write would show here. A refusal uses
    // up no generation either.
    EXPECT_EQ(store.At(0, 0, 0), 0.5);
    EXPECT_EQ(store.Slot(0).ImageId, 1);
    EXPECT_EQ(store.LastGeneration(), 1u);
  }
}

}  // namespace
}  // namespace quorv::treematch
