// Text from the user's files as it may reach a terminal: a column name (or a file name) can
// hold any bytes, and an ESC or a BEL in it would drive the terminal that shows the report.
#pragma once

#include <string>
#include <string_view>

namespace depreport {

// `text` with valid UTF-8 kept as it is and every byte of a control character (C0, DEL, the
// C1 controls U+0080 to U+009F) or of an invalid UTF-8 sequence written \xNN, as the
// messages write such bytes (quoteCell). Line feeds are kept when `keepLineFeeds` (a whole
// report), escaped otherwise.
std::string printable(std::string_view text, bool keepLineFeeds = false);

// A JSON text with DEL and the C1 controls written as \u escapes, which JSON allows raw in a
// string and the JSON writer leaves so (it escapes the C0 controls itself). The JSON around
// the strings is ASCII, so these bytes only ever stand inside one.
std::string escapeJsonControls(std::string_view json);

}  // namespace depreport
