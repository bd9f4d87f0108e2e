// Scratch memory for one call of an export: the allocator and single-block holder both
// libraries share (common/scratch.h).
#pragma once

#include "common/scratch.h"

namespace cumulon_core {

using common::Allocator;
using common::Scratch;
using common::standardAllocator;

}  // namespace cumulon_core
