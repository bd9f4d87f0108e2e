#include "printable.h"

#include <fmt/format.h>

#include <cstdint>

namespace depreport {

namespace {

// The length of the valid UTF-8 sequence at s[i] (its lead byte at least 0x80), 0 when there
// is none: continuation bytes only, no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t sequenceAt(std::string_view s, std::size_t i, std::uint32_t &cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t len = b >= 0xC2 && b <= 0xDF   ? 2
                          : b >= 0xE0 && b <= 0xEF ? 3
                          : b >= 0xF0 && b <= 0xF4 ? 4
                                                   : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = len == 2 ? b & 0x1Fu : len == 3 ? b & 0x0Fu : b & 0x07u;
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

void escape(std::string &out, std::string_view bytes) {
  for (const char ch : bytes) out += fmt::format("\\x{:02X}", static_cast<unsigned char>(ch));
}

}  // namespace

std::string printable(std::string_view text, bool keepLineFeeds) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if ((b < 0x20 && !(b == '\n' && keepLineFeeds)) || b == 0x7F)
        escape(out, text.substr(i, 1));
      else
        out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    std::uint32_t cp = 0;
    const std::size_t len = sequenceAt(text, i, cp);
    if (len == 0) {
      escape(out, text.substr(i, 1));
      ++i;
      continue;
    }
    if (cp <= 0x9F)  // a C1 control: as dangerous to a terminal as ESC
      escape(out, text.substr(i, len));
    else
      out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

std::string escapeJsonControls(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const auto b = static_cast<unsigned char>(json[i]);
    const auto next = i + 1 < json.size() ? static_cast<unsigned char>(json[i + 1]) : 0;
    if (b == 0x7F) {
      out += "\\u007f";
    } else if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080 to U+009F in UTF-8
      out += fmt::format("\\u{:04x}", next);
      ++i;
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  return out;
}

}  // namespace depreport
