// A small CSV reader that keeps the position of every field, so that a message about a bad
// cell can name the file, the line and the column a user sees in an editor.
#pragma once

#include <cstdint>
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

struct CsvField {
  std::string text;     // unquoted, with "" turned into "
  std::int64_t line;    // 1-based line where the field starts
  std::int64_t column;  // 1-based byte column where the field starts
};

struct CsvRecord {
  std::vector<CsvField> fields;
  std::int64_t line;       // line of the first field
  std::int64_t endColumn;  // column just past the last character of the record
};

// The whole content of a file, or of standard input for "-". Throws InputError when the file
// cannot be opened or read, or holds nothing at all.
std::string readInput(const std::string &path);

// Splits `text` into records (RFC 4180: fields may be quoted, a quoted field may hold the
// separator, line ends and "" for a quote). Blank lines are skipped; a UTF-8 byte-order mark
// is dropped; lines may end in LF or CR LF. Throws InputError, naming `source`, the line and
// the column, for a quote that is never closed or text after a closing quote.
std::vector<CsvRecord> parseCsv(std::string_view text, const std::string &source, char sep);

// A cell as a number. Blanks around the text are ignored; "", "NA" and "NaN"/"Inf" forms are
// told apart from text that is not a number, so that each gets its own message.
enum class CellKind { number, missing, nonFinite, notNumber };
struct Cell {
  CellKind kind;
  double value;
};
Cell parseNumber(std::string_view text);

// A short, printable rendering of a cell for messages: control and non-ASCII bytes escaped,
// long text cut.
std::string quoteCell(std::string_view text);

// "source:line:column: " for messages.
std::string position(const std::string &source, std::int64_t line, std::int64_t column);

}  // namespace depreport
