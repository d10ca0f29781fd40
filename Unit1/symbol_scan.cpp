// One pass over the buffered lines, with few branches: the line ends are found
// 64 bytes at a time, the symbol-line tests are combined into one flag, and the
// record is written in place whatever the flag and kept only when it is set.
#include "Unit1/symbol_scan.h"

#include <cstdint>
#include <cstring>

#include "Unit1/symbol_list.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace symconv {
namespace {

inline std::uint32_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void store64(char* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

constexpr std::uint64_t kSuffix = [] {  // "(3), 3" CR LF, as stored
  const char s[] = "(3), 3\r\n";
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[i]);
  return v;
}();
static_assert(kRecordSuffix == "(3), 3");

}  // namespace

#if defined(__SSE2__)

namespace {

// Bit i set when byte i of the 64 at p is a CR.
inline std::uint64_t cr_mask(const char* p) {
  const __m128i cr = _mm_set1_epi8('\r');
  auto bits = [&](int at) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr))));
  };
  return bits(0) | bits(16) << 16 | bits(32) << 32 | bits(48) << 48;
}

// Columns 1 to 27 of a symbol line in range, tested in two 16-byte vectors:
// columns 1-16 are blanks; of columns 17-32, lane i must lie strictly between
// low[i] and high[i] (lanes 6-9 taken in lower case), or, in lanes 7-9, be a
// decimal digit; lanes 11-15 are not tested. Bytes from 80 hex on compare as
// negative and so fail every lane.
//   lanes 0-4 blanks, 5 'F', 6 'e'/'f', 7-9 hex digits, 10 'H'.
struct LeadTest {
  __m128i blanks = _mm_set1_epi8(' ');
  __m128i lower = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0x20, 0x20, 0x20, 0x20, 0, 0, 0, 0, 0, 0);
  __m128i low = _mm_setr_epi8(' ' - 1, ' ' - 1, ' ' - 1, ' ' - 1, ' ' - 1, 'F' - 1, 'e' - 1,
                              'a' - 1, 'a' - 1, 'a' - 1, 'H' - 1, 0, 0, 0, 0, 0);
  __m128i high = _mm_setr_epi8(' ' + 1, ' ' + 1, ' ' + 1, ' ' + 1, ' ' + 1, 'F' + 1, 'f' + 1,
                               'f' + 1, 'f' + 1, 'f' + 1, 'H' + 1, 0, 0, 0, 0, 0);
  __m128i digit_lanes = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0);
  __m128i untested = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1);
  __m128i below_0 = _mm_set1_epi8('0' - 1);
  __m128i above_9 = _mm_set1_epi8('9' + 1);

  bool operator()(const char* p) const {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i x = _mm_or_si128(v1, lower);
    const __m128i in_range = _mm_and_si128(_mm_cmpgt_epi8(x, low), _mm_cmpgt_epi8(high, x));
    const __m128i digit = _mm_and_si128(
        digit_lanes, _mm_and_si128(_mm_cmpgt_epi8(v1, below_0), _mm_cmpgt_epi8(above_9, v1)));
    const __m128i second = _mm_or_si128(_mm_or_si128(in_range, digit), untested);
    const __m128i all = _mm_and_si128(_mm_cmpeq_epi8(v0, blanks), second);
    return _mm_movemask_epi8(all) == 0xFFFF;
  }
};

}  // namespace

const char* convert_whole_lines(const char* p, const char* end, runtime::LineWriter& out) {
  const LeadTest lead_test;
  char* o = out.cursor();
  char* const o_limit = out.end() - (kMaxRecord + 2);
  const char* window = p;  // the line ends are taken 64 bytes at a time from here
  std::uint64_t crs = cr_mask(window);
  for (;;) {
    while (crs == 0) {
      window += 64;
      if (window >= end) goto done;
      crs = cr_mask(window);
    }
    const char* c = window + __builtin_ctzll(crs);
    crs &= crs - 1;
    if (c >= end) break;  // the line goes on past the buffered bytes

    {
      std::size_t len = static_cast<std::size_t>(c - p);
      if (len > kMaxLine) len = kMaxLine;
      const bool keep = (len >= kNameColumn) & lead_test(p);

      if (o > o_limit) {
        out.commit(o);
        out.flush();
        o = out.cursor();
      }
      // The record, written whether or not it is kept. The digits in upper case:
      // of the hex digits only the letters have bit 40 hex set.
      const std::size_t keep_mask = std::size_t{0} - keep;
      const std::size_t name_len = (len - (kNameColumn - 1)) & keep_mask;
      const std::uint32_t digits = load32(p + 22);
      const std::uint32_t upper = digits & ~((digits & 0x40404040u) >> 1);
      store64(o, 'F' | std::uint64_t{upper} << 8 | std::uint64_t{','} << 40);
      const char* name = p + (kNameColumn - 1);
      std::memcpy(o + 6, name, 32);
      for (std::size_t i = 32; i < name_len; i += 32) std::memcpy(o + 6 + i, name + i, 32);
      store64(o + 6 + name_len, kSuffix);
      o += (6 + name_len + 8) & keep_mask;
    }

    p = c + 1;
    if (p < end && *p == '\n') ++p;
  }
done:
  out.commit(o);
  return p;
}

#else  // no SSE2: line by line

const char* convert_whole_lines(const char* p, const char* end, runtime::LineWriter& out) {
  while (p < end) {
    const char* c = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
    if (!c) break;
    std::size_t len = static_cast<std::size_t>(c - p);
    Symbol symbol;
    if (match_symbol_line({p, len < kMaxLine ? len : kMaxLine}, symbol)) {
      out.end_line(format_record(symbol, out.begin_line(kMaxRecord)));
    }
    p = c + 1;
    if (p < end && *p == '\n') ++p;
  }
  return p;
}

#endif

}  // namespace symconv
