// The per-image operations of the session: every entry a group keeps for an image moves with
// that image, and what belonged to removed or cleared images does not go on.
#include "session/image_operations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/text_items.h"
#include "photogrammetry/crown_width.h"
#include "support/image_files.h"

namespace quorv::session {
namespace {

// Every per-image entry of image i, as the id it was tagged with. The bindings name every group
// of the Session and every member of the groups that keep per-image state: a member added to
// either stops this test's build until its per-image entries (if any) are tagged and read here.
std::vector<std::int32_t> Tags(const Session& s, int i) {
  const auto& [DataDirectory, options, images, solution, records, view, modes, height_models, tin_models,
               surface_match, stereo, map, ortho, random, tree_match, laser] = s;
  const auto& [LastImageClicked, TileSize, TileRecords, SavedTileRecords, SavedImageRecords, ImageKind,
               Gamma] = view;
  const auto& [polygon, crown_width, crown_widths, trees] = modes;
  const auto k = static_cast<std::size_t>(i);
  return {TileRecords[k].FirstColumn, SavedTileRecords[k].FirstRow, SavedImageRecords[k].ImageId,
          ImageKind[k], crown_widths.CrownWidths[k].ImageId};
}

void Tag(Session& s, int i, std::int32_t id) {
  const auto k = static_cast<std::size_t>(i);
  const auto short_id = static_cast<std::int16_t>(id);
  s.view.TileRecords[k].FirstColumn = short_id;
  s.view.SavedTileRecords[k].FirstRow = short_id;
  s.view.SavedImageRecords[k].ImageId = id;
  s.view.ImageKind[k] = short_id;
  s.modes.crown_widths.CrownWidths[k].ImageId = id;
}

common::TextItemReader HeaderReader(std::int32_t id, int bad_item = -1) {
  test::TestImage image;
  image.id = id;
  image.bad_item = bad_item;
  image.bad_text = "not a number";
  return {test::HeaderText(test::HeaderItems(image, "c:\\data\\scene\\x.raw")), "x.hdr"};
}

class ImageOperationsTest : public ::testing::Test {
 protected:
  // Adds the image with this id and tags its entries as the windows and modes would fill them.
  void Add(std::int32_t id) {
    common::TextItemReader reader = HeaderReader(id);
    const std::optional<int> added = AddImage(s, reader);
    ASSERT_TRUE(added);
    Tag(s, *added, id);
  }
  void AddImages(int count) {
    for (int k = 0; k < count; ++k) Add(101 + k);
  }
  std::vector<std::int32_t> Ids() const {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < s.images.ImageCount; ++i)
      ids.push_back(s.images.ImageRecords[static_cast<std::size_t>(i)].ImageId);
    return ids;
  }
  // Every entry of every image still carries its own image's id.
  void ExpectInStep() const {
    for (int i = 0; i < s.images.ImageCount; ++i) {
      SCOPED_TRACE("image " + std::to_string(i));
      const std::int32_t id = s.images.ImageRecords[static_cast<std::size_t>(i)].ImageId;
      EXPECT_EQ(Tags(s, i), std::vector<std::int32_t>(Tags(s, i).size(), id));
    }
  }

  Session s;
};

TEST_F(ImageOperationsTest, EveryEntryMovesWithItsImage) {
  struct Case {
    int count;
    int removed;
    std::vector<std::int32_t> ids;
  };
  const Case cases[] = {
      {5, 0, {102, 103, 104, 105}},
      {5, 2, {101, 102, 104, 105}},
      {5, 4, {101, 102, 103, 104}},
      {1, 0, {}},
      // A full set: every per-image array holds an entry for each of its images.
      {9, 0, {102, 103, 104, 105, 106, 107, 108, 109}},
      {9, 7, {101, 102, 103, 104, 105, 106, 107, 109}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " images, removing " + std::to_string(c.removed));
    s = Session{};
    AddImages(c.count);
    s.view.LastImageClicked = 0;
    EXPECT_TRUE(RemoveImage(s, c.removed));
    EXPECT_EQ(Ids(), c.ids);
    ExpectInStep();
    EXPECT_EQ(s.view.LastImageClicked, -1);
  }
}

TEST_F(ImageOperationsTest, AddingAndRemovingInTurnKeepsTheEntriesInStep) {
  AddImages(4);
  ASSERT_TRUE(RemoveImage(s, 1));
  Add(201);  // takes tile 3, whose entries held image 104 before
  ASSERT_TRUE(RemoveImage(s, 0));
  ASSERT_TRUE(RemoveImage(s, 2));
  Add(202);
  Add(203);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{103, 104, 202, 203}));
  ExpectInStep();
}

TEST_F(ImageOperationsTest, AnIndexOutsideTheSetChangesNothing) {
  AddImages(3);
  s.view.LastImageClicked = 1;
  for (const int index : {-1, 3, 100}) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(RemoveImage(s, index));
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{101, 102, 103}));
    ExpectInStep();
    EXPECT_EQ(s.view.LastImageClicked, 1);
  }
}

TEST_F(ImageOperationsTest, ThePolygonFollowsItsTileAndGoesWithItsImage) {
  struct Case {
    int polygon_tile;
    int removed;
    bool open_after;
    int tile_after;
  };
  const Case cases[] = {
      {2, 2, false, -1},  // its image goes: closed
      {3, 1, true, 2},    // an image before it goes: it moves down with its image
      {1, 3, true, 1},    // an image after it goes: it stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("polygon on tile " + std::to_string(c.polygon_tile) + ", removing " +
                 std::to_string(c.removed));
    s = Session{};
    AddImages(4);
    s.modes.polygon.PolygonOpen = true;
    s.modes.polygon.tile = c.polygon_tile;
    ASSERT_TRUE(RemoveImage(s, c.removed));
    EXPECT_EQ(s.modes.polygon.PolygonOpen, c.open_after);
    EXPECT_EQ(s.modes.polygon.tile, c.tile_after);
  }
}

TEST_F(ImageOperationsTest, AWaitingFirstPointOfACrownWidthIsDropped) {
  // By a removal (of any image: the views after it move) and by clearing the observations.
  for (const bool remove : {true, false}) {
    SCOPED_TRACE(remove ? "removal" : "clearing");
    s = Session{};
    AddImages(4);
    photogrammetry::StartCrownWidth(s.modes.crown_widths, 3, s.images.ImageRecords[3],
                                    s.images.RotationMatrices[3], 150.0, {0.001, 0.002});
    ASSERT_TRUE(photogrammetry::HoldsFirstPoint(s.modes.crown_widths, 3));
    if (remove) {
      ASSERT_TRUE(RemoveImage(s, 0));
    } else {
      ClearObservations(s);
    }
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(photogrammetry::HoldsFirstPoint(s.modes.crown_widths, i)) << i;
  }
}

TEST_F(ImageOperationsTest, ClearingTheObservationsKeepsTheImagesAndTheirEntries) {
  AddImages(3);
  s.view.LastImageClicked = 2;
  s.modes.crown_widths.measured[1] = true;
  ClearObservations(s);
  EXPECT_EQ(s.view.LastImageClicked, -1);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{101, 102, 103}));
  ExpectInStep();
  EXPECT_TRUE(s.modes.crown_widths.measured[1]);
}

TEST_F(ImageOperationsTest, ANewImageStartsAsAnAerialImageWithoutACrownWidth) {
  AddImages(3);
  s.modes.crown_widths.measured[2] = true;
  ASSERT_TRUE(RemoveImage(s, 2));
  // Entry 2 was left behind by the removed image: the new one does not take it over.
  s.view.ImageKind[2] = photogrammetry::kCorrelationImageKind;
  s.modes.crown_widths.CrownWidths[2].ObservedDistance = 3.5f;
  s.modes.crown_widths.measured[2] = true;
  common::TextItemReader reader = HeaderReader(301);
  EXPECT_EQ(AddImage(s, reader), 2);
  EXPECT_EQ(s.view.ImageKind[2], photogrammetry::kAerialImageKind);
  EXPECT_EQ(s.modes.crown_widths.CrownWidths[2].ObservedDistance, 0.0f);
  EXPECT_FALSE(s.modes.crown_widths.measured[2]);
}

TEST_F(ImageOperationsTest, AHeaderThatFailsToReadOrAFullSetAddsNothing) {
  AddImages(2);
  common::TextItemReader bad = HeaderReader(301, 4);
  EXPECT_THROW(AddImage(s, bad), common::InputError);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{101, 102}));
  EXPECT_EQ(s.view.ImageKind[2], 0);

  AddImages(7);
  ASSERT_EQ(s.images.ImageCount, 9);
  common::TextItemReader tenth = HeaderReader(310);
  EXPECT_EQ(AddImage(s, tenth), std::nullopt);
  EXPECT_EQ(s.images.ImageCount, 9);
  ExpectInStep();
}

TEST_F(ImageOperationsTest, RemovingAllForgetsWhatWasMeasuredOnTheOldImages) {
  AddImages(3);
  s.view.LastImageClicked = 1;
  s.modes.polygon.PolygonOpen = true;
  s.modes.polygon.tile = 1;
  s.modes.crown_widths.measured[0] = true;
  s.modes.crown_widths.CrownWidths[0].Id = 17;
  s.solution.SolutionValid = true;
  s.solution.SolutionXYZ = {1.0, 2.0, 3.0};
  RemoveAllImages(s);
  EXPECT_EQ(s.images.ImageCount, 0);
  EXPECT_EQ(s.view.LastImageClicked, -1);
  EXPECT_FALSE(s.modes.polygon.PolygonOpen);
  EXPECT_EQ(s.modes.polygon.tile, -1);
  EXPECT_FALSE(s.modes.crown_widths.measured[0]);
  EXPECT_EQ(s.modes.crown_widths.CrownWidths[0].Id, 0);
  EXPECT_FALSE(s.solution.SolutionValid);
  EXPECT_EQ(s.solution.SolutionXYZ.Z, 3.0);

  // The next images start the set again, their entries in step.
  AddImages(2);
  ExpectInStep();
}

}  // namespace
}  // namespace quorv::session
