#include "table.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "bundled_data.h"

namespace depreport {

namespace {

// One cell that is not a number is enough. Missing and non-finite cells do not count as text, so a
// first row made up of those and numbers is taken as data.
bool looksLikeHeader(const CsvRecord &first, const Dialect &dialect) {
  for (std::size_t k = 0; k < first.size(); ++k)
    if (parseNumber(first.text(k), dialect).kind == CellKind::notNumber) return true;
  return false;
}

std::string columnLabel(const Table &table, std::size_t c) {
  if (table.hasHeader) return fmt::format("column {} ({})", c + 1, quoteCell(table.name(c)));
  return fmt::format("column {}", c + 1);
}

// A tab is named because it would not be visible between quotes.
std::string separatorName(char sep) {
  return sep == '\t' ? std::string("tab") : quoteCell(std::string_view(&sep, 1));
}

void checkWidth(const Table &table, const CsvRecord &rec) {
  if (rec.size() == table.width && !rec.cut()) return;
  const std::int64_t column = rec.size() > table.width ? rec.column(table.width) : rec.endColumn();
  // A row cut at the reader's limit is refused there: its true width is not read.
  const std::size_t fields = rec.cut() ? rec.size() - 1 : rec.size();
  throw InputError(position(table.source, rec.line(), column) +
                   fmt::format("this row has {}{} field{}, the first {}row has {}",
                               rec.cut() ? "more than " : "", fields, fields == 1 ? "" : "s",
                               table.widthFromHeader ? "" : "data ", table.width));
}

// " (a decimal comma? give --decimal ,)" when a cell that is no number with a decimal point
// would be one with a comma; else nothing.
std::string decimalHint(std::string_view text, const Dialect &dialect) {
  if (dialect.decimal != '.' || text.find(',') == std::string_view::npos) return {};
  Dialect comma = dialect;
  comma.decimal = ',';
  return parseNumber(text, comma).kind == CellKind::number ? " (a decimal comma? give --decimal ,)"
                                                           : "";
}

// The columns are reserved once, from the bytes the first rows take, instead of growing:
// growing holds the old and the new block at once, up to three times what the values need.
// Called before each row is converted (`seen` counts the rows, `sampleStart` marks where they
// began); gives the rows to reserve once, after the first rows, and 0 before and after. The
// estimate (2% more than the first rows suggest) is capped at the rows the rest of the file
// could hold at all, each at least a byte per field and one more for each of the `filled`
// columns kept, whose cells cannot be empty: later rows wider than the first ones cannot
// make it ask for more than the file can fill.
constexpr std::size_t kSampleRows = 4096;

std::size_t rowsToReserve(const Table &table, std::size_t filled, std::size_t &seen,
                          std::int64_t &sampleStart) {
  if (seen == 0) sampleStart = table.reader->bytesRead();
  const std::optional<std::int64_t> total = table.reader->size();
  if (++seen != kSampleRows || !total) return 0;
  const double read = static_cast<double>(table.reader->bytesRead());
  const double used = read - static_cast<double>(sampleStart);
  if (!(used > 0)) return 0;
  const double most = kSampleRows + std::max(0.0, static_cast<double>(*total) - read) /
                                        static_cast<double>(table.width + filled);
  return static_cast<std::size_t>(
      std::min(static_cast<double>(*total) / used * kSampleRows * 1.02, most));
}

// The reservation is a hint, never a refusal: one that cannot be had (a sparse file's size,
// an address-space limit) is dropped, and the columns grow as they go.
void reserveRows(const std::vector<std::vector<double> *> &columns, std::size_t rows) {
  try {
    for (std::vector<double> *v : columns) v->reserve(rows);
  } catch (const std::exception &) {  // std::bad_alloc, std::length_error
    for (std::vector<double> *v : columns) std::vector<double>(*v).swap(*v);
  }
}

// A reservation the rows left mostly unused (later rows wider than the first ones) gives its
// address space back to the analysis.
void releaseUnused(std::vector<double> &v) {
  if (v.capacity() > 2 * v.size() + kSampleRows) v.shrink_to_fit();
}

}  // namespace

std::string Table::name(std::size_t c) const {
  if (hasHeader) return std::string(header.text(firstName + c));
  return fmt::format("{}", c + 1);
}

Table openTable(const std::string &path, const InputFormat &format) {
  Table t;
  t.dialect = format.dialect;
  if (path.empty())
    t.reader = std::make_unique<CsvReader>(bundledFaithful(), "faithful.csv (bundled)", t.dialect);
  else
    t.reader = std::make_unique<CsvReader>(path, t.dialect);
  t.source = t.reader->source();
  t.separator = t.reader->separator();
  t.dialect.separator = t.separator;
  if (t.reader->separatorDetected() && t.separator != ',')
    t.notes.push_back(fmt::format("fields separated by {} (detected)", separatorName(t.separator)));

  CsvRecord first;
  if (!t.reader->next(first))
    throw InputError(t.source + ": the file holds no data (only blank lines)");
  t.width = first.size();
  t.headerLine = first.line();
  t.hasHeader = format.header.value_or(looksLikeHeader(first, t.dialect));
  if (!t.hasHeader) {
    t.columnCount = t.width;
    t.pending = std::move(first);
    return t;
  }
  CsvRecord second;
  if (t.reader->next(second, t.width + 1)) {  // one more: R's write.table() row names
    if (second.size() == t.width + 1) {
      t.rowNames = true;
      t.width = second.size();
      t.widthFromHeader = false;
      t.notes.push_back(
          "the header has one name fewer than the rows: the first column is read as row "
          "names (as R's write.table() writes them), not as data");
    }
    t.pending = std::move(second);
  }
  const std::string_view firstName = first.size() > 0 ? first.text(0) : std::string_view();
  if (!t.rowNames && t.width >= 2 && firstName.find_first_not_of(" \t") == std::string::npos) {
    t.rowNames = true;
    t.notes.push_back(
        "the first column has no name: it is read as row names (as R's write.csv() writes "
        "them), not as data");
  }
  t.firstName = t.widthFromHeader && t.rowNames ? 1 : 0;
  t.columnCount = first.size() - t.firstName;
  t.header = std::move(first);
  return t;
}

std::size_t resolveColumn(const Table &table, const std::string &wanted, const std::string &role) {
  const std::size_t count = table.columns();
  if (table.hasHeader) {
    // A name the header holds twice (R's read.csv() would rename the second) is ambiguous:
    // taking the first match would report on a column the user may not have meant.
    std::vector<std::size_t> matches;
    for (std::size_t c = 0; c < count; ++c)
      if (table.header.text(table.firstName + c) == wanted) matches.push_back(c);
    if (matches.size() == 1) return matches[0];
    if (matches.size() > 1)
      throw InputError(fmt::format("{}: {} names {} columns ({} and {}): give the column's index "
                                   "for {}",
                                   table.source, quoteCell(wanted), matches.size(),
                                   matches[0] + 1, matches[1] + 1, role));
  }
  std::size_t index = 0;
  const char *end = wanted.data() + wanted.size();
  const auto [ptr, ec] = std::from_chars(wanted.data(), end, index);
  if (ec == std::errc() && ptr == end && index >= 1 && index <= count) return index - 1;
  std::string known;
  if (table.hasHeader) {
    // The names in full for an ordinary header; the first of them for a very wide one.
    constexpr std::size_t kListed = 20;
    const std::size_t listed = count <= kListed ? count : kListed / 2;
    for (std::size_t c = 0; c < listed; ++c)
      known += (known.empty() ? "" : ", ") + quoteCell(table.name(c));
    if (listed < count) known += fmt::format(" and {} more", count - listed);
    known = fmt::format("; its columns are {} (or give an index from 1 to {})", known, count);
  } else {
    known = fmt::format("; it has no header and {} column{} (give an index from 1 to {})", count,
                        count == 1 ? "" : "s", count);
  }
  throw InputError(
      fmt::format("{}: no column {} for {}{}", table.source, quoteCell(wanted), role, known));
}

NumericColumns numericColumns(Table &table, const std::vector<std::size_t> &columns,
                              bool dropIncomplete) {
  NumericColumns out;
  out.values.resize(columns.size());
  const std::size_t skip = table.rowNames ? 1 : 0;
  std::vector<double> row(columns.size());
  std::vector<std::size_t> same(columns.size());  // the first request of the same column
  for (std::size_t k = 0; k < columns.size(); ++k)
    same[k] = static_cast<std::size_t>(std::find(columns.begin(), columns.end(), columns[k]) -
                                       columns.begin());
  CsvRecord rec;
  bool have = false;
  if (table.pending) {
    rec = std::move(*table.pending);
    table.pending.reset();
    have = true;
  }
  std::vector<std::size_t> distinct(columns);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<std::vector<double> *> reserved;
  for (auto &v : out.values) reserved.push_back(&v);
  std::size_t seen = 0;
  std::int64_t sampleStart = 0;
  for (; have || table.reader->next(rec, table.width); have = false) {
    checkWidth(table, rec);
    if (const std::size_t rows = rowsToReserve(table, distinct.size(), seen, sampleStart);
        rows > 0)
      reserveRows(reserved, rows);
    bool keep = true;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (same[k] < k) {  // a column asked for twice is converted once
        row[k] = row[same[k]];
        continue;
      }
      const std::size_t f = columns[k] + skip;
      const std::string_view text = rec.text(f);
      const Cell cell = parseNumber(text, table.dialect);
      switch (cell.kind) {
        case CellKind::number:
          row[k] = cell.value;
          break;
        case CellKind::notNumber:
          throw InputError(position(table.source, rec.line(f), rec.column(f)) +
                           fmt::format("{} is not a number in {}{}", quoteCell(text),
                                       columnLabel(table, columns[k]),
                                       decimalHint(text, table.dialect)));
        case CellKind::missing:
        case CellKind::nonFinite:
          if (!dropIncomplete)
            throw InputError(
                position(table.source, rec.line(f), rec.column(f)) +
                fmt::format("{} in {}: missing (empty or NA) and non-finite values are not used; "
                            "fix the cell or pass --drop-incomplete to leave such rows out",
                            cell.kind == CellKind::missing
                                ? (text.find_first_not_of(" \t") == std::string::npos
                                       ? std::string("empty cell")
                                       : "missing value " + quoteCell(text))
                                : "non-finite value " + quoteCell(text),
                            columnLabel(table, columns[k])));
          keep = false;
          break;
      }
    }
    if (!keep) {
      if (out.dropped++ == 0) out.firstDroppedLine = rec.line();
      continue;
    }
    for (std::size_t k = 0; k < columns.size(); ++k) out.values[k].push_back(row[k]);
    ++out.rows;
  }
  for (auto &v : out.values) releaseUnused(v);
  return out;
}

EveryNumericColumn everyNumericColumn(Table &table) {
  EveryNumericColumn out;
  const std::size_t skip = table.rowNames ? 1 : 0;
  const std::size_t width = table.columns();
  std::vector<std::vector<double>> values(width);
  std::vector<bool> numeric(width, true);
  std::vector<std::string> why(width);
  CsvRecord rec;
  bool have = false;
  if (table.pending) {
    rec = std::move(*table.pending);
    table.pending.reset();
    have = true;
  }
  std::size_t seen = 0;
  std::int64_t sampleStart = 0;
  for (; have || table.reader->next(rec, table.width); have = false) {
    checkWidth(table, rec);
    // Every column may hold empty cells (missing values are kept, as NaN).
    if (const std::size_t rows = rowsToReserve(table, 0, seen, sampleStart); rows > 0) {
      std::vector<std::vector<double> *> reserved;
      for (std::size_t c = 0; c < width; ++c)
        if (numeric[c]) reserved.push_back(&values[c]);
      reserveRows(reserved, rows);
    }
    for (std::size_t c = 0; c < width; ++c) {
      if (!numeric[c]) continue;
      const std::size_t f = c + skip;
      const std::string_view text = rec.text(f);
      const Cell cell = parseNumber(text, table.dialect);
      if (cell.kind == CellKind::notNumber) {
        numeric[c] = false;
        std::vector<double>().swap(values[c]);
        why[c] = fmt::format("{} ({}{} is not a number{})", quoteCell(table.name(c)),
                             position(table.source, rec.line(f), rec.column(f)), quoteCell(text),
                             decimalHint(text, table.dialect));
        continue;
      }
      values[c].push_back(cell.kind == CellKind::number ? cell.value
                                                        : std::numeric_limits<double>::quiet_NaN());
    }
    ++out.rows;
  }
  for (std::size_t c = 0; c < width; ++c) {
    if (numeric[c]) {
      releaseUnused(values[c]);
      out.columns.push_back(c);
      out.values.push_back(std::move(values[c]));
    } else {
      out.leftOut.push_back(std::move(why[c]));
    }
  }
  return out;
}

std::vector<double> predictionPoints(const std::string &path, const InputFormat &format,
                                     const std::vector<std::string> &predictors,
                                     std::size_t &npred) {
  Table t = openTable(path, format);
  std::vector<std::size_t> cols;
  const auto named = [&](const std::string &n) -> std::optional<std::size_t> {
    for (std::size_t c = 0; c < t.columns(); ++c)
      if (t.header.text(t.firstName + c) == n) return c;
    return std::nullopt;
  };
  if (t.hasHeader && std::all_of(predictors.begin(), predictors.end(),
                                 [&](const std::string &n) { return named(n).has_value(); })) {
    for (const std::string &n : predictors) cols.push_back(*named(n));
  } else if (t.columns() == predictors.size()) {
    for (std::size_t k = 0; k < predictors.size(); ++k) cols.push_back(k);
  } else {
    throw InputError(fmt::format(
        "{}:{}: the prediction points need {} column{} (one per predictor{}), the file has {}",
        t.source, t.headerLine, predictors.size(), predictors.size() == 1 ? "" : "s",
        t.hasHeader ? ", or a header naming them" : "", t.columns()));
  }
  NumericColumns nc = numericColumns(t, cols, false);
  npred = nc.rows;
  if (npred == 0) throw InputError(t.source + ": the file holds no prediction points");
  std::vector<double> points;
  points.reserve(npred * predictors.size());
  for (const auto &col : nc.values) points.insert(points.end(), col.begin(), col.end());
  return points;
}

}  // namespace depreport
