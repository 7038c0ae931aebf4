/*
 * Finds a ground height by stepping trial heights along one master ray and scoring how well the
 * image windows around the projected points agree. The overload that takes a CalcLibrary wraps the
 * library's correlation in a callable and hands over to the other overload, which does the whole
 * search. That one works in stages, each feeding the next: parameter checks, the master window and
 * its texture test, the ground points and projections of the trials, the windows of the search
 * images, and last the scoring. MatchProfileLines turns the resulting profile into text.
 */
#include "surfacematch/vertical_search.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/number_format.h"
#include "common/refusal.h"
#include "photogrammetry/camera_model.h"

namespace quorv::surfacematch {
namespace {

// Searches with more trial heights than this are refused (the callers make at most a few
// hundred).
constexpr double kMaxTrials = 100000.0;
// Lies below the range of r, [-1, 1], so it cannot be mistaken for a real correlation.
constexpr double kNoCorrelation = -2.0;

SearchOutcome NoResult(std::string why) {
  SearchOutcome outcome;
  outcome.End = SearchEnd::kNoResult;
  outcome.Why = std::move(why);
  return outcome;
}

// The mean and the sample standard deviation of the template's values.
void MeanAndDeviation(const std::vector<std::uint8_t>& values, double& mean, double& sd) {
  double sum = 0.0;
  for (const std::uint8_t v : values) sum += v;
  const auto n = static_cast<double>(values.size());
  mean = sum / n;
  double squares = 0.0;
  for (const std::uint8_t v : values) squares += (v - mean) * (v - mean);
  // The divisor is n - 1, so a single value gets 0.0 here instead of 0 / 0.
  sd = values.size() > 1 ? std::sqrt(squares / (n - 1.0)) : 0.0;
}

}  // namespace

SearchOutcome VerticalLineSearch(const photogrammetry::ImageSet& images, const viewer::ImageStore& store,
                                 calc::CalcLibrary& library, const SearchParameters& p, double master_x,
                                 double master_y) {
  // The library takes its arguments by pointer: side is copied into a 32-bit local, master_mean is
  // already the lambda's own copy, and the const of both windows is cast away for the call.
  const WindowCorrelator ccora = [&library](const std::uint8_t* master, const std::uint8_t* window,
                                            double master_mean, int side) {
    // r is set before every call; the library writes it in every case.
    double r = kNoCorrelation;
    std::int32_t n = side;
    library.CcorA(const_cast<std::uint8_t*>(master), const_cast<std::uint8_t*>(window), &r, &master_mean, &n);
    return r;
  };
  return VerticalLineSearch(images, store, ccora, p, master_x, master_y);
}

SearchOutcome VerticalLineSearch(const photogrammetry::ImageSet& images, const viewer::ImageStore& store,
                                 const WindowCorrelator& correlate, const SearchParameters& p,
                                 double master_x, double master_y) {
  const int count = images.ImageCount;
  // An index has to exist in both the image set and the store, because the search uses the same
  // index for the camera data and for the pixels.
  const auto loaded = [&](int i) { return i >= 0 && i < count && i < store.ImageCount(); };
  if (!loaded(p.MasterImage))
    return NoResult("Image " + common::FormatGeneral(p.MasterImage) + " is not loaded");
  // Trial::at below has two slots, so a third search image would write past its end.
  if (p.SearchImages.empty() || p.SearchImages.size() > 2)
    return NoResult("One or two search images are needed");
  for (const int k : p.SearchImages) {
    if (!loaded(k)) return NoResult("Image " + common::FormatGeneral(k) + " is not loaded");
  }
  const double start = p.StartHeight - p.HeightHalfRange;
  const double end = p.StartHeight + p.HeightHalfRange;
  // Written as !(step > 0) so that NaN is refused too. With the default half range 30 and step 0.5
  // the quotient is 60 / 0.5 = 120, which gives 121 trials as both ends are included.
  if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(p.HeightStep) || !(p.HeightStep > 0.0) ||
      (end - start) / p.HeightStep > kMaxTrials) {
    return NoResult("The trial heights around " + common::FormatGeneral(p.StartHeight) + " cannot be formed");
  }
  const auto image_entry = [&](int i) -> const photogrammetry::ImageRecord& {
    return images.ImageRecords[static_cast<std::size_t>(i)];
  };
  const auto rotation = [&](int i) -> const photogrammetry::RotationMatrix& {
    return images.RotationMatrices[static_cast<std::size_t>(i)];
  };
  const int m = p.MasterImage;
  const int ts = p.TemplateSize;

  // The master position: the ray's point at the start height, projected back.
  const std::optional<photogrammetry::XyRecord> ground =
      photogrammetry::MonoplotXY(image_entry(m), rotation(m), p.StartHeight, master_x, master_y);
  const std::optional<photogrammetry::XyRecord> pixel =
      ground
          ? photogrammetry::ProjectToPixel(image_entry(m), rotation(m), ground->X, ground->Y, p.StartHeight)
          : std::nullopt;
  if (!pixel)
    return NoResult("The ray of the observation in image " + common::FormatGeneral(m) + " meets no ground");
  const common::OrRefusal<std::vector<std::uint8_t>> master_cut =
      store.CutAround(m, pixel->X, pixel->Y, ts, ts);
  if (!master_cut) return NoResult(master_cut.reason());
  const std::vector<std::uint8_t>& master = *master_cut;
  double mean = 0.0;
  double sd = 0.0;
  if (p.Statistics) {
    p.Statistics(master.data(), ts, mean, sd);
  } else {
    MeanAndDeviation(master, mean, sd);
  }
  const double denominator = mean + p.Texture.MeanOffset;
  // The condition is negated as a whole so that a NaN mean or deviation also counts as no texture,
  // and the division is reached only with a positive denominator. With offset 0, limit 0.02 and
  // mean 100, a deviation of 2.5 passes (0.025) and 1.5 does not (0.015).
  if (!(denominator > 0.0 && sd / denominator >= p.Texture.Limit)) {
    SearchOutcome outcome;
    outcome.End = SearchEnd::kNoTexture;
    return outcome;
  }

  // The trials' ground points and their positions in the search images first: each search
  // image's windows are then cut from the one region they cover.
  struct Trial {
    double z = 0.0;
    std::optional<photogrammetry::XyRecord> xy;
    std::array<std::optional<photogrammetry::XyRecord>, 2> at;
  };
  // At most kMaxTrials; one more for the rounding of the running sum.
  std::vector<Trial> trials;
  trials.reserve(static_cast<std::size_t>((end - start) / p.HeightStep) + 2);
  for (double z = start; z <= end; z += p.HeightStep) {
    // At a very large height the step can vanish in rounding, as 1e17 + 0.5 == 1e17; z would then
    // stay the same and the loop would not end.
    if (z + p.HeightStep == z) return NoResult("The trial heights do not advance");
    Trial& trial = trials.emplace_back();
    trial.z = z;
    trial.xy = photogrammetry::MonoplotXY(image_entry(m), rotation(m), z, master_x, master_y);
    // The trial stays in the list without a ground point, so the numbering of the later trials
    // does not shift.
    if (!trial.xy) continue;
    for (std::size_t s = 0; s < p.SearchImages.size(); ++s) {
      const int k = p.SearchImages[s];
      trial.at[s] = photogrammetry::ProjectToPixel(image_entry(k), rotation(k), trial.xy->X, trial.xy->Y, z);
    }
  }
  // Gets one entry per search image in the order of SearchImages, so that windows[s] belongs to
  // trial.at[s] in the scoring loop.
  std::vector<viewer::RegionWindows> windows;
  for (std::size_t s = 0; s < p.SearchImages.size(); ++s) {
    const int k = p.SearchImages[s];
    std::vector<viewer::WindowOrigin> origins;
    origins.reserve(trials.size());
    for (const Trial& trial : trials) {
      if (!trial.at[s]) continue;
      const std::optional<viewer::WindowOrigin> origin =
          viewer::WindowOriginAround(store.Record(k), trial.at[s]->X, trial.at[s]->Y, ts, ts);
      if (origin) origins.push_back(*origin);
    }
    windows.emplace_back(store, k, origins, ts, ts);
  }

  SearchResult result;
  // Below even the mean of two -2.0 values, so the first trial with all its windows becomes the
  // best one.
  result.BestScore = -5.0;
  result.MatchProfile.reserve(trials.size());
  bool correlated = false;
  for (const Trial& trial : trials) {
    // Counted before any skip, so BestTrial gives the place in the height series: from 130 in
    // steps of 0.5, height 160 is trial 61.
    ++result.TrialCount;
    if (!trial.xy) continue;
    double sum = 0.0;
    bool cut = true;
    bool any_r = false;
    for (std::size_t s = 0; s < p.SearchImages.size(); ++s) {
      const std::optional<photogrammetry::XyRecord>& at = trial.at[s];
      cut = at.has_value();
      if (!cut) break;
      const common::OrRefusal<std::vector<std::uint8_t>> window = windows[s].CutAround(at->X, at->Y);
      cut = window.has_value();
      if (!cut) break;
      const double r = correlate(master.data(), window->data(), mean, ts);
      // An r of -2.0 still enters the sum and pulls the trial down: 0.9 in one image and none in
      // the other score (0.9 - 2.0) / 2 = -0.55.
      any_r = any_r || r != kNoCorrelation;
      sum += r;
    }
    // A trial counts only when every search image gave its window.
    if (!cut) continue;
    correlated = correlated || any_r;
    const double score = sum / static_cast<double>(p.SearchImages.size());
    if (score > result.BestScore) {
      result.BestScore = score;
      result.BestTrial = result.TrialCount;
      result.X = trial.xy->X;
      result.Y = trial.xy->Y;
      result.Z = trial.z;
    }
    result.MatchProfile.push_back(ProfileRow{score, trial.xy->X, trial.xy->Y, trial.z});
  }
  // BestScore cannot decide this, since trials scoring -2.0 throughout also set a best trial and
  // add profile rows.
  if (!correlated) return NoResult("No trial height correlated");
  SearchOutcome outcome;
  outcome.End = SearchEnd::kFound;
  outcome.Result = std::move(result);
  return outcome;
}

std::vector<std::string> MatchProfileLines(const std::vector<ProfileRow>& profile) {
  std::vector<std::string> lines;
  lines.reserve(profile.size());
  for (const ProfileRow& row : profile) {
    // The two commas leave the second field of the line empty.
    lines.push_back(common::FormatGeneral(row.Score) + ",," + common::FormatGeneral(row.X) + "," +
                    common::FormatGeneral(row.Y) + "," + common::FormatGeneral(row.Z));
  }
  return lines;
}

}  // namespace quorv::surfacematch
