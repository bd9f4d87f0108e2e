// One row of the sum behind Spearman's rho through the empirical copula, with the terms
// formed in vector registers and added to the running sum one by one.
//
// The sum is a single chain of n^2 dependent additions in a fixed order (i outer, j inner);
// its rounding is the result, so the chain itself stays scalar and in order. Everything that
// feeds it (the row update, the conversions, both divisions and the product) is independent
// from term to term and is computed several terms at a time, so that the chain's adds are the
// only thing left waiting on each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/vector_forms.h"

namespace cumulon_core {

// Row i of the cumulative count matrix from row i - 1 (one more from column `first` on, with
// first <= n), then, for j = 0 .. n - 1 in order,
//   sum = (row[j] / dn - di * (j + 1) / N) + sum,
// with row[j] converted to double, di = i + 1, and (j + 1) converted to double; returns sum.
// The counts stay below 2^31, as they are at most n.
using RhoRowStep = double (*)(std::int32_t *row, std::size_t n, std::size_t first, double di,
                              double dn, double N, double sum);

// The plain loop, the reference: one term after the other.
double rhoRowPlain(std::int32_t *row, std::size_t n, std::size_t first, double di, double dn,
                   double N, double sum);

// Every form this build holds, in order of preference, the plain loop last.
std::span<const common::VectorForm<RhoRowStep>> rhoRowForms();

}  // namespace cumulon_core
