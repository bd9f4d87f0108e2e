#include "csv.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace depreport {

std::string position(const std::string &source, std::int64_t line, std::int64_t column) {
  if (column > 0) return fmt::format("{}:{}:{}: ", source, line, column);
  if (line > 0) return fmt::format("{}:{}: ", source, line);
  return source + ": ";
}

namespace {

std::string slurp(std::FILE *f, const std::string &name) {
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
    text.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  if (std::ferror(f) != 0)
    throw InputError(fmt::format("{}: cannot read the file: {}", name, std::strerror(errno)));
  return text;
}

}  // namespace

std::string readInput(const std::string &path) {
  std::string text;
  const std::string name = path == "-" ? std::string("<stdin>") : path;
  if (path == "-") {
    text = slurp(stdin, name);
  } else {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      throw InputError(fmt::format("{}: cannot read the file: it is a directory", name));
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
    if (!f)
      throw InputError(fmt::format("{}: cannot open the file: {}", name, std::strerror(errno)));
    text = slurp(f.get(), name);
  }
  if (text.empty()) throw InputError(fmt::format("{}: the file is empty", name));
  return text;
}

std::vector<CsvRecord> parseCsv(std::string_view text, const std::string &source, char sep) {
  std::vector<CsvRecord> records;
  std::size_t i = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  std::int64_t line = 1;
  std::size_t lineStart = 0;  // offset of the current line's first byte (BOM not counted)
  if (i == 3) lineStart = 3;
  const auto column = [&](std::size_t at) { return static_cast<std::int64_t>(at - lineStart) + 1; };
  const auto atLineEnd = [&](std::size_t at) {
    return at >= text.size() || text[at] == '\n' || text[at] == '\r';
  };
  // Consumes one line end at `at` (LF, CR LF or a lone CR) and returns the offset after it.
  const auto skipLineEnd = [&](std::size_t at) {
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    ++line;
    lineStart = at;
    return at;
  };

  while (i < text.size()) {
    CsvRecord record{{}, line, 0};
    bool anyQuoted = false;
    for (;;) {  // one field per turn
      CsvField field{{}, line, column(i)};
      if (i < text.size() && text[i] == '"') {
        anyQuoted = true;
        const std::int64_t openLine = line;
        const std::int64_t openColumn = column(i);
        ++i;
        for (;;) {
          if (i >= text.size())
            throw InputError(position(source, openLine, openColumn) +
                             "a quoted field is not closed before the end of the file");
          const char c = text[i];
          if (c == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field.text.push_back('"');
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (c == '\n' || c == '\r') {
            // A line end inside quotes belongs to the field; the line count still moves on.
            const std::size_t after = skipLineEnd(i);
            field.text.append(text.substr(i, after - i));
            i = after;
            continue;
          }
          field.text.push_back(c);
          ++i;
        }
        if (!atLineEnd(i) && text[i] != sep)
          throw InputError(position(source, line, column(i)) +
                           fmt::format("unexpected {} after the closing quote of a field",
                                       quoteCell(text.substr(i, 1))));
      } else {
        while (!atLineEnd(i) && text[i] != sep) field.text.push_back(text[i++]);
      }
      record.fields.push_back(std::move(field));
      if (i < text.size() && text[i] == sep) {
        ++i;
        continue;
      }
      record.endColumn = column(i);
      if (i < text.size()) i = skipLineEnd(i);
      break;
    }
    // A line that holds nothing but blanks is no record; a quoted "" is one.
    const bool blank = record.fields.size() == 1 && !anyQuoted &&
                       record.fields[0].text.find_first_not_of(" \t") == std::string::npos;
    if (blank) continue;
    records.push_back(std::move(record));
  }
  return records;
}

Cell parseNumber(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {CellKind::missing, 0.0};
  const std::size_t last = text.find_last_not_of(" \t");
  std::string_view s = text.substr(first, last - first + 1);
  if (s == "NA") return {CellKind::missing, 0.0};
  // from_chars takes no leading '+'; a sign followed by another sign is no number.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (end != s.data() + s.size()) return {CellKind::notNumber, 0.0};
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone out of range; strtod (in the "C" locale, which this
    // program never changes) tells an overflow (an infinity) from an underflow (zero or a
    // subnormal number, which we keep).
    const std::string copy(s);
    value = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc()) {
    return {CellKind::notNumber, 0.0};
  }
  if (!std::isfinite(value)) return {CellKind::nonFinite, value};
  return {CellKind::number, value};
}

std::string quoteCell(std::string_view text) {
  constexpr std::size_t kMax = 40;
  std::string out = "'";
  std::size_t shown = 0;
  for (const char ch : text) {
    if (shown == kMax) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\'' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20 || c >= 0x7F) {
      out += fmt::format("\\x{:02X}", c);
    } else {
      out.push_back(ch);
    }
    ++shown;
  }
  out += "'";
  return out;
}

}  // namespace depreport
