#include "csv.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace depreport {

std::string position(const std::string &source, std::int64_t line, std::int64_t column) {
  if (column > 0) return fmt::format("{}:{}:{}: ", source, line, column);
  if (line > 0) return fmt::format("{}:{}: ", source, line);
  return source + ": ";
}

namespace {

// The read buffer: large enough that the separator can be told from the first lines of any
// ordinary file, small beside the columns a large file fills.
constexpr std::size_t kBufferBytes = std::size_t{1} << 16;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

CsvReader::CsvReader(const std::string &path, const Dialect &dialect)
    : source_(path == "-" ? std::string("<stdin>") : path) {
  if (path == "-") {
    file_ = stdin;
  } else {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      throw InputError(fmt::format("{}: cannot read the file: it is a directory", source_));
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr)
      throw InputError(fmt::format("{}: cannot open the file: {}", source_, std::strerror(errno)));
    ownsFile_ = true;
  }
  struct stat st {};
  if (::fstat(::fileno(file_), &st) == 0 && S_ISREG(st.st_mode))
    size_ = static_cast<std::int64_t>(st.st_size);
  buffer_ = std::make_unique<char[]>(kBufferBytes);
  at_ = end_ = buffer_.get();
  fill();
  start(dialect);
}

CsvReader::CsvReader(std::string_view text, std::string source, const Dialect &dialect)
    : source_(std::move(source)), memory_(text) {
  at_ = text.data();
  end_ = text.data() + text.size();
  eof_ = true;
  size_ = static_cast<std::int64_t>(text.size());
  start(dialect);
}

// With the first buffer filled: fread fills it whole unless the input ends first, so the
// byte-order mark is never split and the separator is told from the same lines in every run.
void CsvReader::start(const Dialect &dialect) {
  if (at_ == end_) throw InputError(fmt::format("{}: the file is empty", source_));
  if (std::string_view(at_, static_cast<std::size_t>(end_ - at_)).substr(0, 3) == kByteOrderMark)
    at_ += 3;
  sep_ = dialect.separator.value_or(0);
  detected_ = !dialect.separator;
  if (detected_) sep_ = separatorFromSample(dialect);
}

CsvReader::~CsvReader() {
  if (ownsFile_) std::fclose(file_);
}

bool CsvReader::fill() {
  if (eof_) return false;
  before_ += end_ - buffer_.get();
  const std::size_t got = std::fread(buffer_.get(), 1, kBufferBytes, file_);
  if (got < kBufferBytes) {
    if (std::ferror(file_) != 0)
      throw InputError(fmt::format("{}: cannot read the file: {}", source_, std::strerror(errno)));
    eof_ = true;
  }
  at_ = buffer_.get();
  end_ = at_ + got;
  return got > 0;
}

int CsvReader::peek() {
  if (at_ == end_ && !fill()) return EOF;
  return static_cast<unsigned char>(*at_);
}

// The separator among ',', ';' and tab (';' and tab only with a decimal comma) that splits
// the first lines of the buffer alike: every line after the first into the same number of
// fields, the first into as many or one fewer (a header without a name for R's row names).
// Among those, the one giving the most fields; with none alike, the one most frequent on the
// first line; with none on it, ','. Quoted text is not counted.
char CsvReader::separatorFromSample(const Dialect &dialect) {
  const std::array<char, 3> all = {',', ';', '\t'};
  const std::size_t first = dialect.decimal == ',' ? 1 : 0;
  constexpr std::size_t kLines = 20;
  std::vector<std::array<std::size_t, 3>> counts;
  std::array<std::size_t, 3> line{};
  bool quoted = false, onlyBlanks = true;
  for (const char *p = at_;; ++p) {
    const bool end = p == end_;
    if (end && !eof_) break;  // a line cut by the buffer's end is not counted
    const char c = end ? '\n' : *p;
    if (c == '"') quoted = !quoted;
    if (quoted && !end) {
      onlyBlanks = false;
      continue;
    }
    if (c == '\n' || c == '\r') {
      if (!onlyBlanks) counts.push_back(line);
      line = {};
      onlyBlanks = true;
      if (end || counts.size() == kLines) break;
      continue;
    }
    if (c != ' ' && c != '\t') onlyBlanks = false;
    for (std::size_t k = 0; k < 3; ++k)
      if (c == all[k]) ++line[k];
  }
  if (counts.empty()) return first == 0 ? ',' : ';';
  const auto fields = [&](std::size_t k) { return counts[counts.size() > 1 ? 1 : 0][k]; };
  std::optional<std::size_t> best;
  for (std::size_t k = first; k < 3; ++k) {
    const std::size_t head = counts[0][k];
    const std::size_t rest = counts.size() > 1 ? counts[1][k] : head;
    bool alike = head > 0 && (head == rest || head + 1 == rest);
    for (std::size_t i = 2; i < counts.size() && alike; ++i) alike = counts[i][k] == rest;
    if (alike && (!best || rest > fields(*best))) best = k;
  }
  if (!best) {
    std::size_t most = first;
    for (std::size_t k = first; k < 3; ++k)
      if (counts[0][k] > counts[0][most]) most = k;
    best = most;
  }
  return all[*best];
}

CsvRecord::Position CsvRecord::positionOf(std::size_t k) const {
  Position at{line_, column_};
  for (std::size_t j = 0; j < k; ++j) {
    const std::string_view t = text(j);
    if ((ends_[j] & kQuoted) == 0) {
      at.column += static_cast<std::int64_t>(t.size()) + 1;  // and the separator
      continue;
    }
    at.column += 1;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '\r' || t[i] == '\n') {  // CR LF, a lone CR or LF: one line end
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
        ++at.line;
        at.column = 1;
      } else {
        at.column += t[i] == '"' ? 2 : 1;
      }
    }
    at.column += 2;  // the closing quote and the separator
  }
  return at;
}

bool CsvReader::next(CsvRecord &rec, std::size_t maxFields) {
  const auto advance = [this] {
    ++at_;
    ++column_;
  };
  // Consumes one line end (LF, CR LF or a lone CR), appending its bytes to `keep` if given.
  const auto lineEnd = [&](std::string *keep) {
    if (peek() == '\r') {
      if (keep) keep->push_back('\r');
      ++at_;
    }
    if (peek() == '\n') {
      if (keep) keep->push_back('\n');
      ++at_;
    }
    ++line_;
    column_ = 1;
  };
  for (;;) {
    if (peek() == EOF) return false;
    rec.chars_.clear();
    rec.ends_.clear();
    rec.line_ = line_;
    rec.column_ = column_;
    rec.cut_ = false;
    bool anyQuoted = false;
    for (;;) {  // one field per turn
      if (rec.ends_.size() == maxFields) {
        rec.ends_.push_back(static_cast<std::uint32_t>(rec.chars_.size()));
        rec.cut_ = true;
        return true;
      }
      std::uint32_t quoted = 0;
      int c = peek();
      if (c == '"') {
        quoted = CsvRecord::kQuoted;
        anyQuoted = true;
        const std::int64_t openLine = line_, openColumn = column_;
        advance();
        for (;;) {
          c = peek();
          if (c == EOF)
            throw InputError(position(source_, openLine, openColumn) +
                             "a quoted field is not closed before the end of the file");
          if (c == '"') {
            advance();
            if (peek() != '"') break;
            rec.chars_.push_back('"');
            advance();
          } else if (c == '\n' || c == '\r') {
            lineEnd(&rec.chars_);  // a line end inside quotes belongs to the field
          } else {
            rec.chars_.push_back(static_cast<char>(c));
            advance();
          }
        }
        c = peek();
        if (c != EOF && c != '\n' && c != '\r' && c != static_cast<unsigned char>(sep_))
          throw InputError(position(source_, line_, column_) +
                           fmt::format("unexpected {} after the closing quote of a field",
                                       quoteCell(std::string_view(at_, 1))));
      } else {
        // Unquoted: the bytes up to the separator or the line end, a buffer at a time.
        for (;;) {
          const char *p = at_;
          while (p != end_ && *p != sep_ && *p != '\n' && *p != '\r') ++p;
          rec.chars_.append(at_, p);
          column_ += p - at_;
          at_ = p;
          if (p != end_ || !fill()) break;
        }
        c = peek();
      }
      if (rec.chars_.size() > CsvRecord::kEnd)
        throw InputError(position(source_, rec.line_, 0) + "a row holds more than 2 GiB of text");
      rec.ends_.push_back(static_cast<std::uint32_t>(rec.chars_.size()) | quoted);
      if (c == static_cast<unsigned char>(sep_)) {
        advance();
        continue;
      }
      rec.endColumn_ = column_;
      if (c != EOF) lineEnd(nullptr);
      break;
    }
    // A line of nothing but spaces and tabs is no record; a quoted "" is one.
    bool blank = !anyQuoted && (rec.ends_.size() == 1 || sep_ == '\t' || sep_ == ' ');
    for (std::size_t k = 0; blank && k < rec.size(); ++k)
      blank = rec.text(k).find_first_not_of(" \t") == std::string_view::npos;
    if (!blank) return true;
  }
}

namespace {

Cell parseDecimalPoint(std::string_view s) {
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

}  // namespace

Cell parseNumber(std::string_view text, const Dialect &dialect) {
  // Plain loops: find_first_not_of searches its set with memchr for every byte.
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t first = 0, last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  if (first == last) return {CellKind::missing, 0.0};
  const std::string_view s = text.substr(first, last - first);
  if (std::find(dialect.na.begin(), dialect.na.end(), s) != dialect.na.end())
    return {CellKind::missing, 0.0};
  if (dialect.decimal == '.') return parseDecimalPoint(s);
  // A decimal comma: a point in the text is no number (it would be a thousands mark or a
  // file of the other dialect), the comma reads as the point.
  if (s.find('.') != std::string_view::npos) return {CellKind::notNumber, 0.0};
  std::string copy(s);
  std::replace(copy.begin(), copy.end(), ',', '.');
  return parseDecimalPoint(copy);
}

Cell parseNumber(std::string_view text) {
  static const Dialect plain{std::nullopt, '.', {}};
  return parseNumber(text, plain);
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
