// The records of a CSV file as a table: an optional header, rows of equal width, and the
// numeric columns the analyses ask for, each value traced back to its line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "csv.h"

namespace depreport {

struct Table {
  std::string source;              // file name as the user gave it, for messages
  std::vector<std::string> names;  // header names, or "1", "2", ... without a header
  bool hasHeader = false;
  std::vector<CsvRecord> rows;  // data rows only
};

// Splits off the header (forced on or off, or, when not said, present when a field of the
// first record is neither a number nor a missing-value mark) and checks that every row has as
// many fields as the first record.
Table makeTable(std::vector<CsvRecord> records, const std::string &source,
                std::optional<bool> header);

// A column given by name, or by its 1-based index when no header name matches. `role` says
// what the column is for ("the first column of the dependence analysis"), for the message.
std::size_t resolveColumn(const Table &table, const std::string &wanted, const std::string &role);

struct NumericColumns {
  std::vector<std::vector<double>> values;  // one vector per requested column, rows kept
  std::vector<std::int64_t> lines;          // the line each kept row came from
  std::size_t dropped = 0;                  // rows left out under dropIncomplete
  std::int64_t firstDroppedLine = 0;
};

// The requested columns as doubles. A cell that is not a number is always an error. An empty
// cell, NA, NaN or an infinity is an error too, unless dropIncomplete: then its row is left
// out of every analysis (and counted).
NumericColumns numericColumns(const Table &table, const std::vector<std::size_t> &columns,
                              bool dropIncomplete);

}  // namespace depreport
