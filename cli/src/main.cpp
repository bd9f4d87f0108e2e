// depreport: what the two libraries can tell about the dependence between two columns of a
// CSV file (or of the bundled Old Faithful data): rank measures, the empirical copula, a 2-D
// histogram, a kernel regression and, on request, the BB-family generator inversion.
//
// Exit status: 0 done; 1 a problem with the input (the message names file, line and
// column); 2 a problem with the command line.
#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>

#include "analysis.h"
#include "csv.h"
#include "dependence_tests.h"
#include "host_rules.h"
#include "parallel.h"
#include "report.h"

namespace {

using depreport::InputError;

// Reads an option's value with the parser used for CSV cells. Only the text is passed on, so
// --decimal has no effect here. Every kind of cell but a number, a missing value included, becomes
// an InputError that names the option.
double parseOptionNumber(const std::string &text, const std::string &what) {
  const depreport::Cell c = depreport::parseNumber(text);
  if (c.kind == depreport::CellKind::number) return c.value;
  throw InputError(fmt::format("{}: {} is not a finite number", what, depreport::quoteCell(text)));
}

// Splits each text at its single comma: "0.2,0.7" has it at position 3, so the halves are "0.2"
// and "0.7". Neither "0.2" nor "0.2,0.7,1" is accepted. Whether a point lies in the unit square is
// not checked here.
std::vector<std::pair<double, double>> parsePoints(const std::vector<std::string> &texts) {
  std::vector<std::pair<double, double>> points;
  for (const std::string &s : texts) {
    const std::size_t comma = s.find(',');
    if (comma == std::string::npos || s.find(',', comma + 1) != std::string::npos)
      throw InputError(
          fmt::format("--copula-at takes a point as U,V, not {}", depreport::quoteCell(s)));
    points.emplace_back(parseOptionNumber(s.substr(0, comma), "--copula-at"),
                        parseOptionNumber(s.substr(comma + 1), "--copula-at"));
  }
  return points;
}

// The terminal the progress line goes to: standard error as it was when the program
// started, since the descriptors move while the libraries run (--quiet-libs discards their
// lines, not ours).
std::FILE *progressStream = nullptr;

// Redraws one line in place: the carriage return goes back to its start. The percentage is rounded
// down, so 37 of 120 points show as 30%. A total of zero counts as 100%, which also avoids
// dividing by it.
void printProgress(std::size_t done, std::size_t total) {
  std::fprintf(progressStream, "\rdepreport: kernel regression %3zu%% (%zu of %zu points)",
               total == 0 ? std::size_t{100} : done * 100 / total, done, total);
  // Ends the line once all points are done, so that what is printed next on the terminal does not
  // overwrite it.
  if (done >= total) std::fputs("\n", progressStream);
  // Until the last call the text has no newline, so a buffered stream would hold it back without
  // this flush.
  std::fflush(progressStream);
}

// Works in three stages: declare and parse the options, turn their texts into checked values in o,
// then analyse and print. The stage that fails decides the status: 2 for the first two, 1 for the
// last. The parser keeps references to o and to the local variables below, so they must all stay
// alive until app.parse() has run.
int run(int argc, char **argv) {
  depreport::Options o;
  const depreport::HostRules &rules = depreport::hostRules();
  // Set before parsing, so that --threads replaces it. The cap keeps the default at 1024 on a
  // larger machine.
  o.threads = std::min(depreport::usableCores(), 1024U);
  CLI::App app{
      "Dependence report of two numeric columns of a CSV file: Kendall's tau, Spearman's rho\n"
      "and Pearson's r with their tests (as R's cor.test()), the empirical copula, a 2-D\n"
      "histogram and a kernel regression, computed by the cumulon and smoothel libraries;\n"
      "with --all-pairs, the correlation matrices of every numeric column. Without FILE it\n"
      "reports on the bundled Old Faithful data.",
      "depreport"};
  app.get_formatter()->column_width(34);
  app.set_version_flag("--version", "depreport " DEPREPORT_VERSION);

  app.add_option("file", o.file, "CSV file to read, or - for standard input");
  // Two flags rather than one value, so that "neither given" remains a third state, in which the
  // header is guessed. The parser itself refuses the two together.
  bool header = false, noHeader = false;
  app.add_flag("--header", header, "The first row is a header (default: guessed)");
  app.add_flag("--no-header", noHeader, "The first row is data")->excludes("--header");
  // An empty separator stands for "not given" and leaves the choice to the detection.
  std::string separator, decimal = ".";
  std::vector<std::string> na;
  app.add_option("--sep,--separator", separator,
                 "Field separator: one character, or 'tab' (default: detected among\n"
                 "',', ';' and tab from the first lines)");
  app.add_option("--decimal", decimal,
                 "Decimal mark of the numbers: . (default) or , (R's write.csv2 files,\n"
                 "then ';' separated)");
  // Without allow_extra_args(false) a list option would go on taking the arguments after its
  // value: in "--na none data.csv" the file name would become a second spelling. The other list
  // options below need it for the same reason.
  app.add_option("--na", na,
                 "Spellings of a missing value, comma-separated, in place of the default\n"
                 "NA,N/A,NaN (an empty cell is always missing)")
      ->delimiter(',')
      ->allow_extra_args(false);
  app.add_flag("--drop-incomplete", o.dropIncomplete,
               "Leave out rows with a missing, NaN or infinite cell in a used column\n"
               "(default: such a cell is an error)");

  // These stay texts until parsing is over, so that a wrong word or number is reported in our own
  // wording, with the value quoted.
  std::string alternative = "two.sided", exact = "auto", confLevel;
  app.add_option("--alternative", alternative,
                 "The tests' alternative: " + depreport::cliWords(rules.alternatives) +
                     "\n(default two.sided; less: a negative association), as R's cor.test()");
  app.add_option("--exact", exact,
                 "Exact p-values of Kendall's tau and Spearman's rho: yes, no or auto\n"
                 "(default auto, as cor.test(): Kendall when n < 50, Spearman up to\n"
                 "1290 points; with ties never, with R's warning)");
  app.add_flag("--continuity", o.tests.continuity,
               "Continuity correction of the approximate p-values of tau and rho, as\n"
               "cor.test(continuity = TRUE)");
  app.add_option("--conf-level", confLevel,
                 "Confidence level of the interval of Pearson's r (default 0.95)");
  app.add_flag("--all-pairs", o.allPairs,
               "Report only the matrices of tau-b, rho and r and their p-values over\n"
               "every pair of numeric columns; each pair uses the rows complete in its\n"
               "two columns (with --drop-incomplete: in every numeric column)");

  app.add_option("-x,--first", o.first,
                 "First column of the dependence analysis (name or 1-based index,\n"
                 "row names not counted; default 1)");
  app.add_option("-y,--second", o.second, "Second column (default 2)");
  app.add_option("-r,--response", o.response, "Response of the regression (default: --second)");
  app.add_option("-p,--predictor", o.predictors,
                 "Predictor(s) of the regression, repeatable or comma-separated (default: "
                 "--first)")
      ->delimiter(',')
      ->allow_extra_args(false);

  app.add_option("--copula-grid", o.copulaGrid,
                 "Empirical copula at the multiples of 1/K "
                 "(default 5)");
  std::vector<std::string> copulaAt;
  // No delimiter here, unlike the other lists: the comma belongs to the point, and parsePoints
  // splits it.
  app.add_option("--copula-at", copulaAt, "Interpolated copula at U,V (repeatable)")
      ->allow_extra_args(false);
  app.add_option("--bins", o.bins, "Histogram bins per axis (default 10)");

  app.add_option("-k,--kernel", o.kernel,
                 "Kernel: " + depreport::kernelNames() + "\n(default " + rules.defaultKernel +
                     "; a prefix that names one will do)");
  // The bandwidth has three forms (a number, a list, the word cv), so it is taken as text and told
  // apart after parsing.
  std::string bandwidth, hText;
  app.add_option("-b,--bandwidth", bandwidth,
                 "Bandwidth in the predictors' units: the support radius (the standard\n"
                 "deviation for gaussian); a list (0.5,20) gives each predictor its own;\n"
                 "or cv: chosen by leave-one-out cross-validation (the default when\n"
                 "neither it nor --h is given)");
  app.add_option("--degree", o.degree,
                 "0: local constant, Nadaraya-Watson (the default); 1: local linear");
  app.add_option("--h", hText, "The bandwidth on the library's scale, a squared distance");
  app.add_option("--grid", o.grid,
                 "Regression grid points per predictor (default 50; 10 with "
                 "two or more)");
  app.add_option("--at", o.at, "Regression at the points of this CSV file instead of a grid");

  std::string family, delta, theta, tolStep, tolResid;
  std::vector<std::string> targets;
  std::string families;
  for (const depreport::FamilyRule &f : rules.families)
    families += (families.empty() ? "" : ", ") + f.name;
  app.add_option("--bb-family", family,
                 "Invert phi' of a BB family: " + families +
                     " (or its code); its ranges of\n"
                     "delta and theta are checked");
  app.add_option("--bb-delta", delta, "Its parameter delta");
  app.add_option("--bb-theta", theta, "Its parameter theta");
  app.add_option("--bb-target", targets, "Target values of phi' (repeatable or comma-separated)")
      ->delimiter(',')
      ->allow_extra_args(false);
  // The defaults shown in the help are read from o while it still holds them, so the help follows
  // any change made in Options.
  app.add_option("--bb-tol-step", tolStep, fmt::format("Step tolerance (default {})", o.bbTolStep));
  app.add_option("--bb-tol-resid", tolResid,
                 fmt::format("Residual tolerance (default {})", o.bbTolResid));
  app.add_option("--bb-max-iter", o.bbMaxIter,
                 fmt::format("Newton passes per target at most (default {})", o.bbMaxIter));
  app.add_option("--bb-fit", o.bbFit.families,
                 "Fit BB families by maximum pseudo-likelihood: all, or a list of\n"
                 "families (comma-separated); ranked by AIC, the best marked")
      ->delimiter(',')
      ->allow_extra_args(false);
  // Wider than the 32-bit range allowed, and signed, so that -5 or 3000000000 still parses and is
  // then refused by the range check below with its own message.
  std::int64_t gofReplicates = 0;
  app.add_option("--gof", gofReplicates,
                 "Goodness-of-fit p-values of the fits, by a parametric bootstrap of N\n"
                 "replicates")
      ->option_text("N");
  std::string seedText;
  app.add_option("--seed", seedText,
                 fmt::format("Seed of the bootstrap, 0 to 2^64 - 1 (default {}); the\n"
                             "p-values are the same for every --threads",
                             depreport::kDefaultBBSeed));
  app.add_option("--threads", o.threads,
                 "Threads for the regression, the cross-validation, the histogram, the\n"
                 "interpolated copula, the bootstrap of --gof and the pairs of --all-pairs\n"
                 "(default: the cores this process may use); the results are the same for\n"
                 "every count");

  std::string format = "text";
  // A word outside the three fails in the parser, so the code that picks the report can take
  // whatever is neither csv nor json as text.
  app.add_option("-f,--format", format, "Output: text (default), csv or json")
      ->check(CLI::IsMember({"text", "csv", "json"}));
  std::string svgDir;
  app.add_option("--svg", svgDir, "Write scatter.svg and copula.svg into this directory");
  bool quietLibs = false;
  app.add_flag("-q,--quiet-libs", quietLibs,
               "Discard the libraries' diagnostic lines (default: sent to standard error)");

  try {
    // --help and --version also leave through the exception; app.exit() prints what is due and
    // returns 0 for them.
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    const int rc = app.exit(e);  // --help is written to std::cout, errors to std::cerr
    // The help may still sit in the buffer. Without this flush, output lost to a full disk or a
    // closed pipe would end with status 0.
    if (!std::cout.flush()) {
      std::fprintf(stderr, "depreport: cannot write the help: %s\n", std::strerror(errno));
      return 1;
    }
    // The parser has a separate code for each kind of error; they all become 2, the documented
    // status for the command line.
    return rc == 0 ? 0 : 2;
  }

  // An InputError thrown in this block is a fault of the command line and gives status 2. The same
  // type thrown during the analysis gives 1, so moving a check between the two blocks changes the
  // exit status.
  try {
    if (header) o.input.header = true;
    if (noHeader) o.input.header = false;
    // A reference, so the assignments below reach o.input directly.
    depreport::Dialect &dialect = o.input.dialect;
    // Has to come before the length check, which would refuse the three letters.
    if (separator == "tab") separator = "\t";
    if (!separator.empty()) {
      // The size counts bytes, so a character that takes several in UTF-8 is refused as well. The
      // quote and the line ends are excluded because they already have a meaning in CSV.
      if (separator.size() != 1 || separator == "\"" || separator == "\n" || separator == "\r")
        throw InputError(fmt::format("--sep takes one character (or 'tab'), not {}",
                                     depreport::quoteCell(separator)));
      dialect.separator = separator[0];
    }
    if (decimal != "." && decimal != ",")
      throw InputError(fmt::format("--decimal takes . or , not {}", depreport::quoteCell(decimal)));
    dialect.decimal = decimal[0];
    // With a comma in both roles, 1,5 could be one number or two fields. The comparison needs both
    // values assigned, so it stays below them.
    if (dialect.separator == dialect.decimal)
      throw InputError(
          fmt::format("--sep and --decimal cannot both be {}", depreport::quoteCell(decimal)));
    // The spellings given replace the default ones instead of joining them. Empty spellings are
    // dropped, as an empty cell counts as missing in any case.
    if (app.count("--na") > 0) {
      dialect.na.clear();
      for (const std::string &s : na)
        if (!s.empty()) dialect.na.push_back(s);
    }
    // An empty optional means that the word is not one of the choices. The error message takes its
    // list from the same rules as the help.
    const std::optional<std::int32_t> alternativeCode = depreport::alternativeFor(alternative);
    if (!alternativeCode)
      throw InputError(fmt::format("--alternative takes {}, not {}",
                                   depreport::cliWords(rules.alternatives),
                                   depreport::quoteCell(alternative)));
    o.tests.alternative = *alternativeCode;
    const std::optional<std::int32_t> exactCode = depreport::exactFor(exact);
    if (!exactCode)
      throw InputError(fmt::format("--exact takes {}, not {}",
                                   depreport::cliWords(rules.exactChoices),
                                   depreport::quoteCell(exact)));
    o.tests.exact = *exactCode;
    // Whether an option was given is asked of the parser, not read from the text. Without the
    // option the default in o stands, while an empty value still reaches the number parser.
    if (app.count("--conf-level") > 0) o.tests.confLevel = parseOptionNumber(confLevel, "--conf-level");
    // The matrices take every numeric column and nothing of the two-column report.
    if (o.allPairs)
      for (const char *name :
           {"--first",     "--second",    "--response",    "--predictor",    "--copula-grid",
            "--copula-at", "--bins",      "--kernel",      "--bandwidth",    "--h",
            "--degree",    "--grid",      "--at",          "--bb-family",    "--bb-delta",
            "--bb-theta",  "--bb-target", "--bb-tol-step", "--bb-tol-resid", "--bb-max-iter",
            "--bb-fit",    "--gof",       "--seed",        "--svg"})
        if (app.count(name) > 0)
          throw InputError(fmt::format(
              "--all-pairs takes every numeric column and reports only the matrices: {} "
              "belongs to the report on two columns",
              name));
    o.copulaAt = parsePoints(copulaAt);
    // The word cv is tested first, then a comma marks a list with one bandwidth per predictor, and
    // anything else given is a single number. Without the option none of the three fields is
    // touched.
    if (bandwidth == "cv")
      o.bandwidthCv = true;
    else if (bandwidth.find(',') != std::string::npos)
      for (std::size_t from = 0;;) {
        // For "0.5,20" the first pass finds the comma at 3, stores 0.5 and moves to 4. The second
        // finds none; the length passed to substr is then huge, which substr cuts at the end of
        // the text, so 20 is stored and the loop ends. A trailing comma leads to one more, empty,
        // element.
        const std::size_t comma = bandwidth.find(',', from);
        o.bandwidths.push_back(
            parseOptionNumber(bandwidth.substr(from, comma - from), "--bandwidth"));
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    else if (app.count("--bandwidth") > 0)
      o.bandwidth = parseOptionNumber(bandwidth, "--bandwidth");
    if (app.count("--h") > 0) o.h = parseOptionNumber(hText, "--h");
    if (app.count("--bb-family") > 0) o.bbFamily = family;
    if (app.count("--bb-delta") > 0) o.bbDelta = parseOptionNumber(delta, "--bb-delta");
    if (app.count("--bb-theta") > 0) o.bbTheta = parseOptionNumber(theta, "--bb-theta");
    // The parser has already split the lists at their commas; the targets keep the order in which
    // they were given.
    for (const std::string &t : targets) o.bbTargets.push_back(parseOptionNumber(t, "--bb-target"));
    if (app.count("--bb-tol-step") > 0) o.bbTolStep = parseOptionNumber(tolStep, "--bb-tol-step");
    if (app.count("--bb-tol-resid") > 0) o.bbTolResid = parseOptionNumber(tolResid, "--bb-tol-resid");
    if (app.count("--seed") > 0) {
      if (app.count("--gof") == 0)
        throw InputError("--seed sets the bootstrap of --gof, which is not given");
      // Digits only: a sign or a value beyond 64 bits is refused, never wrapped around.
      const char *end = seedText.data() + seedText.size();
      // from_chars stops at the first character that is not a digit: "12x" yields 12 with at short
      // of end, and is refused for that. An empty text or a value of 2^64 sets ec.
      const auto [at, ec] = std::from_chars(seedText.data(), end, o.bbFit.seed);
      if (ec != std::errc() || at != end || seedText[0] == '-' || seedText[0] == '+')
        throw InputError(fmt::format("--seed takes a whole number from 0 to 2^64 - 1, not {}",
                                     depreport::quoteCell(seedText)));
    }
    if (app.count("--gof") > 0) {
      // An explicit --gof 0 is refused and does not mean "no bootstrap"; that is what leaving the
      // option out is for.
      if (gofReplicates < 1 || gofReplicates > INT32_MAX)
        throw InputError(fmt::format("--gof must lie between 1 and {}", INT32_MAX));
      o.bbFit.gofReplicates = gofReplicates;
    }
    o.libraryLines =
        quietLibs ? depreport::LibraryLines::discard : depreport::LibraryLines::toStderr;
    // Comes last because it needs every option in its final form. What it refuses still counts as
    // a command-line error, status 2.
    depreport::validateOptions(o);
  } catch (const InputError &e) {
    std::fprintf(stderr, "depreport: %s\n", e.what());
    return 2;
  }

  try {
    // Progress only for a person watching: standard error a terminal, and a long regression.
    if (::isatty(2) != 0) {
      // The copy keeps referring to the terminal when descriptor 2 is pointed elsewhere. If dup or
      // fdopen fails, the stream stays null and the run goes on without progress.
      const int fd = ::dup(2);
      if (fd >= 0) progressStream = ::fdopen(fd, "w");
    }
    // printProgress writes to the stream without testing it, so it is handed over only when there
    // is one; otherwise the callback is empty.
    const depreport::Progress progress =
        progressStream != nullptr ? depreport::Progress(printProgress) : depreport::Progress();
    const depreport::Report report = depreport::analyse(o, progress);
    std::string text;
    if (format == "csv")
      text = depreport::csvReport(report);
    else if (format == "json")
      text = depreport::jsonReport(report);
    else
      text = depreport::textReport(report);
    // The report is complete in memory and the drawings are written before anything goes to
    // standard output, so a failure up to here leaves that output empty.
    if (!svgDir.empty()) depreport::writeSvgs(report, svgDir);
    // The count returned is not needed: a short write sets the stream's error flag, and one that
    // only fails when the buffer is emptied shows in fflush. Both are tested next.
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      std::fprintf(stderr, "depreport: cannot write the report: %s\n", std::strerror(errno));
      return 1;
    }
    // R's warnings, as cor.test() gives them, after the output (the report holds them too).
    for (const std::string &w : report.allPairs ? report.allPairs->warnings : report.tests.warnings)
      std::fprintf(stderr, "depreport: warning: %s\n", w.c_str());
    // Warnings do not change the exit status, which remains 0.
    for (const std::string &w : report.bbFit.warnings)
      std::fprintf(stderr, "depreport: warning: %s\n", w.c_str());
  } catch (const InputError &e) {
    std::fprintf(stderr, "depreport: %s\n", e.what());
    return 1;
  } catch (const std::bad_alloc &) {
    // Caught ahead of std::exception, its base class, whose handler would print only the library's
    // terse what() text.
    std::fprintf(stderr, "depreport: out of memory\n");
    return 1;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "depreport: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

// What fails outside the report's own handlers (the command line's parser and checks, a
// vector too long to be had) ends as a message and status 1, never in std::terminate.
int main(int argc, char **argv) {
  try {
    // The status passes through unchanged; each handler below falls through to the 1 at the end.
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "depreport: out of memory\n");
  } catch (const std::length_error &) {
    // A vector asked for more elements than it can ever hold throws length_error, not bad_alloc;
    // for the user both mean that the memory is not to be had.
    std::fprintf(stderr, "depreport: out of memory\n");
  } catch (const std::exception &e) {
    std::fprintf(stderr, "depreport: %s\n", e.what());
  }
  return 1;
}
