// Every allocation of cumulon_cor_test and cumulon_cor_matrix refused in turn, and every
// thread the matrix (and the layout's second sort) would start refused by pthread_create:
// each call must end with CUMULON_HOST_NO_MEMORY, every started thread joined, nothing
// kept, and the process alive. The program's own operator new counts and refuses; the
// refusal of a thread goes through this program's pthread_create, which the C++ library's
// std::thread calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "correlation_support.h"
#include "correlation_tests.h"

// Threads are refused through pthread_create where this program's definition takes the C++
// library's calls (glibc's dynamic linking).
#if defined(__GLIBC__)
#include <dlfcn.h>
#include <pthread.h>
#define REFUSE_THREADS 1
#endif

namespace {

// While armed, allocation number failAt (1-based) is refused; live counts the blocks handed
// out while armed and not yet given back. Each block carries a header saying whether it was
// counted.
std::atomic<bool> armed{false};
std::atomic<long> requests{0}, failAt{0}, live{0};
std::atomic<bool> refuseThreads{false};
std::atomic<long> threadsRefused{0};

constexpr std::size_t kHeader = 16;

void *allocate(std::size_t bytes) {
  const bool counted = armed.load();
  if (counted && ++requests == failAt.load()) return nullptr;
  auto *block = static_cast<unsigned char *>(std::malloc(bytes + kHeader));
  if (block == nullptr) return nullptr;
  block[0] = counted ? 1 : 0;
  if (counted) ++live;
  return block + kHeader;
}

void release(void *p) {
  if (p == nullptr) return;
  auto *block = static_cast<unsigned char *>(p) - kHeader;
  if (block[0] != 0) --live;
  std::free(block);
}

}  // namespace

void *operator new(std::size_t bytes) {
  void *p = allocate(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void *operator new[](std::size_t bytes) {
  void *p = allocate(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept {
  return allocate(bytes);
}
void *operator new[](std::size_t bytes, const std::nothrow_t &) noexcept {
  return allocate(bytes);
}
void operator delete(void *p) noexcept {
  release(p);
}
void operator delete[](void *p) noexcept {
  release(p);
}
void operator delete(void *p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void *p, std::size_t) noexcept {
  release(p);
}

#if defined(REFUSE_THREADS)
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *),
                              void *arg) {
  using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (refuseThreads.load()) {
    ++threadsRefused;
    return EAGAIN;
  }
  return real(thread, attr, start, arg);
}
#endif

namespace {

using corrtest::Column;
using corrtest::options;

// Runs call with allocation k refused, for every k the whole call makes. A refusal either
// ends the call with CUMULON_HOST_NO_MEMORY or meets a fallback (std::stable_sort's buffer
// has one: it sorts in place), and then the outputs (outputs()) are the bits of an
// unrefused call.
template <class Call, class Outputs>
void refuseEachAllocation(const char *what, Call call, Outputs outputs) {
  armed = true;
  requests = 0;
  failAt = 0;
  live = 0;
  ASSERT_EQ(call(), CUMULON_HOST_OK) << what;
  armed = false;
  const long total = requests.load();
  const std::vector<double> whole = outputs();
  EXPECT_EQ(live.load(), 0) << what << ": a block was kept";
  EXPECT_GT(total, 0) << what;
  for (long k = 1; k <= total; k++) {
    requests = 0;
    live = 0;
    failAt = k;
    armed = true;
    const int status = call();
    armed = false;
    if (status == CUMULON_HOST_OK) {
      const std::vector<double> got = outputs();
      EXPECT_EQ(std::memcmp(got.data(), whole.data(), got.size() * sizeof(double)), 0)
          << what << ", allocation " << k << " refused";
    } else {
      EXPECT_EQ(status, CUMULON_HOST_NO_MEMORY) << what << ", allocation " << k << " refused";
    }
    EXPECT_EQ(live.load(), 0) << what << ", allocation " << k << " refused: a block was kept";
  }
  EXPECT_GT(total, 3) << what;
}

struct Data {
  std::vector<double> x, y;
  std::vector<std::int64_t> z;
  std::vector<std::uint8_t> missing;
};

Data data(std::size_t n) {
  Data d;
  for (std::size_t i = 0; i < n; i++) {
    d.x.push_back(static_cast<double>((i * 37) % 11));
    d.y.push_back(i % 9 == 4 ? NAN : static_cast<double>((i * 53) % 17));
    d.z.push_back(static_cast<std::int64_t>((i * 71) % 23) << 55);
    d.missing.push_back(i % 13 == 6 ? 1 : 0);
  }
  return d;
}

TEST(CorAllocationFailure, EveryAllocationOfTheTest) {
  const Data d = data(60);
  const Column x(d.x), y(d.y), z(d.z, d.missing);
  for (int method : {CUMULON_KENDALL, CUMULON_SPEARMAN, CUMULON_PEARSON}) {
    auto o = options(method);
    o.missing = CUMULON_MISSING_PAIRWISE;
    cumulon_test_result r;
    const auto result = [&] {
      return std::vector<double>{r.estimate,
                                 r.statistic,
                                 r.p_value,
                                 static_cast<double>(r.n),
                                 static_cast<double>(r.score),
                                 static_cast<double>(r.flags)};
    };
    refuseEachAllocation(
        "cor_test", [&] { return cumulon_cor_test(x.get(), y.get(), 60, &o, &r); }, result);
    refuseEachAllocation(
        "cor_test int64", [&] { return cumulon_cor_test(z.get(), x.get(), 60, &o, &r); }, result);
  }
}

// From 2^15 rows the layout sorts y on a second thread while this one sorts x: a refusal on
// either thread must come back as no memory once the other is joined.
TEST(CorAllocationFailure, EveryAllocationWithTheLayoutsSecondThread) {
  const std::size_t n = std::size_t{1} << 16;  // 2^15 and more left after the missing rows
  Data d = data(n);
  for (std::size_t i = 0; i < n; i++) d.x[i] = static_cast<double>((i * 7919) % n) * 0.5;
  const Column x(d.x), y(d.y);
  for (int method : {CUMULON_KENDALL, CUMULON_SPEARMAN}) {
    auto o = options(method);
    o.missing = CUMULON_MISSING_COMPLETE;
    o.threads = 2;
    cumulon_test_result r;
    refuseEachAllocation(
        "cor_test, two threads",
        [&] { return cumulon_cor_test(x.get(), y.get(), static_cast<std::int64_t>(n), &o, &r); },
        [&] {
          return std::vector<double>{r.estimate, r.p_value};
        });
  }
}

TEST(CorAllocationFailure, EveryAllocationOfTheMatrix) {
  const Data d = data(40);
  const Column x(d.x), y(d.y), z(d.z, d.missing);
  const cumulon_column table[] = {x.ref(), y.ref(), z.ref()};
  std::vector<double> est(9), p(9);
  for (int method : {CUMULON_KENDALL, CUMULON_SPEARMAN, CUMULON_PEARSON})
    for (int policy : {CUMULON_MISSING_COMPLETE, CUMULON_MISSING_PAIRWISE})
      for (int threads : {1, 3}) {
        auto o = options(method);
        o.missing = policy;
        o.threads = threads;
        refuseEachAllocation(
            "cor_matrix",
            [&] {
              return cumulon_cor_matrix(table, 3, nullptr, 0, 40, &o, est.data(), p.data(), nullptr,
                                        nullptr, nullptr, nullptr);
            },
            [&] {
              std::vector<double> all(est);
              all.insert(all.end(), p.begin(), p.end());
              return all;
            });
      }
}

// A thread that cannot be had: the matrix's workers, and the layout's second sort (which
// then sorts both columns on the calling thread).
#if defined(REFUSE_THREADS)
TEST(CorAllocationFailure, NoThreadToBeHad) {
  const Data d = data(1 << 16);
  const Column x(d.x), y(d.y);
  const cumulon_column table[] = {x.ref(), y.ref(), x.ref()};
  std::vector<double> est(9), want(9);
  auto o = options(CUMULON_SPEARMAN);
  o.missing = CUMULON_MISSING_PAIRWISE;
  o.threads = 4;
  ASSERT_EQ(cumulon_cor_matrix(table, 3, nullptr, 0, 1 << 16, &o, want.data(), nullptr, nullptr,
                               nullptr, nullptr, nullptr),
            CUMULON_HOST_OK);
  threadsRefused = 0;
  refuseThreads = true;
  const int status = cumulon_cor_matrix(table, 3, nullptr, 0, 1 << 16, &o, est.data(), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  cumulon_test_result r, plain;
  o.threads = 2;
  const int pairStatus = cumulon_cor_test(x.get(), y.get(), 1 << 16, &o, &r);
  refuseThreads = false;
  EXPECT_GT(threadsRefused.load(), 0);
  EXPECT_EQ(status, CUMULON_HOST_NO_MEMORY);
  EXPECT_TRUE(std::isnan(est[1]));
  // The layout falls back to one thread: the same result.
  o.threads = 1;
  ASSERT_EQ(pairStatus, CUMULON_HOST_OK);
  ASSERT_EQ(cumulon_cor_test(x.get(), y.get(), 1 << 16, &o, &plain), CUMULON_HOST_OK);
  EXPECT_TRUE(corrtest::sameResult(r, plain));
}

#endif

}  // namespace
