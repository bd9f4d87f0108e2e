// Every call into the two libraries goes through here: the arguments become host vectors
// (pointers only, sizes as 32-bit integers passed by pointer, matrices column-major), and
// the libraries' own diagnostic lines are kept off our standard output while they run.
#pragma once

#include <cstdint>
#include <vector>

namespace depreport {

// Where the libraries' lines go while a call runs. cumulon prints on standard output and
// standard error, smoothel (through sqpe) on both too; our report owns standard output.
enum class LibraryLines {
  toStderr,  // their standard output is sent to our standard error, their errors stay there
  discard,   // both go to /dev/null (--quiet-libs)
};

// For the duration of one library call, or of many on several threads: flushes every C
// stream, points descriptor 1 (and, when discarding, descriptor 2) elsewhere, and puts them
// back afterwards. A guard made while another is alive does nothing.
class LibraryStreams {
 public:
  explicit LibraryStreams(LibraryLines mode);
  ~LibraryStreams();
  LibraryStreams(const LibraryStreams &) = delete;
  LibraryStreams &operator=(const LibraryStreams &) = delete;

 private:
  bool nested_ = false;
  int savedOut_ = -1;
  int savedErr_ = -1;
};

// The value an output element holds until a library writes it: a NaN whose payload no
// arithmetic produces, so that "left unwritten" and "computed as NaN" stay apart.
double unwritten();
bool isUnwritten(double value);

double libRho(const std::vector<std::int32_t> &ranks, LibraryLines lines);
double libTau(const std::vector<std::int32_t> &ranks, LibraryLines lines);

// counts[k] = number of sample values <= grid[k]; both ascending. The library leaves counts
// at or above the largest sample unwritten; we pre-fill them with their true value, n.
std::vector<std::int32_t> libCumulon(const std::vector<double> &grid,
                                     const std::vector<double> &sample, LibraryLines lines);

// Two-dimensional cumulative sum of a k-by-k column-major count matrix.
std::vector<std::int32_t> libEmpircop(const std::vector<std::int32_t> &cells, std::int32_t k,
                                      LibraryLines lines);

// Adds the k-by-k histogram counts of the `count` points (x[i], y[i]) to counts (cell (a, b)
// at a + k*b, a the bin of x); edges are the k lower edges of each axis, moved down by their
// shift before they are compared.
void libJointDensity(const double *x, const double *y, std::size_t count,
                     const std::vector<double> &edgesX, const std::vector<double> &edgesY,
                     double shiftX, double shiftY, double *counts, LibraryLines lines);

struct Peaks {
  std::vector<double> top1, top2;
  bool gap = false;
};
Peaks libGet2peaks(const std::vector<double> &keys, const std::vector<double> &vals,
                   std::int32_t ngroups, LibraryLines lines);

// The empirical copula of the data (hosts/native/empirical_copula.h), tied values sharing
// their largest rank: at the nodes of the k-by-k grid (C(p/k, q/k) at (p-1) + k (q-1)), and
// interpolated bilinearly between the nodes of the n-by-n grid at (u[i], v[i]), each in
// [0, 1]. The data hold no NaN. Throws std::bad_alloc when the scratch cannot be had.
std::vector<double> libEmpiricalCopulaGrid(const std::vector<double> &x,
                                           const std::vector<double> &y, std::int32_t k,
                                           LibraryLines lines);
std::vector<double> libEmpiricalCopulaBilinear(const std::vector<double> &x,
                                               const std::vector<double> &y,
                                               const std::vector<double> &u,
                                               const std::vector<double> &v, LibraryLines lines);

struct BBResult {
  std::vector<double> solution;
  std::vector<std::int32_t> status;
};
BBResult libInverseDerivPhiBB(const std::vector<double> &targets, double delta, double theta,
                              std::int32_t family, double tolStep, double tolResid,
                              std::int32_t maxIter, LibraryLines lines);

// Nadaraya-Watson estimates of the column-major n-by-ndim x at the `count` prediction points
// of the column-major count-by-ndim xpredChunk, into ypred[0..count-1]. The library stops at
// the first point whose weights sum to zero; the estimates from there on keep unwritten().
// Throws std::bad_alloc when the library had no room for its copy of the rows.
void libKreg(const std::vector<double> &x, const std::vector<double> &y, std::int32_t ndim,
             const std::vector<double> &xpredChunk, std::int32_t count, std::int32_t kernel,
             double h, double *ypred, LibraryLines lines);

}  // namespace depreport
