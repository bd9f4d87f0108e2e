// The two largest values of each integer group of keyed data (the get2peaks export).
#pragma once

#include <cstdint>
#include <span>

namespace cumulon_core {

// Walks keys/vals (ndata entries) once and closes ngroups slots in index order, writing
// top1[i] and top2[i] for every i < ngroups. A run of data whose keys lie in [g, g + 1),
// g = floor of the run's first key, fills one slot. The running maxima start at -9999.0 for
// the first slot and at -999.0 for every later one, so an empty slot shows its sentinel.
// gapFlag is only ever set to 1: when a run after the first opens a slot whose index differs
// from the run's group number.
//
// Keys whose floor lies outside the int32 range, NaN keys included, get a saturated group
// number (INT32_MAX above, INT32_MIN below and for NaN). Such a key never lies in
// [g, g + 1) of its own group number, so it is never consumed: the run before it closes and
// every later slot gets -999.0. The call still ends after ngroups closes.
//
// keys and vals must hold at least max(ndata, 0) entries, top1 and top2 at least
// max(ngroups, 0); nothing outside those is read or written.
void get2peaks(std::span<const double> keys, std::span<const double> vals, std::span<double> top1,
               std::span<double> top2, int32_t ngroups, int32_t ndata, int32_t &gapFlag);

}  // namespace cumulon_core
