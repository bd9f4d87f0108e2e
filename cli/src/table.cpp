#include "table.h"

#include <fmt/format.h>

#include <charconv>

namespace depreport {

namespace {

bool looksLikeHeader(const CsvRecord &first) {
  for (const CsvField &f : first.fields)
    if (parseNumber(f.text).kind == CellKind::notNumber) return true;
  return false;
}

std::string columnLabel(const Table &table, std::size_t c) {
  if (table.hasHeader) return fmt::format("column {} ({})", c + 1, quoteCell(table.names[c]));
  return fmt::format("column {}", c + 1);
}

}  // namespace

Table makeTable(std::vector<CsvRecord> records, const std::string &source,
                std::optional<bool> header) {
  Table table;
  table.source = source;
  if (records.empty()) throw InputError(source + ": the file holds no data (only blank lines)");
  const std::size_t width = records[0].fields.size();
  table.hasHeader = header.value_or(looksLikeHeader(records[0]));
  for (std::size_t c = 0; c < width; ++c)
    table.names.push_back(table.hasHeader ? records[0].fields[c].text : fmt::format("{}", c + 1));
  const std::size_t start = table.hasHeader ? 1 : 0;
  for (std::size_t r = start; r < records.size(); ++r) {
    const CsvRecord &rec = records[r];
    if (rec.fields.size() != width) {
      const std::int64_t column =
          rec.fields.size() > width ? rec.fields[width].column : rec.endColumn;
      throw InputError(position(source, rec.line, column) +
                       fmt::format("this row has {} field{}, the first row has {}",
                                   rec.fields.size(), rec.fields.size() == 1 ? "" : "s", width));
    }
  }
  records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(start));
  table.rows = std::move(records);
  return table;
}

std::size_t resolveColumn(const Table &table, const std::string &wanted, const std::string &role) {
  if (table.hasHeader)
    for (std::size_t c = 0; c < table.names.size(); ++c)
      if (table.names[c] == wanted) return c;
  std::size_t index = 0;
  const char *end = wanted.data() + wanted.size();
  const auto [ptr, ec] = std::from_chars(wanted.data(), end, index);
  if (ec == std::errc() && ptr == end && index >= 1 && index <= table.names.size())
    return index - 1;
  std::string known;
  if (table.hasHeader) {
    for (const std::string &n : table.names) known += (known.empty() ? "" : ", ") + quoteCell(n);
    known = fmt::format("; its columns are {} (or give an index from 1 to {})", known,
                        table.names.size());
  } else {
    known = fmt::format("; it has no header and {} column{} (give an index from 1 to {})",
                        table.names.size(), table.names.size() == 1 ? "" : "s", table.names.size());
  }
  throw InputError(
      fmt::format("{}: no column {} for {}{}", table.source, quoteCell(wanted), role, known));
}

NumericColumns numericColumns(const Table &table, const std::vector<std::size_t> &columns,
                              bool dropIncomplete) {
  NumericColumns out;
  out.values.resize(columns.size());
  for (auto &v : out.values) v.reserve(table.rows.size());
  std::vector<double> row(columns.size());
  for (const CsvRecord &rec : table.rows) {
    bool keep = true;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const CsvField &f = rec.fields[columns[k]];
      const Cell cell = parseNumber(f.text);
      const std::string where = position(table.source, f.line, f.column);
      switch (cell.kind) {
        case CellKind::number:
          row[k] = cell.value;
          break;
        case CellKind::notNumber:
          throw InputError(where + fmt::format("{} is not a number in {}", quoteCell(f.text),
                                               columnLabel(table, columns[k])));
        case CellKind::missing:
        case CellKind::nonFinite:
          if (!dropIncomplete)
            throw InputError(
                where +
                fmt::format("{} in {}: empty cells, NA, NaN and infinite values are not used; "
                            "fix the cell or pass --drop-incomplete to leave such rows out",
                            cell.kind == CellKind::missing
                                ? (f.text.find_first_not_of(" \t") == std::string::npos
                                       ? std::string("empty cell")
                                       : "missing value " + quoteCell(f.text))
                                : "non-finite value " + quoteCell(f.text),
                            columnLabel(table, columns[k])));
          keep = false;
          break;
      }
    }
    if (!keep) {
      if (out.dropped++ == 0) out.firstDroppedLine = rec.line;
      continue;
    }
    for (std::size_t k = 0; k < columns.size(); ++k) out.values[k].push_back(row[k]);
    out.lines.push_back(rec.line);
  }
  return out;
}

}  // namespace depreport
