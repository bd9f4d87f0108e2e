// A CSV file as a table: an optional header, rows of equal width, an optional first column of
// row names, and the numeric columns the analyses ask for, read straight from the file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "csv.h"

namespace depreport {

// How to read the input files: the cells' dialect and whether the first row is a header.
struct InputFormat {
  Dialect dialect;
  std::optional<bool> header;  // forced on or off; unset: guessed from the first row
};

// The header of an open file; the data rows are read by numericColumns. Columns are counted
// without the row names: column 1 is the first column that holds data.
struct Table {
  std::string source;  // file name as the user gave it, for messages
  bool hasHeader = false;
  // The file's first column holds row names, not data: the header has no name for it (R's
  // write.csv) or one name fewer than the rows (R's write.table).
  bool rowNames = false;
  char separator = ',';
  std::vector<std::string> notes;  // what the reader decided that the report should say

  // The reading state: the rest of the file after the header.
  Dialect dialect;
  std::unique_ptr<CsvReader> reader;
  std::optional<CsvRecord> pending;  // the first data row, read to see the row width
  std::size_t width = 0;             // fields of every data row, row names included
  std::int64_t headerLine = 1;       // the line of the first record
  bool widthFromHeader = true;       // `width` is the first row's (else the first data row's)

  // The columns (row names not counted) and their names: the header's, or "1", "2", ...
  // without a header. The header is kept as it was read, a few bytes a name beside its text,
  // so that a header of millions of names costs a few times its size, not 32 bytes a name.
  std::size_t columns() const { return columnCount; }
  std::string name(std::size_t c) const;
  CsvRecord header;
  std::size_t firstName = 0;  // the header field that names column 1
  std::size_t columnCount = 0;
};

// Opens a file ("-" for standard input; empty for the bundled data) and reads its header (or,
// when not said, takes the first record as one when a field of it is neither a number nor a
// missing value).
Table openTable(const std::string &path, const InputFormat &format);

// A column given by name, or by its 1-based index when no header name matches. `role` says
// what the column is for ("the first column of the dependence analysis"), for the message.
std::size_t resolveColumn(const Table &table, const std::string &wanted, const std::string &role);

struct NumericColumns {
  std::vector<std::vector<double>> values;  // one vector per requested column, rows kept
  std::size_t rows = 0;                     // rows kept
  std::size_t dropped = 0;                  // rows left out under dropIncomplete
  std::int64_t firstDroppedLine = 0;
};

// Reads the rest of the table and converts the requested columns only (nothing else of a row
// is kept). Every row must have the table's width. A cell that is not a number is always an
// error. A missing cell (empty or one of the dialect's NA spellings), NaN or an infinity is an
// error too, unless dropIncomplete: then its row is left out of every analysis (and counted).
NumericColumns numericColumns(Table &table, const std::vector<std::size_t> &columns,
                              bool dropIncomplete);

// Every column that holds numbers, for the matrix of all pairs: the rest of the table read
// and each column converted as it comes. A missing cell (empty or one of the dialect's NA
// spellings), NaN or an infinity is kept as a NaN, the core's missing value. A column with a
// cell that is neither a number nor missing is left out from that cell on (its values
// released) and named in a note with the cell's position.
struct EveryNumericColumn {
  std::vector<std::size_t> columns;         // the numeric columns, ascending (0-based)
  std::vector<std::vector<double>> values;  // one vector per numeric column
  std::vector<std::string> leftOut;         // "'name' (file:line:column: 'text' is ...)"
  std::size_t rows = 0;
};
EveryNumericColumn everyNumericColumn(Table &table);

// Prediction points from a file, npred-by-ndim and column-major: the columns named like the
// predictors when its header names them all, else all its columns, which must then be one per
// predictor.
std::vector<double> predictionPoints(const std::string &path, const InputFormat &format,
                                     const std::vector<std::string> &predictors,
                                     std::size_t &npred);

}  // namespace depreport
