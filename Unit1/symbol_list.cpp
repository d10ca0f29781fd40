/*
 * Decides, byte by byte, what a piece of input is, and turns symbol lines into records.
 * match_symbol_line() fills a Symbol from a line and format_record() writes its record, so a
 * Symbol holds good data only after a match that returned true. The other functions tell listings
 * from other input: record text, UTF-16, or text with no header. Only HeaderSearch keeps state
 * between calls, so its blocks must be fed in the order of the text.
 */
#include "Unit1/symbol_list.h"

#include "runtime/line_reader.h"
#include "runtime/line_writer.h"

namespace symconv {

// Every record fits the room the writer guarantees for one line.
static_assert(layout::kMaxRecordLine <= runtime::LineWriter::kMinCapacity);

namespace {

constexpr char kLead[] = "                     F";  // columns 1 to 22
static_assert(sizeof kLead - 1 == layout::kPrefixColumn);

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Stops at the first byte that is not a hex digit and keeps what it has: "E0G1" gives 0xE0. The
// value is an int with no overflow check, so callers pass few digits.
int address_value(std::string_view digits) {
  int value = 0;
  for (char c : digits) {
    int d = hex_digit(static_cast<unsigned char>(c));
    if (d < 0) break;
    value = value * 16 + d;
  }
  return value;
}

bool has_symbol_layout(std::string_view line) {
  if (line.size() < layout::kSuffixColumn) return false;
  for (std::size_t i = 0; i < layout::kBlankColumns; ++i) {
    if (line[i] != ' ') return false;
  }
  // Indexes 21 to 25, in either case and with any first digit; match_symbol_line() is stricter and
  // wants a capital 'F' there.
  for (std::size_t i = layout::kBlankColumns; i < layout::kSuffixColumn - 1; ++i) {
    if (hex_digit(static_cast<unsigned char>(line[i])) < 0) return false;
  }
  return line[layout::kSuffixColumn - 1] == layout::kSuffix;
}

bool begins_with_record_line(std::string_view text) {
  // The extra byte lets the CR after a record of the greatest length still be found, while a long
  // text is not searched further.
  const std::size_t cr = text.substr(0, layout::kMaxRecord + 1).find('\r');
  if (cr == std::string_view::npos || cr + 1 >= text.size() || text[cr + 1] != '\n') return false;
  return is_record_line(text.substr(0, cr));
}

bool is_record_line(std::string_view line) {
  constexpr std::string_view suffix = layout::kRecordSuffix;
  if (line.size() > layout::kMaxRecord || line.find('\r') != std::string_view::npos) return false;
  // At least one name byte; this also keeps the fixed indexes below within the line and the suffix
  // clear of the head.
  if (line.size() < layout::kRecordHead + 1 + suffix.size()) return false;
  if (line[0] != layout::kPrefix || line[layout::kRecordHead - 1] != layout::kRecordSeparator)
    return false;
  for (std::size_t i = 1; i <= layout::kAddressDigits; ++i) {
    const char c = line[i];
    // Not hex_digit(), which takes lower case too: format_record() writes capitals only.
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return line.substr(line.size() - suffix.size()) == suffix;
}

FirstLine look_at_first_line(std::string_view line) {
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  if (line.substr(0, 2) == "\xFF\xFE" || line.substr(0, 2) == "\xFE\xFF") return FirstLine::utf16;
  if (line.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    return is_header_line(line.substr(kUtf8Mark.size())) ? FirstLine::marked_header
                                                         : FirstLine::text;
  }
  // ASCII in UTF-16, either byte order: a NUL in every other byte of the
  // first ones, and none between.
  const std::string_view start = line.substr(0, 32);
  if (start.size() >= 8) {
    // 0 is the high byte first, 1 the low byte first: 'A' NUL 'B' NUL passes with 1.
    for (std::size_t nul_at = 0; nul_at < 2; ++nul_at) {
      bool utf16 = true;
      for (std::size_t i = 0; i + 1 < start.size() && utf16; i += 2) {
        utf16 = start[i + nul_at] == '\0' && start[i + 1 - nul_at] != '\0';
      }
      if (utf16) return FirstLine::utf16;
    }
  }
  return is_record_line(line) ? FirstLine::record : FirstLine::text;
}

bool HeaderSearch::feed(std::string_view bytes) {
  constexpr std::size_t whole = kHeaderLine.size();
  if (found_) return true;
  if (bytes.empty()) return false;
  // A header begun at a line start before this block.
  if (matched_ >= 0) {
    // If the last block ended in a line break and "*** Pub", matched_ is 7 and 19 bytes are still
    // needed.
    const std::size_t need = whole - static_cast<std::size_t>(matched_);
    const std::size_t n = bytes.size() < need ? bytes.size() : need;
    if (bytes.substr(0, n) == kHeaderLine.substr(static_cast<std::size_t>(matched_), n)) {
      if (n == need) return found_ = true;
      matched_ += static_cast<int>(n);  // the block ends within the header
      return false;
    }
  }
  // Headers that start within the block, after a CR or an LF.
  for (std::size_t at = bytes.find(kHeaderLine, 1); at != std::string_view::npos;
       at = bytes.find(kHeaderLine, at + 1)) {
    if (bytes[at - 1] == '\r' || bytes[at - 1] == '\n') return found_ = true;
  }
  // What the next block may complete: a line start among the last bytes,
  // followed by the first bytes of the header up to the block's end.
  matched_ = -1;
  const std::size_t end = bytes.size();
  const std::size_t from = end > whole ? end - whole : 0;
  // Only the last line break counts, as the header holds none. A block ending in CR leaves
  // matched_ at 0; if the next begins with LF, the search above finds the header after it.
  const std::size_t last = bytes.substr(from).find_last_of("\r\n");
  if (last != std::string_view::npos) {
    const std::string_view rest = bytes.substr(from + last + 1);
    if (rest.size() < whole && kHeaderLine.substr(0, rest.size()) == rest)
      matched_ = static_cast<int>(rest.size());
  }
  return false;
}

bool match_symbol_line(std::string_view line, Symbol& symbol) {
  if (line.size() < layout::kNameColumn) return false;
  if (std::memcmp(line.data(), kLead, layout::kPrefixColumn) != 0) return false;
  if (line[layout::kSuffixColumn - 1] != layout::kSuffix) return false;
  int address = address_value(line.substr(layout::kAddressColumn - 1, layout::kAddressDigits));
  // A bad digit is caught here too: it cuts the value to three digits at most, so below 0xE000.
  if (address < 0xE000 || address > 0xFFFF) return false;
  symbol.address = address;
  // A view into `line`, not cut to layout::kMaxName, and at least one byte long by the size test
  // above.
  symbol.name = line.substr(layout::kNameColumn - 1);
  return true;
}

// Copies the name at its full length, so the caller must have limited it to what `out` can hold.
// Address 0xE0A3 with name "X" gives "FE0A3,X(3), 3".
char* format_record(const Symbol& symbol, char* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out[0] = layout::kPrefix;
  out[1] = kHex[(symbol.address >> 12) & 15];
  out[2] = kHex[(symbol.address >> 8) & 15];
  out[3] = kHex[(symbol.address >> 4) & 15];
  out[4] = kHex[symbol.address & 15];
  out[5] = layout::kRecordSeparator;
  out += layout::kRecordHead;
  std::memcpy(out, symbol.name.data(), symbol.name.size());
  out += symbol.name.size();
  std::memcpy(out, layout::kRecordSuffix, layout::kRecordSuffixSize);
  return out + layout::kRecordSuffixSize;
}

}  // namespace symconv
