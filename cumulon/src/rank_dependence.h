// Rank dependence of a bivariate sample handed over as a rank permutation: position i of
// `ranks` is the observation whose first coordinate has 0-based rank i, ranks[i] the
// 0-based rank of its second coordinate. The sample size n is ranks.size(); an n below 1
// arrives as an empty span.
#pragma once

#include <cstdint>
#include <span>

#include "scratch.h"

namespace cumulon_core {

// Spearman's rho through the empirical copula:
//   rho = 12 / (n*n - 1) * sum over i, j of ( M(i, j) / n - (i+1)(j+1) / (n*n) ),
// M(i, j) = #{ i' <= i : ranks[i'] <= j }, summed i outer, j inner, each term added to the
// running sum in that order. The scratch is one row of n counts from `allocator`, never the
// n-by-n matrix: row i is row i - 1 plus one from column ranks[i] on, so every M(i, j) and
// hence every rounding is that of the full cumulative matrix. A rank below 0 then counts in
// every column and a rank above n - 1 in none; neither addresses memory outside the row.
// n = 1 gives 0 / 0, a NaN. That NaN, an empty span and a row that cannot be obtained all give
// the positive quiet NaN std::numeric_limits<double>::quiet_NaN(), on every platform.
double rhoOfRanks(std::span<const std::int32_t> ranks,
                  const Allocator &allocator = standardAllocator());

// Stores rhoOfRanks(ranks, allocator) in `rho`, then prints " %f \n" with it.
void rho_EC(std::span<const std::int32_t> ranks, double &rho,
            const Allocator &allocator = standardAllocator());

// The score S of Kendall's tau by the plain loop over all pairs j < i (i outer from 1, j inner
// from 0): +1 when ranks[j] < ranks[i], -1 otherwise (a tie counts as discordant). S is a
// double that starts at 0 and moves by exactly 1 per pair; any 32-bit values are accepted.
// This is the reference that any faster count must reproduce.
double tauPairLoop(std::span<const std::int32_t> ranks);

// Kendall's tau = (S + S) / (n - 1) / n in double arithmetic, divided in that order. n = 1
// (0 / 0) and an empty span give the positive quiet NaN std::numeric_limits<double>::quiet_NaN()
// on every platform. S is
// tauPairLoop's, counted by merge sort with two blocks of n values from `allocator`, or by
// the pair loop when they cannot be had.
double tauOfRanks(std::span<const std::int32_t> ranks,
                  const Allocator &allocator = standardAllocator());

// Stores tauOfRanks(ranks, allocator) in `tau`, then prints " %f  \n" with it.
void tau_EC(std::span<const std::int32_t> ranks, double &tau,
            const Allocator &allocator = standardAllocator());

}  // namespace cumulon_core
