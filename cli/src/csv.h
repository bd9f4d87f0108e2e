// A small streaming CSV reader that keeps the position of every field, so that a message about
// a bad cell can name the file, the line and the column a user sees in an editor. It holds
// one record at a time (and a fixed read buffer), never the whole file: the caller keeps only
// the values it converts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace depreport {

// Every problem with the user's input ends up as one of these: the message is complete
// ("file:line:column: what is wrong") and main prints it as it stands.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How a file writes its cells: R's write.csv() gives ',' and '.', write.csv2() ';' and ',',
// write.table(sep = "\t") a tab and '.'.
struct Dialect {
  std::optional<char> separator;  // unset: detected from the first lines
  char decimal = '.';             // '.' or ','
  // Spellings of a missing value besides the empty cell, compared after blanks are trimmed.
  std::vector<std::string> na = {"NA", "N/A", "NaN"};
};

// One record; the fields' text lives in the record and is valid until the next read into it.
// A field costs 4 bytes beside its text, so that a record far wider than its file's other
// rows (a header of a million names) costs a few times its own bytes, not 32 a field: each
// field's end in the text and whether it was quoted; its line and column are worked out,
// when a message needs them, from the fields before it.
class CsvRecord {
 public:
  std::size_t size() const { return ends_.size(); }
  std::string_view text(std::size_t k) const {
    const std::size_t begin = k == 0 ? 0 : ends_[k - 1] & kEnd;
    return std::string_view(chars_).substr(begin, (ends_[k] & kEnd) - begin);
  }
  std::int64_t line(std::size_t k) const { return positionOf(k).line; }      // 1-based
  std::int64_t column(std::size_t k) const { return positionOf(k).column; }  // 1-based, in bytes
  std::int64_t line() const { return line_; }            // line of the first field
  std::int64_t endColumn() const { return endColumn_; }  // column just past the record
  // The record was cut at the reader's limit of fields: more follow than size() - 1, and the
  // last field is only the position where the first of them starts (its text is empty).
  bool cut() const { return cut_; }

 private:
  friend class CsvReader;
  static constexpr std::uint32_t kQuoted = std::uint32_t{1} << 31, kEnd = kQuoted - 1;
  struct Position {
    std::int64_t line, column;
  };
  // Walks the fields before k as the reader counted their bytes: a quoted field's quotes,
  // each quote inside it twice, and a line end inside it starting a new line.
  Position positionOf(std::size_t k) const;
  std::string chars_;  // the fields' unquoted text, one after the other
  // Per field, its end in chars_ and kQuoted when it was quoted. A deque grows without
  // holding an old and a new block at once.
  std::deque<std::uint32_t> ends_;
  std::int64_t line_ = 0, column_ = 0, endColumn_ = 0;
  bool cut_ = false;
};

// Reads records from a file, standard input ("-") or text in memory (RFC 4180: fields may be
// quoted, a quoted field may hold the separator, line ends and "" for a quote). A UTF-8
// byte-order mark is dropped and does not count in the columns; lines may end in LF, CR LF or
// CR. A line holding nothing but spaces and tabs is no record, whatever the separator.
class CsvReader {
 public:
  // Throws InputError when the file cannot be opened or read, or holds nothing at all.
  CsvReader(const std::string &path, const Dialect &dialect);
  CsvReader(std::string_view text, std::string source, const Dialect &dialect);
  ~CsvReader();
  CsvReader(const CsvReader &) = delete;
  CsvReader &operator=(const CsvReader &) = delete;

  const std::string &source() const { return source_; }  // the name messages give
  char separator() const { return sep_; }
  bool separatorDetected() const { return detected_; }
  // The input's size in bytes when known (a regular file, text in memory).
  std::optional<std::int64_t> size() const { return size_; }
  // Bytes of the input consumed so far.
  std::int64_t bytesRead() const {
    const char *start = memory_.empty() ? buffer_.get() : memory_.data();
    return before_ + (at_ - start);
  }

  // The next record into `record`; false at the end of the input. Throws InputError, naming
  // the source, the line and the column, for a quote that is never closed or text after a
  // closing quote. A record of more than maxFields fields is cut as soon as the field after
  // them starts (record.cut()), so that a row far wider than its table costs no memory: the
  // reader is then inside that record, and the caller reports it rather than reading on.
  bool next(CsvRecord &record, std::size_t maxFields = SIZE_MAX);

 private:
  void start(const Dialect &dialect);
  bool fill();  // more bytes into the buffer; false at the end
  int peek();
  char separatorFromSample(const Dialect &dialect);

  std::string source_;
  std::FILE *file_ = nullptr;
  bool ownsFile_ = false;
  std::string_view memory_;  // the whole input, for text in memory
  std::unique_ptr<char[]> buffer_;
  const char *at_ = nullptr, *end_ = nullptr;
  bool eof_ = false;
  std::optional<std::int64_t> size_;
  std::int64_t before_ = 0;             // bytes in the buffers before the current one
  std::int64_t line_ = 1, column_ = 1;  // of the byte at at_
  char sep_ = ',';
  bool detected_ = false;
};

// A cell as a number. Blanks around the text are ignored; missing-value spellings, "NaN"/"Inf"
// forms and text that is not a number are told apart, so that each gets its own message.
enum class CellKind { number, missing, nonFinite, notNumber };
struct Cell {
  CellKind kind;
  double value;
};
// As the dialect writes numbers (its decimal mark, its missing-value spellings).
Cell parseNumber(std::string_view text, const Dialect &dialect);
// As a command-line argument is written: decimal point, only the empty text missing.
Cell parseNumber(std::string_view text);

// A short, printable rendering of a cell for messages: control and non-ASCII bytes escaped,
// long text cut.
std::string quoteCell(std::string_view text);

// "source:line:column: " for messages.
std::string position(const std::string &source, std::int64_t line, std::int64_t column);

}  // namespace depreport
