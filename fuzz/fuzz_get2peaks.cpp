// Fuzz target for get2peaks: the two largest values of each integer group of keyed data.
// Bytes: ngroups, ndata (sizes), a sorted flag for the keys, the passed-in gap flag (an
// integer), then keys and values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cumulon.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace fuzzing;
  Input in(data, size);
  const std::int32_t ngroups = in.size(128);
  const std::int32_t ndata = in.size(256);
  const bool sorted = in.flag();
  const std::int32_t flagIn = in.integer();
  if (reachWanted())
    reach("ngroups=" + std::to_string(ngroups) + " ndata=" + std::to_string(ndata) +
          (sorted ? " sorted keys" : " keys as decoded"));
  Guarded<double> keys(reals(in, lengthOf(ndata), sorted), "keys");
  Guarded<double> vals(reals(in, lengthOf(ndata), false), "vals");
  Guarded<double> top1(std::vector<double>(lengthOf(ngroups), unwritten()), "top1");
  Guarded<double> top2(std::vector<double>(lengthOf(ngroups), unwritten()), "top2");
  Guarded<std::int32_t> slots(std::vector<std::int32_t>{ngroups}, "ngroups");
  Guarded<std::int32_t> count(std::vector<std::int32_t>{ndata}, "ndata");
  Guarded<std::int32_t> gapFlag(std::vector<std::int32_t>{flagIn}, "gapFlag");
  keys.freeze();
  vals.freeze();
  slots.freeze();
  count.freeze();

  get2peaks(keys.data(), vals.data(), top1.data(), top2.data(), slots.data(), nullptr,
            count.data(), gapFlag.data());

  keys.requireUnchanged();
  vals.requireUnchanged();
  slots.requireUnchanged();
  count.requireUnchanged();
  for (std::size_t i = 0; i < top1.size(); ++i)
    require(!isUnwritten(top1[i]) && !isUnwritten(top2[i]), "a slot was not written");
  require(gapFlag[0] == flagIn || gapFlag[0] == 1, "the gap flag was set to something but 1");
  return 0;
}
