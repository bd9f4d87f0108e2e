#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string_view>

#include "csv.h"
#include "report.h"

namespace depreport {

namespace {

// Text as XML character data (in text or a double-quoted attribute): &, <, > and " escaped,
// bytes that are not valid UTF-8 (a column name may hold any bytes) replaced by U+FFFD, and
// the code points XML 1.0 does not allow (control characters but tab and line ends, U+FFFE,
// U+FFFF) by '?'. The output is always well-formed, whatever the input.
std::string xml(std::string_view s) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string o;
  std::size_t i = 0;
  while (i < s.size()) {
    // A plain char may be signed. Without the cast, bytes from 0x80 up could be negative and pass
    // the ASCII test below.
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      switch (b) {
        case '&':
          o += "&amp;";
          break;
        case '<':
          o += "&lt;";
          break;
        case '>':
          o += "&gt;";
          break;
        case '"':
          o += "&quot;";
          break;
        default:
          // The conditional takes in the whole test before it, so the control characters other
          // than tab and the line ends give '?' and other ASCII bytes are copied.
          o += b < 0x20 && b != '\t' && b != '\n' && b != '\r' ? '?' : static_cast<char>(b);
      }
      ++i;
      continue;
    }
    // A multi-byte sequence: its length from the lead byte, then continuation bytes only, no
    // overlong form, no surrogate, nothing above U+10FFFF.
    const std::size_t len = b >= 0xC2 && b <= 0xDF   ? 2
                            : b >= 0xE0 && b <= 0xEF ? 3
                            : b >= 0xF0 && b <= 0xF4 ? 4
                                                     : 0;
    // Keeps the payload bits of the lead byte; each continuation byte then adds six. E2 82 AC
    // starts as 2, becomes 0x82 and ends as 0x20AC. For length 0 the value is not used, as ok is
    // false.
    std::uint32_t cp = len == 2 ? b & 0x1Fu : len == 3 ? b & 0x0Fu : b & 0x07u;
    // Tested before the loop, so a sequence cut off by the end of the text is rejected without
    // reading past it.
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // Two-byte overlong forms need no test here, because C0 and C1 are not accepted as lead bytes
    // above.
    ok = ok && !(len == 3 && cp < 0x800) && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) &&
         !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!ok) {
      o += kReplacement;
      // Just one byte is skipped, so a good character after a broken lead byte survives: C3 41
      // gives one replacement and then "A". A truncated sequence gives one replacement for each of
      // its bytes.
      ++i;
      continue;
    }
    if (cp == 0xFFFE || cp == 0xFFFF)
      o += '?';
    else
      o.append(s.substr(i, len));
    i += len;
  }
  return o;
}

// Tick values at 1, 2 or 5 times a power of ten, four to eight over [lo, hi].
std::vector<double> ticks(double lo, double hi) {
  std::vector<double> t;
  const double range = hi - lo;
  // The negated comparison catches NaN as well as an empty or reversed range. The axis then gets a
  // single tick at lo.
  if (!(range > 0) || !std::isfinite(range)) return {lo};
  const double raw = range / 6;
  // The power of ten at or below the raw step. The factor 10 closes the list below because raw may
  // lie above 5 * mag. For -3 to 47, raw is 8.33 and mag is 1, so the step is 10 and the ticks are
  // 0, 10, 20, 30 and 40.
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double step = mag;
  for (double f : {1.0, 2.0, 5.0, 10.0})
    if (f * mag >= raw) {
      step = f * mag;
      break;
    }
  // The small allowance keeps a tick at hi that rounding has pushed just past it. The limit of 20
  // also ends the loop when the step is too small to change v. Values near zero, including the -0
  // that ceil(-0.3) gives, become 0.0 so that the label reads "0".
  for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9 && t.size() < 20; v += step)
    t.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
  return t;
}

// Maps data values to pixels. left, top, width and height place the plot area; x0 to y1 are the
// data range, have no defaults, and must be set, with x1 different from x0 and y1 from y0, before
// px, py or axes is used. SVG's y grows downwards, so py subtracts. With both ranges 0 to 10,
// px(5) is 70 + 0.5 * 560 = 350 and py(10) is 30, the top edge.
struct Frame {
  double left = 70, top = 30, width = 560, height = 380;
  double x0, x1, y0, y1;
  double px(double x) const { return left + (x - x0) / (x1 - x0) * width; }
  double py(double y) const { return top + height - (y - y0) / (y1 - y0) * height; }
};

// Widens the range by 4 % on both sides so that marks at the extremes stay clear of the border. A
// constant column would give a range of zero width and a division by zero in Frame, so it is
// opened by 0.5 each way first: 5 to 5 becomes 4.5 to 5.5, then 4.46 to 5.54.
void padRange(double &lo, double &hi) {
  if (!(hi > lo)) {
    lo -= 0.5;
    hi += 0.5;
  }
  const double pad = (hi - lo) * 0.04;
  lo -= pad;
  hi += pad;
}

// Returns the border, the ticks with their values, and both axis labels. The labels are expected
// as raw text: they are escaped here, and a caller that escaped them first would have them escaped
// twice.
std::string axes(const Frame &f, const std::string &xlabel, const std::string &ylabel) {
  std::string s =
      fmt::format(R"(<rect x="{}" y="{}" width="{}" height="{}" fill="none" stroke="#444"/>)"
                  "\n",
                  f.left, f.top, f.width, f.height);
  for (double t : ticks(f.x0, f.x1)) {
    const double x = f.px(t);
    s += fmt::format(R"(<line x1="{0:.2f}" y1="{1}" x2="{0:.2f}" y2="{2}" stroke="#444"/>)"
                     R"(<text x="{0:.2f}" y="{3}" text-anchor="middle">{4:.6g}</text>)"
                     "\n",
                     x, f.top + f.height, f.top + f.height + 5, f.top + f.height + 18, t);
  }
  // The same as for x, on the left side. The label's baseline is set 4 pixels below the tick,
  // which centres the digits on it.
  for (double t : ticks(f.y0, f.y1)) {
    const double y = f.py(t);
    s += fmt::format(R"(<line x1="{0}" y1="{2:.2f}" x2="{1}" y2="{2:.2f}" stroke="#444"/>)"
                     R"(<text x="{3}" y="{4:.2f}" text-anchor="end">{5:.6g}</text>)"
                     "\n",
                     f.left - 5, f.left, y, f.left - 8, y + 4, t);
  }
  s += fmt::format(R"(<text x="{}" y="{}" text-anchor="middle">{}</text>)"
                   "\n",
                   f.left + f.width / 2, f.top + f.height + 40, xml(xlabel));
  // The raw string needs its own delimiter because the text contains a closing parenthesis
  // followed by a quote, which would end a plain one. Moving first and rotating second turns the
  // label about its own anchor, so it reads from bottom to top.
  s += fmt::format(
      R"svg(<text transform="translate({},{}) rotate(-90)" text-anchor="middle">{}</text>)svg"
      "\n",
      18, f.top + f.height / 2, xml(ylabel));
  return s;
}

// Opens the svg element and leaves it open; the caller appends the closing tag. The white
// rectangle comes first because an SVG has no background of its own and later shapes must cover
// it.
std::string header(double w, double h, const std::string &title) {
  return fmt::format(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{1}" viewBox="0 0 {0} {1}" )"
      R"(font-family="sans-serif" font-size="12">)"
      "\n<title>{2}</title>\n"
      R"(<rect width="100%" height="100%" fill="white"/>)"
      "\n",
      w, h, xml(title));
}

// A perceptually even ramp from dark blue through green to yellow.
std::string colour(double t) {
  static const double stops[5][3] = {
      {68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
  // NaN is replaced before the clamp, which would pass it on, and turning it into an int is
  // undefined. The result runs from 0 to 4, one unit for each gap between two stops.
  t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0) * 4;
  // t = 4 would select a fifth gap and read past the stops; held at 3, it gives a = 1 and so the
  // last stop exactly. An input of 0.5 gives t = 2, i = 2 and a = 0, which is the middle stop,
  // #21918c.
  const int i = std::min(3, static_cast<int>(t));
  const double a = t - i;
  int c[3];
  for (int k = 0; k < 3; ++k)
    c[k] = static_cast<int>(std::lround(stops[i][k] * (1 - a) + stops[i + 1][k] * a));
  return fmt::format("#{:02x}{:02x}{:02x}", c[0], c[1], c[2]);
}

// Up to this many points the scatter has one circle per point; above it, the points are
// counted in small cells and each occupied cell is one square, so the picture's size follows
// the plot area, not n (a million circles make a 42 MB file that viewers refuse).
constexpr std::size_t kMaxPointElements = 5000;
// With the default plot area of 560 x 380 this makes 140 x 95 cells, so at most 13300 squares
// however many points there are.
constexpr double kCellPixels = 4;

// Draws the data points inside a frame whose ranges are already final. xs sets the number of
// points, so ys must be at least as long.
std::string points(const Frame &f, const std::vector<double> &xs, const std::vector<double> &ys) {
  std::string s;
  if (xs.size() <= kMaxPointElements) {
    // The circles are partly transparent, so places where they overlap look darker.
    s += R"(<g fill="#1f77b4" fill-opacity="0.55">)"
         "\n";
    for (std::size_t i = 0; i < xs.size(); ++i)
      s += fmt::format(R"(<circle cx="{:.2f}" cy="{:.2f}" r="2.5"/>)"
                       "\n",
                       f.px(xs[i]), f.py(ys[i]));
    return s + "</g>\n";
  }
  const auto nx = static_cast<std::size_t>(std::ceil(f.width / kCellPixels));
  const auto ny = static_cast<std::size_t>(std::ceil(f.height / kCellPixels));
  // The cell of a pixel coordinate; the data lie inside the padded frame, the clamp only
  // guards the last edge.
  const auto cell = [](double offset, std::size_t cells) {
    // The value is held between 0 and the last cell before it is used as an index, and the lower
    // test comes before the conversion because a negative double has no unsigned value. With 140
    // cells, an offset of 559 falls in cell 139, and an offset of exactly 560 would give 140 and
    // is pulled back to 139.
    const double c = std::floor(offset / kCellPixels);
    return c <= 0 ? std::size_t{0}
                  : std::min(cells - 1, static_cast<std::size_t>(std::min(c, 1e9)));
  };
  // The cells are stored row by row from the top. py already measures downwards, so the squares
  // are drawn later without flipping the rows.
  std::vector<std::uint64_t> count(nx * ny, 0);
  for (std::size_t i = 0; i < xs.size(); ++i)
    ++count[cell(f.px(xs[i]) - f.left, nx) + nx * cell(f.py(ys[i]) - f.top, ny)];
  // At least 1, since this branch has more than kMaxPointElements points, so its logarithm is
  // defined.
  const std::uint64_t most = *std::max_element(count.begin(), count.end());
  // Light for one point, dark for the fullest cell, on a log scale: a few crowded cells would
  // otherwise leave every other cell at the light end.
  const double span = std::log(static_cast<double>(most));
  // With 100 points in the fullest cell, a count of 1 gives 1, 10 gives 0.5 and 100 gives 0. When
  // no cell holds more than one point the span is 0; the division is then skipped and the occupied
  // cells take the dark end.
  const auto shade = [&](std::uint64_t c) {
    return colour(span > 0 ? 1 - std::log(static_cast<double>(c)) / span : 0.0);
  };
  // Turning off edge smoothing keeps thin light seams from showing between neighbouring squares.
  s += R"(<g shape-rendering="crispEdges">)"
       "\n";
  for (std::size_t b = 0; b < ny; ++b)
    for (std::size_t a = 0; a < nx; ++a)
      if (const std::uint64_t c = count[a + nx * b]; c > 0)
        s += fmt::format(R"(<rect x="{}" y="{}" width="{}" height="{}" fill="{}"/>)"
                         "\n",
                         f.left + static_cast<double>(a) * kCellPixels,
                         f.top + static_cast<double>(b) * kCellPixels, kCellPixels, kCellPixels,
                         shade(c));
  s += "</g>\n";
  // The key: the shades of 1 point and of the fullest cell.
  const double kx = f.left + f.width + 8;
  // Strip 0 is at the top and has the shade of the fullest cell; the last, at the bottom, has that
  // of a single point. The strips are 0.3 pixels taller than their spacing so that they overlap
  // without gaps.
  for (int i = 0; i < 50; ++i)
    s += fmt::format(R"(<rect x="{}" y="{:.2f}" width="12" height="{:.2f}" fill="{}"/>)"
                     "\n",
                     kx, f.top + i * f.height / 50, f.height / 50 + 0.3, colour(i / 49.0));
  s += fmt::format(R"(<text x="{}" y="{}">{}</text>)"
                   "\n"
                   R"(<text x="{}" y="{}">1</text>)"
                   "\n",
                   kx + 15, f.top + 10, most, kx + 15, f.top + f.height);
  s += fmt::format(
      R"(<text x="{}" y="{}" text-anchor="end">{} points: counts per {}-pixel cell (log scale)</text>)"
      "\n",
      f.left + f.width, f.top - 6, xs.size(), kCellPixels);
  return s;
}

// Plots the regression's response against its predictor when it ran with a single one, since just
// then can a curve be drawn in the plane. Otherwise it plots the second data column against the
// first, with a line of text saying why there is no curve. The columns must not be empty, because
// the minimum and maximum are dereferenced directly.
std::string scatter(const Report &r) {
  const RegressionSection &g = r.regression;
  const bool curve = g.run && g.ndim == 1;
  const std::vector<double> &xs = curve ? r.predictor(0) : r.first();
  const std::vector<double> &ys = curve ? r.responseValues() : r.second();
  const std::string xname = curve ? g.predictors[0] : r.data.firstName;
  const std::string yname = curve ? g.response : r.data.secondName;
  Frame f;
  f.x0 = *std::min_element(xs.begin(), xs.end());
  f.x1 = *std::max_element(xs.begin(), xs.end());
  f.y0 = *std::min_element(ys.begin(), ys.end());
  f.y1 = *std::max_element(ys.begin(), ys.end());
  std::vector<std::size_t> order(curve ? g.npred() : 0);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The prediction points may come in any order, and a line through them unsorted would run back
  // and forth. Sorting indexes instead of the points keeps points, statuses and estimates matched.
  // With one predictor, points[j] is simply the x of point j.
  if (curve) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return g.points[a] < g.points[b]; });
    for (std::size_t j : order) {
      f.x0 = std::min(f.x0, g.points[j]);
      f.x1 = std::max(f.x1, g.points[j]);
      // Just usable estimates may stretch the y range; an infinite one would make the scale
      // useless. The x range takes in the prediction points whatever their status.
      if (g.status[j] == RegressionSection::Status::ok && std::isfinite(g.estimates[j])) {
        f.y0 = std::min(f.y0, g.estimates[j]);
        f.y1 = std::max(f.y1, g.estimates[j]);
      }
    }
  }
  // Padding comes after the range has taken in the curve and before the first pixel is computed,
  // so axes, points and curve share one scale.
  padRange(f.x0, f.x1);
  padRange(f.y0, f.y1);
  std::string s = header(700, 470, fmt::format("{} against {}", yname, xname));
  s += axes(f, xname, yname);
  s += points(f, xs, ys);
  if (curve) {
    // One polyline per run of estimates; a point without one breaks the curve.
    std::string run;
    std::size_t inRun = 0;
    // Ends the current run. A polyline of a single point draws nothing, so such a run is dropped.
    // Statuses ok, ok, failed, ok, ok, ok give two lines, of 2 and of 3 points.
    const auto flush = [&] {
      if (inRun > 1)
        s += R"(<polyline fill="none" stroke="#d62728" stroke-width="2" points=")" + run + "\"/>\n";
      run.clear();
      inRun = 0;
    };
    for (std::size_t j : order) {
      if (g.status[j] != RegressionSection::Status::ok || !std::isfinite(g.estimates[j])) {
        flush();
        continue;
      }
      run += fmt::format("{:.2f},{:.2f} ", f.px(g.points[j]), f.py(g.estimates[j]));
      ++inRun;
    }
    // Writes the run that reaches the last point, which no failed estimate has ended.
    flush();
    s += fmt::format(R"(<text x="{}" y="18">kernel regression: {} kernel, bandwidth {:.6g}</text>)"
                     "\n",
                     f.left, g.kernel, g.bandwidth);
  } else if (g.run) {
    std::string names;
    for (const std::string &p : g.predictors) names += (names.empty() ? "" : ", ") + p;
    s += fmt::format(
        R"(<text x="{}" y="18">no regression curve: the regression has {} predictors ({}), )"
        R"(its estimates are in the report</text>)"
        "\n",
        f.left, g.ndim, xml(names));
  } else {
    s += fmt::format(R"(<text x="{}" y="18">no regression curve: the regression was not run</text>)"
                     "\n",
                     f.left);
  }
  return s + "</svg>\n";
}

// Draws the grid of r.heatMap, which is separate from r.copula, the one printed in the text
// report. Both axes run from 0 to 1 over a square area, so u and v have the same scale.
std::string copulaMap(const Report &r) {
  const CopulaSection &c = r.heatMap;
  const auto k = static_cast<std::size_t>(c.k);
  Frame f;
  f.width = f.height = 400;
  f.x0 = f.y0 = 0;
  f.x1 = f.y1 = 1;
  std::string s = header(560, 480, "empirical copula");
  const double cell = f.width / static_cast<double>(k);
  // Row q = 0 belongs at the bottom, and a rectangle's y names its upper edge, hence q + 1. With k
  // = 50 a cell is 8 pixels and the lowest row starts at 30 + 400 - 8 = 422. The extra 0.3 pixels
  // cover the seams between cells. A copula value lies between 0 and 1 and so serves directly as
  // the shade.
  for (std::size_t q = 0; q < k; ++q)
    for (std::size_t p = 0; p < k; ++p)
      s += fmt::format(R"(<rect x="{:.3f}" y="{:.3f}" width="{:.3f}" height="{:.3f}" fill="{}"/>)"
                       "\n",
                       f.left + static_cast<double>(p) * cell,
                       f.top + f.height - static_cast<double>(q + 1) * cell, cell + 0.3, cell + 0.3,
                       colour(c.grid[p + k * q]));
  // Drawn after the cells, which would otherwise cover the inner half of the border.
  s += axes(f, fmt::format("u (rank of {} / n)", r.data.firstName),
            fmt::format("v (rank of {} / n)", r.data.secondName));
  // The colour bar.
  for (int i = 0; i < 100; ++i)
    s += fmt::format(R"(<rect x="{}" y="{:.2f}" width="18" height="4.2" fill="{}"/>)"
                     "\n",
                     f.left + f.width + 30, f.top + f.height - (i + 1) * f.height / 100,
                     colour((i + 0.5) / 100));
  for (double t : {0.0, 0.5, 1.0})
    s += fmt::format(R"(<text x="{}" y="{:.2f}">{}</text>)"
                     "\n",
                     f.left + f.width + 54, f.top + f.height - t * f.height + 4, t);
  s += fmt::format(R"(<text x="{}" y="18">empirical copula C(u, v), {} x {} grid</text>)"
                   "\n",
                   f.left, k, k);
  return s + "</svg>\n";
}

// The segments of the contour of `level` through a (k+1) x (k+1) grid g of values at
// (i/k, j/k), g[i + (k+1) j], by marching squares with linear interpolation along each cell's
// edges, as one SVG path. A cell whose corners straddle the level twice (a saddle) joins
// its crossings in the order of its edges; a copula's grid is monotone in each coordinate,
// which leaves no saddles.
std::string contourPath(const Frame &f, const std::vector<double> &g, std::size_t k, double level) {
  const std::size_t m = k + 1;
  const auto at = [&](std::size_t i, std::size_t j) { return g[i + m * j]; };
  std::string d;
  for (std::size_t j = 0; j < k; ++j)
    for (std::size_t i = 0; i < k; ++i) {
      // The corners counter-clockwise from (i, j), and the crossings on the edges between.
      const std::size_t ci[4] = {i, i + 1, i + 1, i}, cj[4] = {j, j, j + 1, j + 1};
      double xs[4], ys[4];
      int found = 0;
      for (int e = 0; e < 4; ++e) {
        const double a = at(ci[e], cj[e]), b = at(ci[(e + 1) % 4], cj[(e + 1) % 4]);
        if (std::isnan(a) || std::isnan(b) || (a < level) == (b < level)) continue;
        const double t = (level - a) / (b - a);
        const double x0 = static_cast<double>(ci[e]), y0 = static_cast<double>(cj[e]);
        const double x1 = static_cast<double>(ci[(e + 1) % 4]);
        const double y1 = static_cast<double>(cj[(e + 1) % 4]);
        xs[found] = (x0 + t * (x1 - x0)) / static_cast<double>(k);
        ys[found] = (y0 + t * (y1 - y0)) / static_cast<double>(k);
        ++found;
      }
      for (int s = 0; s + 1 < found; s += 2)
        d += fmt::format("M{:.2f} {:.2f}L{:.2f} {:.2f}", f.px(xs[s]), f.py(ys[s]), f.px(xs[s + 1]),
                         f.py(ys[s + 1]));
    }
  return d;
}

// The empirical copula's contours against those of the family with the best AIC, on the
// grid of copula.svg, closed by C(0, v) = C(u, 0) = 0.
std::string bbContours(const Report &r) {
  const BBFitSection &b = r.bbFit;
  const auto k = static_cast<std::size_t>(b.k);
  const std::size_t m = k + 1;
  std::vector<double> empirical(m * m, 0.0), fitted(m * m, 0.0);
  for (std::size_t q = 0; q < k; ++q)
    for (std::size_t p = 0; p < k; ++p) {
      empirical[(p + 1) + m * (q + 1)] = r.heatMap.grid[p + k * q];
      fitted[(p + 1) + m * (q + 1)] = b.bestGrid[p + k * q];
    }
  Frame f;
  f.width = f.height = 400;
  f.x0 = f.y0 = 0;
  f.x1 = f.y1 = 1;
  const BBFitSection::Fit &best = b.fits.front();
  std::string s = header(560, 480, "empirical copula against the best BB family");
  for (int l = 1; l <= 9; ++l) {
    const double level = l / 10.0;
    s += fmt::format(R"(<path d="{}" fill="none" stroke="#1f77b4" stroke-width="1.6"/>)"
                     "\n",
                     contourPath(f, empirical, k, level));
    s += fmt::format(
        R"(<path d="{}" fill="none" stroke="#d62728" stroke-width="1.6" stroke-dasharray="5 3"/>)"
        "\n",
        contourPath(f, fitted, k, level));
  }
  s += axes(f, fmt::format("u (rank of {} / n)", r.data.firstName),
            fmt::format("v (rank of {} / n)", r.data.secondName));
  s += fmt::format(R"(<text x="{}" y="18">contours of C(u, v) at 0.1, 0.2, ..., 0.9</text>)"
                   "\n",
                   f.left);
  const double lx = f.left + f.width + 12;
  s +=
      fmt::format(R"(<line x1="{0}" y1="80" x2="{1}" y2="80" stroke="#1f77b4" stroke-width="1.6"/>)"
                  R"(<text x="{0}" y="98">empirical</text>)"
                  "\n",
                  lx, lx + 30);
  s += fmt::format(
      R"(<line x1="{0}" y1="130" x2="{1}" y2="130" stroke="#d62728" stroke-width="1.6" stroke-dasharray="5 3"/>)"
      R"(<text x="{0}" y="148">{2}</text><text x="{0}" y="164">delta {3:.4g}</text>)"
      R"(<text x="{0}" y="180">theta {4:.4g}</text>)"
      "\n",
      lx, lx + 30, xml(best.family), best.result.delta, best.result.theta);
  return s + "</svg>\n";
}

// Replaces an existing file. Binary mode keeps the line ends as they were built on platforms that
// would convert them.
void writeFile(const std::filesystem::path &path, const std::string &text) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr)
    throw InputError(fmt::format("{}: cannot write: {}", path.string(), std::strerror(errno)));
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that the file is closed even when the write fell short. Its own result
  // counts too, because buffered bytes may fail to reach the disk until then.
  if (std::fclose(f) != 0 || !ok)
    throw InputError(fmt::format("{}: cannot write: {}", path.string(), std::strerror(errno)));
}

}  // namespace

void writeSvgs(const Report &report, const std::string &dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw InputError(fmt::format("{}: cannot make the directory: {}", dir, ec.message()));
  writeFile(std::filesystem::path(dir) / "scatter.svg", scatter(report));
  writeFile(std::filesystem::path(dir) / "copula.svg", copulaMap(report));
  if (report.bbFit.run && report.bbFit.k > 0)
    writeFile(std::filesystem::path(dir) / "bb_contours.svg", bbContours(report));
}

}  // namespace depreport
