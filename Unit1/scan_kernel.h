// The loop of the fast path, over a vector instruction set given as `Simd`:
//   Simd::Block            32 bytes of a line, columns 1 to 32
//   Simd::load(p)          the block at p
//   Simd::line_end_mask(p) bit i set when p[i] is a CR or a Ctrl-Z, for i in 0..63
//   Simd::lead_ok(b)       1 when columns 1-27 are those of a symbol line in
//                          range, else 0
//   Simd::copy32(d, s)     copies 32 bytes
// Included by one source file per instruction set, each compiled for its own;
// everything here has internal linkage, so that no copy built for one set can
// stand in for another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Unit1/listing_layout.h"
#include "Unit1/scan_result.h"

namespace symconv {
namespace {

namespace scan {

using namespace layout;

// The record's suffix with its CR LF, stored as one 8-byte word (little-endian).
constexpr std::uint64_t suffix_word() {
  static_assert(kRecordSuffixSize == 6);
  std::uint64_t word = std::uint64_t{'\n'} << 56 | std::uint64_t{'\r'} << 48;
  for (std::size_t i = 0; i < kRecordSuffixSize; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(kRecordSuffix[i])} << (8 * i);
  }
  return word;
}
constexpr std::uint64_t kSuffixWord = suffix_word();
static_assert(kRecordHead == 6 && kAddressDigits == 4);

// Columns 1-32 of a symbol line in range, as two tests per byte, each passed
// when (b | fold) - low, as a byte, is at most `width`, or b - low2 is at most
// width2. The first takes the letters in either case (the address is read as
// hex), the second the digits:
//   1-21 ' ', 22 'F', 23 'E' or 'F', 24-26 hex digits, 27 'H', 28-32 anything.
struct LeadTables {
  alignas(32) unsigned char fold[32];
  alignas(32) unsigned char low[32];
  alignas(32) unsigned char width[32];
  alignas(32) unsigned char low2[32];
  alignas(32) unsigned char width2[32];
};

constexpr LeadTables lead_tables() {
  LeadTables t{};
  for (std::size_t i = 0; i < 32; ++i) {
    const std::size_t column = i + 1;
    unsigned char fold = 0, low = 0, width = 0xFF, low2 = 0, width2 = 0xFF;
    if (column <= kBlankColumns) {
      low = low2 = ' ', width = width2 = 0;
    } else if (column == kPrefixColumn) {
      low = low2 = kPrefix, width = width2 = 0;
    } else if (column == kAddressColumn) {  // E000 to FFFF: the first digit is E or F
      fold = 0x20, low = 'e', width = 1, low2 = 'E', width2 = 1;
    } else if (column < kAddressColumn + kAddressDigits) {
      fold = 0x20, low = 'a', width = 5, low2 = '0', width2 = 9;
    } else if (column == kSuffixColumn) {
      low = low2 = kSuffix, width = width2 = 0;
    }
    t.fold[i] = fold, t.low[i] = low, t.width[i] = width, t.low2[i] = low2, t.width2[i] = width2;
  }
  return t;
}
constexpr LeadTables kLead = lead_tables();
static_assert(kSuffixColumn <= 32 && kNameColumn == 32);

constexpr char kCtrlZ = 0x1A;                      // the line reader's, asserted in symbol_scan.cpp
constexpr std::uint16_t kCrLf = '\r' | '\n' << 8;  // as two bytes read at once (little-endian)

// Writes the record of the symbol line at p, of `len` (at least kMinLine)
// bytes, at o, and returns its end.
template <class Simd>
inline char* write_record(const char* p, std::size_t len, char* o) {
  std::size_t name_len = len - (kNameColumn - 1);
  if (name_len > kMaxName) name_len = kMaxName;  // the line is cut
  // The digits in upper case: of the hex digits only the letters have bit 40
  // hex set.
  std::uint32_t digits;
  std::memcpy(&digits, p + (kAddressColumn - 1), 4);
  digits &= ~((digits >> 1) & 0x20202020u);
  o[0] = kPrefix;
  std::memcpy(o + 1, &digits, 4);
  o[5] = kRecordSeparator;
  const char* name = p + (kNameColumn - 1);
  // The first 32 bytes at once: most names fit there, and the loop is then not
  // entered at all.
  Simd::copy32(o + kRecordHead, name);
  if (name_len > 32) {
    for (std::size_t i = 32; i < name_len; i += 32) Simd::copy32(o + kRecordHead + i, name + i);
  }
  std::memcpy(o + kRecordHead + name_len, &kSuffixWord, 8);
  return o + kRecordHead + name_len + 8;
}

// Converts the whole lines in [p, end), p < end and end - 1 a CR, writing the
// records of the symbol lines in range from o on. Stops at `end` (or just past
// it, with the LF that follows the last CR), at a Ctrl-Z among the lines (the
// line before it is the last one), or once less than kMaxRecordLine bytes are
// left before o_end. o_end - o must be at least kMaxRecordLine. Reads up to 64
// bytes past `end`, none of them a CR or a Ctrl-Z, the first of them an LF only
// when it is the LF of the last line.
//
// The line ends come from masks of 64 bytes at a time, found apart from the
// lines, so that no line waits for the one before it. The lines are taken in
// batches of up to kBatch symbol lines, no more than the records that surely
// fit: first each line of 32 bytes or more is tested over its first 32 bytes
// and noted, the count of those noted moved on only for a symbol line, with no
// branch on what a line holds; then the records of those noted are written.
// The loop over the lines is entered with a line end in hand and tests for the
// next one at its foot, so that a line costs one branch on the masks; a line
// end other than CR LF (a lone CR, a Ctrl-Z) takes a branch aside.
template <class Simd>
ScanResult scan_lines(const char* p, const char* const end, char* o, char* const o_end) {
  constexpr std::size_t kBatch = 64;
  const char* noted_line[kBatch];
  const char* noted_end[kBatch];
  const char* window = p;
  std::uint64_t ends = Simd::line_end_mask(window);
  while (ends == 0) ends = Simd::line_end_mask(window += 64);  // found by end - 1, a CR
  for (;;) {
    // As many records as surely fit.
    const std::size_t room = static_cast<std::size_t>(o_end - o) / kMaxRecordLine;
    if (room == 0) return {p, o, p[-1] == '\r', false};
    const std::size_t limit = room < kBatch ? room : kBatch;
    std::size_t n = 0;
    bool done = false, ctrl_z = false;
    // Here `ends` holds the line ends of `window` not taken yet, at least one.
    for (;;) {
      do {
        const char* const line_end = window + __builtin_ctzll(ends);
        if (p + kMinLine <= line_end) {
          if (n == limit) goto batch_full;  // the line waits for the next batch
          noted_line[n] = p;
          noted_end[n] = line_end;
          n += Simd::lead_ok(Simd::load(p));
        }
        ends &= ends - 1;
        std::uint16_t pair;
        std::memcpy(&pair, line_end, 2);
        if (pair == kCrLf) {
          p = line_end + 2;
        } else if (*line_end != kCtrlZ) {
          p = line_end + 1;  // a CR without its LF
        } else {
          p = line_end;
          done = ctrl_z = true;
          goto batch_full;
        }
      } while (ends != 0);
      do {
        window += 64;
        if (window >= end) {
          done = true;
          goto batch_full;
        }
        ends = Simd::line_end_mask(window);
      } while (ends == 0);
    }
  batch_full:
    for (std::size_t i = 0; i < n; ++i) {
      o = write_record<Simd>(noted_line[i], static_cast<std::size_t>(noted_end[i] - noted_line[i]),
                             o);
    }
    if (done) return {p, o, !ctrl_z && p[-1] == '\r', ctrl_z};
  }
}

}  // namespace scan

}  // namespace
}  // namespace symconv
