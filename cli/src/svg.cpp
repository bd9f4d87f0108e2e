#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "csv.h"
#include "report.h"

namespace depreport {

namespace {

std::string xml(const std::string &s) {
  std::string o;
  for (char c : s) {
    switch (c) {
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
        // Control bytes are not allowed in XML text.
        if (static_cast<unsigned char>(c) < 0x20)
          o += '?';
        else
          o += c;
    }
  }
  return o;
}

// Tick values at 1, 2 or 5 times a power of ten, four to eight over [lo, hi].
std::vector<double> ticks(double lo, double hi) {
  std::vector<double> t;
  const double range = hi - lo;
  if (!(range > 0) || !std::isfinite(range)) return {lo};
  const double raw = range / 6;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double step = mag;
  for (double f : {1.0, 2.0, 5.0, 10.0})
    if (f * mag >= raw) {
      step = f * mag;
      break;
    }
  for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9 && t.size() < 20; v += step)
    t.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
  return t;
}

struct Frame {
  double left = 70, top = 30, width = 560, height = 380;
  double x0, x1, y0, y1;
  double px(double x) const { return left + (x - x0) / (x1 - x0) * width; }
  double py(double y) const { return top + height - (y - y0) / (y1 - y0) * height; }
};

void padRange(double &lo, double &hi) {
  if (!(hi > lo)) {
    lo -= 0.5;
    hi += 0.5;
  }
  const double pad = (hi - lo) * 0.04;
  lo -= pad;
  hi += pad;
}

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
  s += fmt::format(
      R"svg(<text transform="translate({},{}) rotate(-90)" text-anchor="middle">{}</text>)svg"
      "\n",
      18, f.top + f.height / 2, xml(ylabel));
  return s;
}

std::string header(double w, double h, const std::string &title) {
  return fmt::format(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{1}" viewBox="0 0 {0} {1}" )"
      R"(font-family="sans-serif" font-size="12">)"
      "\n<title>{2}</title>\n"
      R"(<rect width="100%" height="100%" fill="white"/>)"
      "\n",
      w, h, xml(title));
}

std::string scatter(const Report &r) {
  const RegressionSection &g = r.regression;
  const bool curve = g.run && g.ndim == 1;
  const std::vector<double> &xs = curve ? r.predictor : r.first;
  const std::vector<double> &ys = curve ? r.responseValues : r.second;
  const std::string xname = curve ? g.predictors[0] : r.data.firstName;
  const std::string yname = curve ? g.response : r.data.secondName;
  Frame f;
  f.x0 = *std::min_element(xs.begin(), xs.end());
  f.x1 = *std::max_element(xs.begin(), xs.end());
  f.y0 = *std::min_element(ys.begin(), ys.end());
  f.y1 = *std::max_element(ys.begin(), ys.end());
  std::vector<std::size_t> order(curve ? g.npred() : 0);
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (curve) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return g.points[a] < g.points[b]; });
    for (std::size_t j : order) {
      f.x0 = std::min(f.x0, g.points[j]);
      f.x1 = std::max(f.x1, g.points[j]);
      if (g.status[j] == RegressionSection::Status::ok && std::isfinite(g.estimates[j])) {
        f.y0 = std::min(f.y0, g.estimates[j]);
        f.y1 = std::max(f.y1, g.estimates[j]);
      }
    }
  }
  padRange(f.x0, f.x1);
  padRange(f.y0, f.y1);
  std::string s = header(660, 470, fmt::format("{} against {}", yname, xname));
  s += axes(f, xname, yname);
  s += R"(<g fill="#1f77b4" fill-opacity="0.55">)"
       "\n";
  for (std::size_t i = 0; i < xs.size(); ++i)
    s += fmt::format(R"(<circle cx="{:.2f}" cy="{:.2f}" r="2.5"/>)"
                     "\n",
                     f.px(xs[i]), f.py(ys[i]));
  s += "</g>\n";
  if (curve) {
    // One polyline per run of estimates; a point without one breaks the curve.
    std::string run;
    std::size_t inRun = 0;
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
    flush();
    s += fmt::format(R"(<text x="{}" y="18">kernel regression: {} kernel, bandwidth {:.6g}</text>)"
                     "\n",
                     f.left, g.kernel, g.bandwidth);
  }
  return s + "</svg>\n";
}

// A perceptually even ramp from dark blue through green to yellow.
std::string colour(double t) {
  static const double stops[5][3] = {
      {68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
  t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0) * 4;
  const int i = std::min(3, static_cast<int>(t));
  const double a = t - i;
  int c[3];
  for (int k = 0; k < 3; ++k)
    c[k] = static_cast<int>(std::lround(stops[i][k] * (1 - a) + stops[i + 1][k] * a));
  return fmt::format("#{:02x}{:02x}{:02x}", c[0], c[1], c[2]);
}

std::string copulaMap(const Report &r) {
  const CopulaSection &c = r.heatMap;
  const auto k = static_cast<std::size_t>(c.k);
  Frame f;
  f.width = f.height = 400;
  f.x0 = f.y0 = 0;
  f.x1 = f.y1 = 1;
  std::string s = header(560, 480, "empirical copula");
  const double cell = f.width / static_cast<double>(k);
  for (std::size_t q = 0; q < k; ++q)
    for (std::size_t p = 0; p < k; ++p)
      s += fmt::format(R"(<rect x="{:.3f}" y="{:.3f}" width="{:.3f}" height="{:.3f}" fill="{}"/>)"
                       "\n",
                       f.left + static_cast<double>(p) * cell,
                       f.top + f.height - static_cast<double>(q + 1) * cell, cell + 0.3, cell + 0.3,
                       colour(c.grid[p + k * q]));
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

void writeFile(const std::filesystem::path &path, const std::string &text) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr)
    throw InputError(fmt::format("{}: cannot write: {}", path.string(), std::strerror(errno)));
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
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
}

}  // namespace depreport
