// The pair loop of kreg, carried out with vector registers: each lane of a register holds its
// own prediction point, and all lanes walk through the same training point at once. A lane
// keeps its own sums A and W and adds to them in order of the training point, exactly as the
// plain loop does for that prediction point alone, so the estimates are the same bits; only
// the prediction points are taken several at a time.
//
// Which instruction set runs is decided once, at run time, from what the processor reports,
// among those this build compiled (AVX-512, AVX2 and SSE2 on x86; the plain loop everywhere).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "common/vector_forms.h"
#include "kreg.h"
#include "vector_exp.h"

namespace smoothel {

// One form of the pair loop: same contract and same results as kregScalarPairs, with the
// Gaussian kernel's exp taken in the given form (vectorExpForm() is the one kreg uses; the
// benchmarks and tests may ask for another, which gives other bits where it is not the
// running C library's; on SSE2, on the plain loop, or where no replica exists, every form is
// the scalar call). Any working buffer lives on the stack with a fixed size; nothing is
// allocated.
using PairForm = std::size_t (*)(const PairProblem &problem, ExpForm exp);

// The forms this build holds, in order of preference (widest first): "avx512", "avx2" (taken
// together with FMA, which every AVX2 processor has and the exp replica needs), "sse2" on
// x86, and the plain loop "scalar" last, everywhere. The table the export, the tests and the
// benchmarks iterate; a form runs only where common::runsHere holds for it.
std::span<const common::VectorForm<PairForm>> kregPairForms();

// The form of that name in this build's table, or nullptr when the build does not hold it.
const common::VectorForm<PairForm> *kregPairForm(std::string_view name);

// The first form of the table that runs here, chosen once: the one kreg uses.
const common::VectorForm<PairForm> &chosenPairForm();

// The pair loop on the widest instruction set that runs here: the loop kreg uses.
std::size_t kregVectorPairs(const PairProblem &problem);

}  // namespace smoothel
