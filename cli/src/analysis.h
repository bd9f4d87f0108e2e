// What the program computes from a data set, section by section, and the options that steer
// it. Every number comes from a library export; this layer forms the host vectors and reads
// the results back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bandwidth_cv.h"
#include "bb_fits.h"
#include "dependence_tests.h"
#include "host_rules.h"
#include "kernel_regression.h"
#include "library_calls.h"
#include "table.h"

namespace depreport {

struct Options {
  std::string file;         // empty: the bundled data; "-": standard input
  InputFormat input;        // separator, decimal mark, NA spellings, header
  std::string first = "1";  // the two columns of the dependence analysis
  std::string second = "2";
  std::optional<std::string> response;  // default: the second column
  std::vector<std::string> predictors;  // default: the first column
  bool dropIncomplete = false;
  bool allPairs = false;  // the matrices of every pair of numeric columns, nothing else
  TestChoice tests;       // alternative, exact, continuity, confidence level (R's defaults)

  int copulaGrid = 5;  // the coarse grid: multiples of 1/copulaGrid
  std::vector<std::pair<double, double>> copulaAt;
  int bins = 10;

  std::string kernel = hostRules().defaultKernel;
  std::optional<double> bandwidth;  // in the predictors' units: sqrt(h)
  std::vector<double> bandwidths;   // one per predictor (--bandwidth 0.5,20), or empty
  std::optional<double> h;          // the library's own scale, a squared distance
  int degree = 0;                   // 0: local constant (Nadaraya-Watson); 1: local linear
  bool bandwidthCv = false;         // chosen by cross-validation (also when none is given)
  int grid = 0;                     // regression grid points per predictor; 0: 50, or 10 for 2+
  std::string at;                   // prediction points from this file instead of a grid

  std::optional<std::string> bbFamily;
  std::optional<double> bbDelta, bbTheta;
  std::vector<double> bbTargets;
  double bbTolStep = hostRules().tolStepDefault;
  double bbTolResid = hostRules().tolResidDefault;
  std::int64_t bbMaxIter = hostRules().maxIterDefault;
  BBFitChoice bbFit;  // the families to fit, the bootstrap's replicates and seed

  LibraryLines libraryLines = LibraryLines::toStderr;
  unsigned threads = 1;  // threads for the library calls that split (main: the usable cores)
};

struct DataSummary {
  std::string source;
  bool bundled = false;
  std::string firstName, secondName;
  std::size_t n = 0;
  std::size_t dropped = 0;
  std::int64_t firstDroppedLine = 0;
  std::vector<std::string> notes;  // how the input was read (row names, separator)
};

struct CopulaSection {
  int k = 0;
  std::vector<double> grid;  // k*k values C(p/k, q/k), p, q = 1..k, at (p-1) + k*(q-1)
  struct Point {
    double u, v, c;
  };
  std::vector<Point> points;
};

struct HistogramSection {
  int k = 0;
  std::vector<double> edgesX, edgesY;  // lower edges of the k bins of each axis
  double topX = 0, topY = 0;           // the largest values (the last bins are open above)
  double shiftX = 0, shiftY = 0;
  std::vector<double> counts;  // cell (a, b) at a + k*b: a the bin of the first column
  std::vector<std::int32_t> marginalX, marginalY;  // points per bin of each axis
  // Per bin of the first column, its two largest values of the second column.
  std::vector<std::optional<double>> top1, top2;
  bool peaksGap = false;
};

struct RegressionSection {
  bool run = false;
  std::string skipped;
  std::string response;
  std::vector<std::string> predictors;
  std::string kernel;
  std::int32_t kernelCode = 0;
  double bandwidth = 0;            // the common bandwidth in the predictors' units; NaN when each
                                   // predictor has its own
  std::vector<double> bandwidths;  // each predictor's, in its units
  double h = 0;                    // kreg's, on the columns divided by scale
  std::vector<double> scale;       // the columns' divisors; empty: the columns as they are
  int degree = 0;
  std::string bandwidthFrom;  // "--bandwidth", "--h" or "cross-validation"
  std::optional<CvChoice> cv;
  std::string zeroWeightReason;  // why a point with a zero weight sum has no estimate
  std::string pointsFrom;        // "grid" or the file name
  std::size_t ndim = 0;
  std::vector<double> points;  // npred-by-ndim, column-major
  std::vector<double> estimates;
  using Status = PointStatus;
  std::vector<Status> status;
  std::size_t npred() const { return estimates.size(); }
};

struct BBSection {
  bool run = false;
  std::string family;
  std::int32_t code = 0;
  double delta = 0, theta = 0, tolStep = 0, tolResid = 0;
  std::int32_t maxIter = 0;
  std::vector<double> targets, solutions;
  std::vector<std::int32_t> status;
};

struct Report {
  DataSummary data;
  // With --all-pairs the matrices are the whole report: the sections below stay empty.
  std::optional<PairMatrix> allPairs;
  DependenceTests tests;
  CopulaSection copula;
  CopulaSection heatMap;  // a finer copula grid, for the picture only
  HistogramSection histogram;
  RegressionSection regression;
  BBSection bb;
  BBFitSection bbFit;
  // The columns read, each once however many roles it has (by default the first column is
  // also the predictor and the second the response: a copy per role would double the
  // program's memory on a narrow file), and which of them each role takes.
  std::vector<std::vector<double>> columns;
  std::size_t firstAt = 0, secondAt = 0, responseAt = 0;
  std::vector<std::size_t> predictorsAt;
  const std::vector<double> &first() const { return columns[firstAt]; }
  const std::vector<double> &second() const { return columns[secondAt]; }
  const std::vector<double> &responseValues() const { return columns[responseAt]; }
  const std::vector<double> &predictor(std::size_t k) const { return columns[predictorsAt[k]]; }
};

// Checks the options that do not depend on the data (kernel name, bandwidth, grid sizes, BB
// parameters) before any file is read; throws InputError.
void validateOptions(const Options &options);

Report analyse(const Options &options, const Progress &progress);

const char *bbStatusWords(std::int32_t status);
const char *regressionStatusWords(RegressionSection::Status status);

}  // namespace depreport
