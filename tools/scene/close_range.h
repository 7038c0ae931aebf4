#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "photogrammetry/image_record.h"
#include "scene/world.h"

// The close-range cameras of the sample scene: hand-held cameras 3 to 5 m around one tree,
// photographing its stem at breast height.
namespace quorv::scene {

// The stem is a vertical cylinder 0.19 m thick; the point photographed lies on its axis 1.3 m
// above the ground.
inline constexpr double kStemRadius = 0.095;
inline constexpr double kBreastHeight = 1.3;

struct CloseRangeCamera {
  std::string name;                    // stem1, stem2, ...: file names in c:\data\G6
  photogrammetry::ImageRecord record;  // c = 0.007 m, a 7.178 x 5.384 mm frame
  // Placed to face the stem with the whole stem at breast height inside its frame. Of the
  // others, one faces away from the stem and one has the stem cut by its frame's edge.
  bool sees_stem = false;
};

// The cameras about the stem of `tree`, in table order, their frames of 320 x 240 pixels times
// `scale` each way.
std::vector<CloseRangeCamera> CloseRangeCameras(const Tree& tree, int scale);

// The colour raw raster of a camera (its whole frame): the stem from the ground to the tree's
// top, on level ground at the tree's ground height, under a pale sky.
std::vector<std::uint8_t> RenderStemImage(const photogrammetry::ImageRecord& record, const Tree& tree,
                                          std::uint64_t seed);

}  // namespace quorv::scene
