// The pair loop restricted to the training points that can weigh anything: for the kernels
// with a bounded support (the table's compact ones), a training point whose first coordinate alone puts it
// outside the support of a prediction point has weight exactly +0 there, and is skipped.
//
// Why skipping is exact: a skipped point adds w = +0 to W and w * y = +0 or -0 to A (y
// finite). Both sums start at +0, and an IEEE sum is -0 only when both its terms are -0, so
// neither sum is ever -0; and s + (+-0) == s, to the bit, for every s other than -0 (NaN and
// infinities included). So the sums over the points inside, taken in their original order,
// are the plain loop's sums. With a response that is NaN or infinite, 0 * y is NaN and a
// skipped point would change the sum, so such a call takes the full loop.
#pragma once

#include <cstddef>

#include "kreg.h"

namespace smoothel {

// The same contract and the same results as kregScalarPairs. When the kernel is one of the
// cut-off kernels (those the table gives a compact support), ndim >= 1, the scale is > 0 (+infinity included)
// and every response is finite, it indexes the training points by their first coordinate (the
// scratch from `allocator`, all of it given back before returning) and runs `inner` on each
// block of nearby prediction points with the training points of their windows only, in their
// original order. Any other call, or one whose scratch is refused, is `inner` on the whole
// problem.
std::size_t kregWindowPairs(const PairProblem &problem, const Allocator &allocator, PairLoop inner);

// kregWindowPairs with the standard allocator over the widest vector loop: kreg's pair loop.
std::size_t kregPairs(const PairProblem &problem);

}  // namespace smoothel
