// Every form of the merge walk (cumulon) and of the cumulative sum (empircop) against the
// plain steps kept here as the reference: the same elements written with the same values,
// and every other element left as the caller passed it. Inputs of random sizes (around and
// between the vector windows), ascending with ties, unsorted, with NaN and infinities,
// grids much denser or sparser than the sample; matrices of every 32-bit value, also in
// place. Seeded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cumulative_sum.h"
#include "forms_that_run.h"
#include "host_vector.h"
#include "merge_walk.h"

namespace {

using cumulon_core::CumulativeSum;
using cumulon_core::MergeWalk;
using testsupport::HostVector;

constexpr std::uint64_t kSeed = 20240917;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The walk step by step, as the export's steps state it.
void referenceWalk(const std::vector<double> &grid, const std::vector<double> &sample,
                   std::vector<std::int32_t> &counts) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    while (k < grid.size() && sample[i] > grid[k]) {
      counts[k] = static_cast<std::int32_t>(i);
      ++k;
    }
    if (k == grid.size()) return;
  }
}

// The four-term recurrence, column-major, in wrapping arithmetic.
void referenceSum(std::size_t n, const std::vector<std::int32_t> &a, std::vector<std::int32_t> &s) {
  const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
  const auto at = [n](std::size_t r, std::size_t c) { return r + n * c; };
  s[0] = a[0];
  for (std::size_t r = 1; r < n; ++r)
    s[at(r, 0)] = static_cast<std::int32_t>(u(s[at(r - 1, 0)]) + u(a[at(r, 0)]));
  for (std::size_t c = 1; c < n; ++c)
    s[at(0, c)] = static_cast<std::int32_t>(u(s[at(0, c - 1)]) + u(a[at(0, c)]));
  for (std::size_t c = 1; c < n; ++c)
    for (std::size_t r = 1; r < n; ++r)
      s[at(r, c)] = static_cast<std::int32_t>(u(s[at(r, c - 1)]) + u(s[at(r - 1, c)]) +
                                              u(a[at(r, c)]) - u(s[at(r - 1, c - 1)]));
}

using WalkForms = std::vector<common::VectorForm<MergeWalk>>;

WalkForms walks() {
  return testsupport::formsThatRun(cumulon_core::mergeWalkForms());
}

std::vector<common::VectorForm<CumulativeSum>> sums() {
  return testsupport::formsThatRun(cumulon_core::cumulativeSumForms());
}

// Every form on the inputs, each on its own exactly sized vectors: it writes what the plain
// walk writes, leaves every other element of counts as passed, and nothing outside the
// vectors. `what` names the case in a failure.
void expectThePlainWalk(const WalkForms &forms, const std::vector<double> &grid,
                        const std::vector<double> &sample, const std::vector<std::int32_t> &passed,
                        const std::string &what) {
  std::vector<std::int32_t> expected = passed;
  referenceWalk(grid, sample, expected);
  for (const auto &form : forms) {
    HostVector<double> g(grid), s(sample);
    HostVector<std::int32_t> counts(passed);
    form.fn(g.data(), grid.size(), s.data(), sample.size(), counts.data());
    ASSERT_EQ(counts.values(), expected) << form.name << ", " << what;
    ASSERT_TRUE(g.intact() && s.intact() && counts.intact()) << form.name << ", " << what;
  }
}

// Values of one kind: 0 ascending on a coarse lattice (ties within and between the vectors),
// 1 ascending with a step scale (a grid denser or sparser than the sample), 2 ascending with
// a few NaN or infinities dropped in, 3 unsorted, 4 ascending with one descent every so often.
std::vector<double> values(std::mt19937_64 &rng, std::size_t n, int kind, double scale) {
  std::vector<double> v(n);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double at = -3.0 + unit(rng);
  for (std::size_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0:
        at += static_cast<double>(rng() % 3) * 0.5;
        v[i] = at;
        break;
      case 1:
        at += unit(rng) * scale;
        v[i] = at;
        break;
      case 2: {
        at += unit(rng) * scale;
        const double odd[] = {kNaN, kInf, -kInf};
        v[i] = rng() % 9 == 0 ? odd[rng() % 3] : at;
        break;
      }
      case 3:
        v[i] = std::floor(unit(rng) * 8.0 * scale);
        break;
      default:
        at += rng() % 23 == 0 ? -2.0 * scale : unit(rng) * scale;
        v[i] = at;
        break;
    }
  }
  return v;
}

TEST(EmpiricalCountsDifferential, EveryWalkWritesWhatThePlainWalkWrites) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  std::mt19937_64 rng(kSeed);
  const auto forms = walks();
#if defined(__x86_64__) || defined(__i386__)
  ASSERT_GE(forms.size(), 2u);
#else
  ASSERT_GE(forms.size(), 1u);  // the vector walks are x86 code: elsewhere the plain walk only
#endif
  for (const auto &form : forms) std::printf("form %s\n", form.name);
  const double scales[] = {1.0, 0.05, 20.0};
  for (int round = 0; round < 3000; ++round) {
    // Mostly around the windows (8 wide), now and then long enough for many windows.
    const std::size_t limit = round % 10 == 0 ? 700 : 70;
    const std::size_t nGrid = rng() % limit, nSample = rng() % limit;
    const int gridKind = static_cast<int>(rng() % 5), sampleKind = static_cast<int>(rng() % 5);
    const auto grid = values(rng, nGrid, gridKind, scales[rng() % 3]);
    const auto sample = values(rng, nSample, sampleKind, scales[rng() % 3]);
    std::vector<std::int32_t> passed(nGrid);
    for (auto &c : passed) c = static_cast<std::int32_t>(rng());  // the caller's values
    ASSERT_NO_FATAL_FAILURE(
        expectThePlainWalk(forms, grid, sample, passed,
                           "round " + std::to_string(round) + ", nGrid " + std::to_string(nGrid) +
                               ", nSample " + std::to_string(nSample) + ", kinds " +
                               std::to_string(gridKind) + "/" + std::to_string(sampleKind)));
  }
}

// Long enough for the stretches of the interleaved form: ascending data with ties, the sample
// denser or sparser than the grid or ending below it, and now and then a NaN, an infinity or a
// descent in either vector, placed anywhere or at a seam of the stretches (their ends and
// quarters, where one walk hands over to the next), so that each check has to catch it.
TEST(EmpiricalCountsDifferential, LongInputsWithDefectsAtTheSeams) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed + 2));
  std::mt19937_64 rng(kSeed + 2);
  const auto forms = walks();
  constexpr std::size_t kQuarter = cumulon_core::kWalkStretch / 4;
  const auto defect = [&](std::vector<double> &v) {
    if (v.empty()) return;
    std::size_t at = rng() % v.size();
    if (rng() % 2 == 0) at = (rng() % (v.size() / kQuarter + 1)) * kQuarter + rng() % 19;
    at = std::min(at > 9 ? at - 9 : 0, v.size() - 1);
    const double odd[] = {kNaN, kInf, -kInf, v[at] - 1.0, v[at] + 5.0};
    v[at] = odd[rng() % 5];
  };
  for (int round = 0; round < 120; ++round) {
    const std::size_t nGrid = cumulon_core::kWalkStretch + rng() % (4 * cumulon_core::kWalkStretch);
    const double density[] = {1.0, 0.3, 3.0, 0.02, 50.0};
    const double ratio = density[rng() % 5];
    std::size_t nSample = static_cast<std::size_t>(static_cast<double>(nGrid) * ratio);
    nSample = std::max<std::size_t>(1, std::min<std::size_t>(nSample, 6 * nGrid));
    const int gridKind = rng() % 2 == 0 ? 0 : 1, sampleKind = rng() % 2 == 0 ? 0 : 1;
    // Steps chosen so that both vectors cover about the same range; now and then the sample
    // stops short of the grid's top, so that the walk ends inside the grid.
    const double gridStep = 1.0, sampleStep = (rng() % 4 == 0 ? 0.6 : 1.0) / ratio;
    auto grid = values(rng, nGrid, gridKind, gridStep);
    auto sample = values(rng, nSample, sampleKind, sampleStep);
    const int defects = static_cast<int>(rng() % 4);  // none in a quarter of the rounds
    for (int d = 0; d < defects; ++d) defect(rng() % 2 == 0 ? grid : sample);
    std::vector<std::int32_t> passed(nGrid);
    for (auto &c : passed) c = static_cast<std::int32_t>(rng());
    ASSERT_NO_FATAL_FAILURE(expectThePlainWalk(
        forms, grid, sample, passed,
        "round " + std::to_string(round) + ", nGrid " + std::to_string(nGrid) + ", nSample " +
            std::to_string(nSample) + ", defects " + std::to_string(defects)));
  }
}

// The last elements a stretch reads: the 8 grid points after its end (its last windows start
// below the end and read 7 on), and the 8 samples from the first one above the highest of
// those grid points on. A defect there must send the stretch to the checked walk. Every offset,
// in either vector, on even, denser and sparser samples.
TEST(EmpiricalCountsDifferential, DefectsJustPastWhatTheFirstStretchReads) {
  const auto forms = walks();
  constexpr std::size_t kEnd = cumulon_core::kWalkStretch;
  std::mt19937_64 rng(kSeed + 3);
  for (const double ratio : {1.0, 0.7, 1.6, 0.2}) {
    const std::size_t nGrid = 2 * kEnd + 100;
    const auto nSample = static_cast<std::size_t>(static_cast<double>(nGrid) * ratio);
    const auto cleanGrid = values(rng, nGrid, 1, 1.0);
    const auto cleanSample = values(rng, nSample, 1, 1.0 / ratio);
    const double top = cleanGrid[kEnd + 7];
    const auto iEnd = static_cast<std::size_t>(
        std::upper_bound(cleanSample.begin(), cleanSample.end(), top) - cleanSample.begin());
    ASSERT_LT(iEnd + 8, nSample);
    for (std::size_t offset = 0; offset < 8; ++offset) {
      for (const double odd : {kNaN, -kInf, -0.5}) {  // -0.5: that value made 0.5 lower
        for (const bool inGrid : {true, false}) {
          auto grid = cleanGrid;
          auto sample = cleanSample;
          double &at = inGrid ? grid[kEnd + offset] : sample[iEnd + offset];
          at = odd == -0.5 ? at - 0.5 : odd;
          ASSERT_NO_FATAL_FAILURE(expectThePlainWalk(
              forms, grid, sample, std::vector<std::int32_t>(nGrid, -7),
              std::string(inGrid ? "grid" : "sample") + " offset " + std::to_string(offset) +
                  ", value " + std::to_string(odd) + ", ratio " + std::to_string(ratio)));
        }
      }
    }
  }
}

// Two defects at once around the first stretch's end: a grid point just past those the
// stretch checks (the next stretch's first, which its own check must catch) together with a
// sample inside what the first stretch reads, at a quarter's start or just below iEnd. And the
// vectors cut exactly where the check reads: a sample vector that ends at iEnd + 8 (the last
// one a stretch may take) or one short of it, and a grid of exactly one stretch and its 16
// trailing points, or one short. Each vector is its own exactly sized block, so that a read
// past its end is caught (by AddressSanitizer in the sanitize build).
TEST(EmpiricalCountsDifferential, TwoDefectsAndVectorsEndingWhereTheCheckReads) {
  const auto forms = walks();
  constexpr std::size_t kEnd = cumulon_core::kWalkStretch;
  constexpr std::size_t kQuarter = kEnd / 4;
  std::mt19937_64 rng(kSeed + 4);
  for (const double ratio : {1.0, 0.6, 1.7}) {
    const std::size_t nGrid = 2 * kEnd + 40;
    const auto nSample = static_cast<std::size_t>(static_cast<double>(nGrid) * ratio);
    const auto cleanGrid = values(rng, nGrid, 1, 1.0);
    const auto cleanSample = values(rng, nSample, 1, 1.0 / ratio);
    const auto firstAbove = [&](double t) {
      return static_cast<std::size_t>(std::upper_bound(cleanSample.begin(), cleanSample.end(), t) -
                                      cleanSample.begin());
    };
    const std::size_t iEnd = firstAbove(cleanGrid[kEnd + 7]);
    ASSERT_LT(iEnd + 16, nSample);
    const std::size_t sampleSpots[] = {firstAbove(cleanGrid[kQuarter - 1]),
                                       firstAbove(cleanGrid[2 * kQuarter - 1]), iEnd - 3, iEnd,
                                       iEnd + 7};
    for (std::size_t past = 8; past < 12; ++past) {
      for (const std::size_t spot : sampleSpots) {
        for (const double odd : {kNaN, -0.5}) {  // -0.5: that value made 0.5 lower
          auto grid = cleanGrid;
          auto sample = cleanSample;
          grid[kEnd + past] = odd == -0.5 ? grid[kEnd + past] - 0.5 : odd;
          sample[spot] = odd == -0.5 ? sample[spot] - 0.5 : odd;
          ASSERT_NO_FATAL_FAILURE(expectThePlainWalk(
              forms, grid, sample, std::vector<std::int32_t>(nGrid, -7),
              "grid " + std::to_string(kEnd + past) + ", sample " + std::to_string(spot) +
                  ", value " + std::to_string(odd) + ", ratio " + std::to_string(ratio)));
        }
      }
    }
    for (const std::size_t sampleEnd : {iEnd + 7, iEnd + 8, iEnd + 9}) {
      const std::vector<double> sample(cleanSample.begin(), cleanSample.begin() + sampleEnd);
      ASSERT_NO_FATAL_FAILURE(expectThePlainWalk(forms, cleanGrid, sample,
                                                 std::vector<std::int32_t>(nGrid, -7),
                                                 "sample ending at " + std::to_string(sampleEnd)));
    }
    for (const std::size_t gridEnd : {kEnd + 15, kEnd + 16, kEnd + 17}) {
      const std::vector<double> grid(cleanGrid.begin(), cleanGrid.begin() + gridEnd);
      ASSERT_NO_FATAL_FAILURE(expectThePlainWalk(forms, grid, cleanSample,
                                                 std::vector<std::int32_t>(gridEnd, -7),
                                                 "grid ending at " + std::to_string(gridEnd)));
    }
  }
}

// Every length of both vectors from none to past two windows of 8, on ascending lattices that
// let the walk pass grid points and samples at different paces (and tie on equal values), so
// that a window stops with each room left in either vector and the plain steps finish every
// tail length. The vectors are exactly sized: a window taken with one element too few reads
// past an end, which AddressSanitizer reports (avx512-emulated-asan reads exactly the lanes
// the emulated loads name).
TEST(EmpiricalCountsDifferential, EveryWindowRoomAndTailLength) {
  const auto forms = walks();
  const struct {
    double gridStep, sampleStep, sampleStart;
  } paces[] = {{1.0, 1.0, 0.5}, {1.0, 1.0, 0.0}, {1.0, 0.25, 0.1}, {0.25, 1.0, 0.3}};
  for (const auto &pace : paces) {
    for (std::size_t nGrid = 0; nGrid <= 17; ++nGrid) {
      for (std::size_t nSample = 0; nSample <= 17; ++nSample) {
        std::vector<double> grid(nGrid), sample(nSample);
        for (std::size_t k = 0; k < nGrid; ++k) grid[k] = static_cast<double>(k) * pace.gridStep;
        for (std::size_t i = 0; i < nSample; ++i)
          sample[i] = pace.sampleStart + static_cast<double>(i) * pace.sampleStep;
        ASSERT_NO_FATAL_FAILURE(expectThePlainWalk(
            forms, grid, sample, std::vector<std::int32_t>(nGrid, -7),
            "nGrid " + std::to_string(nGrid) + ", nSample " + std::to_string(nSample) + ", steps " +
                std::to_string(pace.gridStep) + "/" + std::to_string(pace.sampleStep)));
      }
    }
  }
}

TEST(EmpiricalCountsDifferential, EverySumMatchesTheRecurrenceAlsoInPlace) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed + 1));
  std::mt19937_64 rng(kSeed + 1);
  const auto forms = sums();
  ASSERT_GE(forms.size(), 1u);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = 1 + rng() % (round % 10 == 0 ? 140 : 40);
    std::vector<std::int32_t> a(n * n);
    // Counts of a rank matrix, small counts, or any 32-bit value (sums that wrap).
    for (auto &x : a) {
      switch (round % 3) {
        case 0:
          x = rng() % 5 == 0 ? 1 : 0;
          break;
        case 1:
          x = static_cast<std::int32_t>(rng() % 7);
          break;
        default:
          x = static_cast<std::int32_t>(static_cast<std::uint32_t>(rng()));
          break;
      }
    }
    std::vector<std::int32_t> expected(n * n);
    referenceSum(n, a, expected);
    for (const auto &form : forms) {
      HostVector<std::int32_t> cells(a), cum(n * n, -5);
      form.fn(n, cells.data(), cum.data());
      ASSERT_EQ(cum.values(), expected) << form.name << ", round " << round << ", n " << n;
      ASSERT_EQ(cells.values(), a) << form.name << " changed its input";
      HostVector<std::int32_t> same(a);
      form.fn(n, same.data(), same.data());
      ASSERT_EQ(same.values(), expected) << form.name << " in place, round " << round;
      ASSERT_TRUE(cells.intact() && cum.intact() && same.intact()) << form.name;
    }
  }
}

}  // namespace
