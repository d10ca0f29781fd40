// The loop of the fast path, over a vector instruction set given as `Simd`:
//   Simd::cr_mask(p)   bit i set when p[i] is a CR, for i in 0..63
//   Simd::lead_ok(p)   columns 1-27 at p are those of a symbol line in range
//   Simd::copy32(d, s) copies 32 bytes
// Included by one source file per instruction set, each compiled for its own;
// everything here has internal linkage, so that no copy built for one set can
// stand in for another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace symconv {
namespace {

constexpr std::size_t kScanMaxLine = 255;
constexpr std::size_t kScanNameColumn = 32;
constexpr std::uint64_t kScanSuffix = 0x0A0D33202C293328ull;  // "(3), 3" CR LF, little-endian

inline std::uint32_t scan_load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void scan_store64(char* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// Converts the lines from p on whose CR lies before `end`, writing their records
// from `o` on, and stops at the first line that is not whole or when `o` has
// passed `o_limit` (each record takes at most o_limit's distance to the end of
// the output buffer). Returns where it stopped; `o` is moved past the records.
// 64 bytes past `end` and 238 bytes past `o_limit` may be read and written.
template <class Simd>
const char* scan_lines(const char* p, const char* end, char*& out, const char* o_limit) {
  char* o = out;
  const char* window = p;  // the line ends are taken 64 bytes at a time from here
  std::uint64_t crs = Simd::cr_mask(window);
  while (o <= o_limit) {
    while (crs == 0) {
      window += 64;
      if (window >= end) goto done;
      crs = Simd::cr_mask(window);
    }
    const char* c = window + __builtin_ctzll(crs);
    crs &= crs - 1;
    if (c >= end) break;  // the line goes on past the buffered bytes

    std::size_t len = static_cast<std::size_t>(c - p);
    if (len > kScanMaxLine) len = kScanMaxLine;
    const bool keep = (len >= kScanNameColumn) & Simd::lead_ok(p);

    // The record, written whether or not it is kept. The digits in upper case:
    // of the hex digits only the letters have bit 40 hex set.
    const std::size_t keep_mask = std::size_t{0} - keep;
    const std::size_t name_len = (len - (kScanNameColumn - 1)) & keep_mask;
    const std::uint32_t digits = scan_load32(p + 22);
    const std::uint32_t upper = digits & ~((digits & 0x40404040u) >> 1);
    scan_store64(o, 'F' | std::uint64_t{upper} << 8 | std::uint64_t{','} << 40);
    const char* name = p + (kScanNameColumn - 1);
    Simd::copy32(o + 6, name);
    for (std::size_t i = 32; i < name_len; i += 32) Simd::copy32(o + 6 + i, name + i);
    scan_store64(o + 6 + name_len, kScanSuffix);
    o += (6 + name_len + 8) & keep_mask;

    p = c + 1;
    if (p < end && *p == '\n') ++p;
  }
done:
  out = o;
  return p;
}

}  // namespace
}  // namespace symconv
