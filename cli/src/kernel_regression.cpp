#include "kernel_regression.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

// The host core's C interface; the path is spelled out because this directory has a header
// of the same name (this one).
#include "../../hosts/native/kernel_regression.h"
#include "smoothel.h"

namespace depreport {

namespace {

// The core reports progress on this (the calling) thread.
void reportProgress(void *context, std::int64_t done, std::int64_t total) {
  (*static_cast<const Progress *>(context))(static_cast<std::size_t>(done),
                                            static_cast<std::size_t>(total));
}

}  // namespace

Estimates estimateAt(const KregProblem &problem, const std::vector<double> &points,
                     std::size_t npred, unsigned threads, LibraryLines lines,
                     const Progress &progress) {
  Estimates out;
  out.values.assign(npred, 0.0);
  out.status.assign(npred, PointStatus::ok);
  const bool showProgress =
      progress &&
      static_cast<double>(problem.y.size()) * static_cast<double>(npred) >= kProgressPairs;
  if (showProgress) progress(0, npred);
  // The host core finds the points without weight before kreg sees them and hands kreg only
  // the others, in chunks over the threads; each estimate is kreg's own call's bits.
  cumulon_kreg_options options;
  cumulon_kreg_options_init(&options);
  options.kernel = problem.kernel;
  options.degree = problem.degree;
  options.threads = static_cast<std::int32_t>(std::clamp(threads, 1U, 1024U));
  options.kreg = kreg;
  if (showProgress) {
    options.progress = reportProgress;
    options.progress_context = const_cast<Progress *>(&progress);
  }
  std::vector<std::int32_t> reasons(npred);
  int status = CUMULON_HOST_OK;
  {
    // One guard for all the threads' calls: the descriptors are the process's.
    const LibraryStreams guard(lines);
    status = cumulon_kernel_estimates(
        problem.x.data(), problem.y.data(), static_cast<std::int64_t>(problem.y.size()),
        static_cast<std::int32_t>(problem.ndim), points.data(), static_cast<std::int64_t>(npred),
        problem.scale != nullptr ? problem.scale->data() : nullptr, problem.h, &options,
        out.values.data(), reasons.data(), nullptr);
  }
  if (status == CUMULON_HOST_NO_MEMORY) throw std::bad_alloc();
  if (status != CUMULON_HOST_OK)
    throw std::logic_error("kernel estimates: the host core refused checked arguments");
  for (std::size_t j = 0; j < npred; ++j) {
    switch (reasons[j]) {
      case CUMULON_POINT_NO_SUPPORT:
      case CUMULON_POINT_UNDERFLOW:
        out.status[j] = PointStatus::zeroWeight;
        break;
      case CUMULON_POINT_SINGULAR:
        out.status[j] = PointStatus::singular;
        break;
      case CUMULON_POINT_NOT_FINITE:
        out.status[j] = PointStatus::notANumber;
        break;
      default:  // estimated, or rescaled (subnormal Gaussian weights)
        if (std::isnan(out.values[j])) out.status[j] = PointStatus::notANumber;
    }
  }
  return out;
}

}  // namespace depreport
