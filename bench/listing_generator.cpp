/*
 * Builds listing text in memory, either one line repeated after a short title or a mix of symbol
 * lines, blank lines and page breaks. The mixed form draws its choices from a generator that
 * starts from the same state on each call, so the size alone decides the bytes. Both forms add
 * whole lines until the size is reached, so the result can run slightly over it.
 */
#include "bench/listing_generator.h"

#include <cstdint>

namespace bench {
namespace {

// A small fixed generator, so that every machine makes the same listing.
class Random {
 public:
  // The shifts and XORs never turn a non-zero state into zero; a zero state would stay zero for
  // good, so the seed must not be zero.
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 16);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

void page_header(std::string& out, int page) {
  out += "\fLINKER  V2.14.00               firmware.abs          Page ";
  out += std::to_string(page);
  out += "\r\n\r\n";
}

const char kTitle[] =
    "LINKER  V2.14.00                                        22-Dec-2026 09:14:02  Page 1\r\n"
    "\r\n"
    "*** Public symbol list ***\r\n";

}  // namespace

// The "long" line is 31 bytes before the name, 4063 of name and 2 of line end, 4096 in all. An
// unknown kind returns before the title is added, so an empty result can only mean that.
std::string generate_uniform_listing(std::size_t bytes, const std::string& kind) {
  std::string line;
  if (kind == "kept") line = std::string(21, ' ') + "FE0A3H    _reset_vector_handler\r\n";
  else if (kind == "none") line = std::string(21, ' ') + "F10A3H    _reset_vector_handler\r\n";
  else if (kind == "below") line = std::string(21, ' ') + "FD0A3H    _reset_vector_handler\r\n";
  else if (kind == "empty") line = "\r\n";
  else if (kind == "long")
    line = std::string(21, ' ') + "FFFF0H    " + std::string(4096 - 33, 'n') + "\r\n";
  else return "";
  std::string out(kTitle);
  out.reserve(bytes + line.size());
  while (out.size() < bytes) out += line;
  return out;
}

std::string generate_listing(std::size_t bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr char kNameChars[] = "abcdefghijklmnopqrstuvwxyz_0123456789";
  static constexpr const char* kAttrs[] = {"    ", "  F ", "  D ", "  B "};
  std::string out;
  out.reserve(bytes + 128);
  out +=
      "LINKER  V2.14.00                                        22-Dec-2026 09:14:02  Page 1\r\n"
      "\r\n"
      "Output:   firmware.abs\r\n"
      "\r\n"
      "*** Section list ***\r\n"
      "\r\n"
      "  SECTION          START    END      SIZE   ALIGN\r\n"
      "  .vect            00000H   0007FH   00080H     2\r\n"
      "  .text            000D8H   01A3FH   01968H     1\r\n"
      "  .textf           FE000H   FF7C1H   017C2H     1\r\n"
      "  .data            FF800H   FF8FFH   00100H     2\r\n"
      "\r\n"
      "*** Public symbol list ***\r\n"
      "\r\n";
  // The order of the draws is part of the output: adding or removing one changes what follows it.
  Random rnd;
  int page = 2;
  // Counts passes of the loop, blank lines included, so the first page break comes on the 40th.
  int until_break = 40;
  while (out.size() < bytes) {
    if (--until_break == 0) {
      page_header(out, page++);
      until_break = 30 + static_cast<int>(rnd.below(30));
      continue;
    }
    if (rnd.below(25) == 0) {
      out += "\r\n";
      continue;
    }
    // Kind 0 covers FE000H to FFFFFH, the range that is converted. Kind 1 covers F0000H to FDFFFH,
    // which starts with 'F' yet must be rejected by its other digits, and kind 2 lies below
    // F0000H.
    std::uint32_t kind = rnd.below(3);
    std::uint32_t addr = kind == 0   ? 0xFE000 + rnd.below(0x2000)
                         : kind == 1 ? 0xF0000 + rnd.below(0xE000)
                                     : rnd.below(0xF0000);
    out.append(21, ' ');
    for (int shift = 16; shift >= 0; shift -= 4) out += kHex[(addr >> shift) & 15];
    out += 'H';
    out += kAttrs[rnd.below(4)];
    std::uint32_t name_len = rnd.below(29);  // the line is 30 to 60 bytes
    // The attributes are all four characters wide, so the name starts at column 32, and the '_'
    // keeps it from being empty when name_len is 0.
    out += '_';
    for (std::uint32_t i = 0; i < name_len; ++i)
      out += kNameChars[rnd.below(sizeof kNameChars - 1)];
    out += "\r\n";
  }
  return out;
}

}  // namespace bench
