// The public symbol list of a linker listing: its header line, its symbol lines
// and the symbol records made from them. Pure functions over bytes.
//
// Columns are 1-based byte positions in a line of at most 255 bytes. A symbol line:
//   1-21   21 blanks (space bytes)
//   22     'F'
//   23-26  four hexadecimal address digits, value E000 to FFFF
//   27     'H'
//   28-31  any bytes
//   32-    the symbol name, to the end of the line
// Its record: 'F', the address as four uppercase hex digits, ',', the name, "(3), 3".
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace symconv {

inline constexpr std::string_view kHeaderLine = "*** Public symbol list ***";
inline constexpr std::string_view kRecordSuffix = "(3), 3";
inline constexpr std::size_t kNameColumn = 32;        // 1-based
inline constexpr std::size_t kMaxLine = 255;
inline constexpr std::size_t kMaxName = kMaxLine - (kNameColumn - 1);  // 224
inline constexpr std::size_t kMaxRecord = 1 + 4 + 1 + kMaxName + kRecordSuffix.size();

struct Symbol {
  int address;  // value of columns 23 to 26: 0xE000 to 0xFFFF
  std::string_view name;
};

// True when the line starts with the header of the public symbol list.
inline bool is_header_line(std::string_view line) {
  return line.size() >= kHeaderLine.size() &&
         std::memcmp(line.data(), kHeaderLine.data(), kHeaderLine.size()) == 0;
}

// The value of the hex digits read from the left of `digits`, up to the first
// byte that is not one (0 when the first is not).
int address_value(std::string_view digits);

// True, with `symbol` set, when the line is a symbol line whose address lies
// from FE000H to FFFFFH.
bool match_symbol_line(std::string_view line, Symbol& symbol);

// Writes the record of `symbol` (without its line end) to `out`, which has room
// for kMaxRecord bytes, and returns the end of what was written.
char* format_record(const Symbol& symbol, char* out);

}  // namespace symconv
