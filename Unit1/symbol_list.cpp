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
  for (std::size_t i = layout::kBlankColumns; i < layout::kSuffixColumn - 1; ++i) {
    if (hex_digit(static_cast<unsigned char>(line[i])) < 0) return false;
  }
  return line[layout::kSuffixColumn - 1] == layout::kSuffix;
}

bool is_record_line(std::string_view line) {
  if (line.size() < 1 + layout::kAddressDigits || line[0] != layout::kPrefix) return false;
  for (std::size_t i = 1; i <= layout::kAddressDigits; ++i) {
    if (hex_digit(static_cast<unsigned char>(line[i])) < 0) return false;
  }
  return true;
}

bool HeaderSearch::feed(std::string_view bytes) {
  const int whole = static_cast<int>(kHeaderLine.size());
  for (char c : bytes) {
    if (matched_ == whole) return true;
    if (matched_ >= 0 && c == kHeaderLine[static_cast<std::size_t>(matched_)]) {
      ++matched_;
    } else {
      matched_ = c == '\r' || c == '\n' ? 0 : -1;  // the header holds neither
    }
  }
  return matched_ == whole;
}

bool match_symbol_line(std::string_view line, Symbol& symbol) {
  if (line.size() < kNameColumn) return false;
  if (std::memcmp(line.data(), kLead, layout::kPrefixColumn) != 0) return false;
  if (line[layout::kSuffixColumn - 1] != layout::kSuffix) return false;
  int address = address_value(line.substr(layout::kAddressColumn - 1, layout::kAddressDigits));
  if (address < 0xE000 || address > 0xFFFF) return false;
  symbol.address = address;
  symbol.name = line.substr(kNameColumn - 1);
  return true;
}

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
  std::memcpy(out, kRecordSuffix.data(), kRecordSuffix.size());
  return out + kRecordSuffix.size();
}

}  // namespace symconv
