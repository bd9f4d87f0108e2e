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

#include "common/vector_forms.h"
#include "kreg.h"
#include "vector_exp.h"

namespace smoothel {

// Instruction sets of the vector loop, narrowest first. `scalar` is the plain loop.
enum class VectorIsa { scalar, sse2, avx2, avx512 };

// A short name for benchmarks and test output: "scalar", "sse2", "avx2", "avx512".
const char *vectorIsaName(VectorIsa isa);

// The instruction sets this build holds the loop for, in order of preference (widest first),
// `scalar` last: the table the tests and the benchmarks iterate.
std::span<const common::VectorForm<VectorIsa>> vectorIsaForms();

// True when this build holds the loop for `isa` and the processor (and operating system) can
// run it (AVX2 is taken together with FMA, which every AVX2 processor has and the exp replica
// needs). Always true for `scalar`.
bool vectorIsaRuns(VectorIsa isa);

// The widest instruction set for which vectorIsaRuns holds, chosen once.
VectorIsa widestVectorIsa();

// The pair loop on the given instruction set, which must run here (vectorIsaRuns); `scalar`
// is kregScalarPairs itself. Same contract and same results as kregScalarPairs. Any working
// buffer lives on the stack with a fixed size; nothing is allocated.
std::size_t kregVectorPairsOn(VectorIsa isa, const PairProblem &problem);

// The same with the Gaussian kernel's exp taken in the given form rather than the one
// vectorExpForm() chose: for the benchmarks, which time the scalar call against the replica
// in one program, and for tests. A replica that is not the running C library's gives other
// bits; on SSE2, or where no replica exists, every form is the scalar call.
std::size_t kregVectorPairsOn(VectorIsa isa, const PairProblem &problem, ExpForm exp);

// The pair loop on the widest instruction set that runs here: the loop kreg uses.
std::size_t kregVectorPairs(const PairProblem &problem);

}  // namespace smoothel
