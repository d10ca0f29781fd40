#include "Unit1/symbol_list.h"

namespace symconv {
namespace {

constexpr char kLead[] = "                     F";  // columns 1 to 22
static_assert(sizeof kLead - 1 == 22);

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

bool match_symbol_line(std::string_view line, Symbol& symbol) {
  if (line.size() < kNameColumn) return false;
  if (std::memcmp(line.data(), kLead, 22) != 0) return false;
  if (line[26] != 'H') return false;
  int address = address_value(line.substr(22, 4));
  if (address < 0xE000 || address > 0xFFFF) return false;
  symbol.address = address;
  symbol.name = line.substr(kNameColumn - 1);
  return true;
}

char* format_record(const Symbol& symbol, char* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out[0] = 'F';
  out[1] = kHex[(symbol.address >> 12) & 15];
  out[2] = kHex[(symbol.address >> 8) & 15];
  out[3] = kHex[(symbol.address >> 4) & 15];
  out[4] = kHex[symbol.address & 15];
  out[5] = ',';
  out += 6;
  std::memcpy(out, symbol.name.data(), symbol.name.size());
  out += symbol.name.size();
  std::memcpy(out, kRecordSuffix.data(), kRecordSuffix.size());
  return out + kRecordSuffix.size();
}

}  // namespace symconv
