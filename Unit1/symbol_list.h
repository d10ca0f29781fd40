// The public symbol list of a linker listing: its header line, its symbol lines
// and the symbol records made from them (listing_layout.h). Pure functions over
// bytes.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "Unit1/listing_layout.h"

namespace symconv {

inline constexpr std::string_view kHeaderLine = "*** Public symbol list ***";

struct Symbol {
  int address;  // value of columns 23 to 26: 0xE000 to 0xFFFF
  std::string_view name;
};

// True when the line starts with the header of the public symbol list.
inline bool is_header_line(std::string_view line) {
  return line.size() >= kHeaderLine.size() &&
         std::memcmp(line.data(), kHeaderLine.data(), kHeaderLine.size()) == 0;
}

// True when the line has the layout of a symbol line at any address: 21
// blanks, five hexadecimal digits at columns 22 to 26, then 'H'.
bool has_symbol_layout(std::string_view line);

// True when the text begins with a whole symbol record line, as this program
// writes one: 'F', four uppercase hexadecimal digits, ',', a name of 1 to 224
// bytes without a CR, "(3), 3" and CR LF. No listing begins so.
bool begins_with_record_line(std::string_view text);
// The same for one line without its line end.
bool is_record_line(std::string_view line);

// What the first line of a listing without a header looks like, which tells
// why there is none.
enum class FirstLine {
  text,           // nothing to tell
  utf16,          // UTF-16 text: a byte order mark FF FE or FE FF, or a NUL every other byte
  marked_header,  // the header line after a UTF-8 byte order mark (EF BB BF)
  record,         // a symbol record line, as this program writes one
};
FirstLine look_at_first_line(std::string_view line);

// Looks for the header line in a text fed block by block: at the text's start
// or right after a CR or an LF (so also in a listing whose lines end in LF
// alone). Tells a listing from any other text. Each block is searched for the
// header's bytes as a whole, not byte by byte.
class HeaderSearch {
 public:
  // True once the header line has been seen in what was fed so far.
  bool feed(std::string_view bytes);
  // What comes next does not follow what was fed: a hole of NUL bytes lies
  // between, so no line starts where it ends.
  void gap() { matched_ = -1; }

 private:
  bool found_ = false;
  // Header bytes matched at a line start at the end of what was fed; -1: the
  // text fed so far does not end within a line start's first header bytes.
  int matched_ = 0;
};

// The value of the hex digits read from the left of `digits`, up to the first
// byte that is not one (0 when the first is not).
int address_value(std::string_view digits);

// True, with `symbol` set, when the line is a symbol line whose address lies
// from FE000H to FFFFFH.
bool match_symbol_line(std::string_view line, Symbol& symbol);

// Writes the record of `symbol` (without its line end) to `out`, which has room
// for layout::kMaxRecord bytes, and returns the end of what was written.
char* format_record(const Symbol& symbol, char* out);

}  // namespace symconv
