// Every form of the merge walk (cumulon) and of the cumulative sum (empircop) against the
// plain steps kept here as the reference: the same elements written with the same values,
// and every other element left as the caller passed it. Inputs of random sizes (around and
// between the vector windows), ascending with ties, unsorted, with NaN and infinities,
// grids much denser or sparser than the sample; matrices of every 32-bit value, also in
// place. Seeded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "empirical_counts.h"
#include "host_vector.h"

namespace {

using cumulon_core::CumulativeSum;
using cumulon_core::MergeWalk;
using cumulon_core::NamedForm;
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
void referenceSum(std::size_t n, const std::vector<std::int32_t> &a,
                  std::vector<std::int32_t> &s) {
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

std::vector<NamedForm<MergeWalk>> walks() {
  NamedForm<MergeWalk> forms[8];
  const std::size_t n = cumulon_core::mergeWalkForms(forms, 8);
  return {forms, forms + n};
}

std::vector<NamedForm<CumulativeSum>> sums() {
  NamedForm<CumulativeSum> forms[8];
  const std::size_t n = cumulon_core::cumulativeSumForms(forms, 8);
  return {forms, forms + n};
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
      case 0: at += static_cast<double>(rng() % 3) * 0.5; v[i] = at; break;
      case 1: at += unit(rng) * scale; v[i] = at; break;
      case 2: {
        at += unit(rng) * scale;
        const double odd[] = {kNaN, kInf, -kInf};
        v[i] = rng() % 9 == 0 ? odd[rng() % 3] : at;
        break;
      }
      case 3: v[i] = std::floor(unit(rng) * 8.0 * scale); break;
      default: at += rng() % 23 == 0 ? -2.0 * scale : unit(rng) * scale; v[i] = at; break;
    }
  }
  return v;
}

TEST(EmpiricalCountsDifferential, EveryWalkWritesWhatThePlainWalkWrites) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  std::mt19937_64 rng(kSeed);
  const auto forms = walks();
  ASSERT_GE(forms.size(), 2u);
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
    std::vector<std::int32_t> expected = passed;
    referenceWalk(grid, sample, expected);
    for (const auto &form : forms) {
      HostVector<double> g(grid), s(sample);
      HostVector<std::int32_t> counts(passed);
      form.form(g.data(), nGrid, s.data(), nSample, counts.data());
      ASSERT_EQ(counts.values(), expected)
          << form.name << ", round " << round << ", nGrid " << nGrid << ", nSample " << nSample
          << ", kinds " << gridKind << "/" << sampleKind;
      ASSERT_TRUE(g.intact() && s.intact() && counts.intact()) << form.name << " round " << round;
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
        case 0: x = rng() % 5 == 0 ? 1 : 0; break;
        case 1: x = static_cast<std::int32_t>(rng() % 7); break;
        default: x = static_cast<std::int32_t>(static_cast<std::uint32_t>(rng())); break;
      }
    }
    std::vector<std::int32_t> expected(n * n);
    referenceSum(n, a, expected);
    for (const auto &form : forms) {
      HostVector<std::int32_t> cells(a), cum(n * n, -5);
      form.form(n, cells.data(), cum.data());
      ASSERT_EQ(cum.values(), expected) << form.name << ", round " << round << ", n " << n;
      ASSERT_EQ(cells.values(), a) << form.name << " changed its input";
      HostVector<std::int32_t> same(a);
      form.form(n, same.data(), same.data());
      ASSERT_EQ(same.values(), expected) << form.name << " in place, round " << round;
      ASSERT_TRUE(cells.intact() && cum.intact() && same.intact()) << form.name;
    }
  }
}

}  // namespace
