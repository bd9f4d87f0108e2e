// The two-dimensional cumulative sum behind the empircop export, in a plain form (the
// four-term recurrence) and vector forms listed in one table in order of preference
// (common/vector_forms.h). Every form writes the plain form's values for every 32-bit input
// (the sums wrap) and with exact aliasing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/vector_forms.h"

namespace cumulon_core {

// On n-by-n column-major matrices (n >= 1) that may be the same matrix:
// cum(r, c) = the wrapped sum of cells(r', c') over r' <= r, c' <= c.
using CumulativeSum = void (*)(std::size_t n, const std::int32_t *cells, std::int32_t *cum);

// Every form this build holds, in order of preference, the plain form last.
std::span<const common::VectorForm<CumulativeSum>> cumulativeSumForms();

void cumulativeSumPlain(std::size_t n, const std::int32_t *cells, std::int32_t *cum);

}  // namespace cumulon_core
