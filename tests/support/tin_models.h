#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "heightmodels/tin_model.h"

namespace quorv::test {

// Both TIN slots built from corner triples (the DEM as given, the CHM raised by `raise`), the
// search orders sorted by MinX as a load sorts them. The DEM's extent and bins stay unset.
inline heightmodels::TinHeightModels TinModelsOf(
    const std::vector<std::array<heightmodels::XyzRecord, 3>>& triangles, double raise = 0.0) {
  std::vector<heightmodels::XyzRecord> nodes;
  std::vector<std::array<std::int32_t, 3>> ids;
  for (const auto& t : triangles) {
    std::array<std::int32_t, 3> id{};
    for (std::size_t k = 0; k < 3; ++k) {
      id[k] = static_cast<std::int32_t>(nodes.size());
      nodes.push_back(t[k]);
    }
    ids.push_back(id);
  }
  heightmodels::TinHeightModels models;
  heightmodels::TinModel dem = heightmodels::BuildTinModel(nodes, ids, 0.0, "dem.tri");
  models.TinDemTriangles = dem.triangles;
  models.TinDemOrder = dem.order;
  models.TinDemIndex = dem.index;
  models.TinDemLoaded = true;
  heightmodels::TinModel chm = heightmodels::BuildTinModel(nodes, ids, raise, "chm.tri");
  models.TinChmTriangles = chm.triangles;
  models.TinChmOrder = chm.order;
  models.TinChmIndex = chm.index;
  models.TinChmLoaded = true;
  return models;
}

}  // namespace quorv::test
