// The fast path: the line ends are found 64 bytes at a time, the symbol-line
// tests are combined into one flag, and every record is written in place whatever
// the flag and kept only when it is set. One loop (scan_kernel.h), built for SSE2
// here and for AVX2 in symbol_scan_avx2.cpp, chosen once by what the processor has.
#include "Unit1/symbol_scan.h"

#include "Unit1/symbol_list.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>

#include "Unit1/scan_kernel.h"
#define SYMCONV_VECTOR_SCAN 1
#endif

namespace symconv {

#if SYMCONV_VECTOR_SCAN

const char* scan_lines_avx2(const char* p, const char* end, char*& o, const char* o_limit);

namespace {

struct Sse2 {
  static std::uint64_t cr_mask(const char* p) {
    const __m128i cr = _mm_set1_epi8('\r');
    auto bits = [&](int at) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      return static_cast<std::uint64_t>(
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr))));
    };
    return bits(0) | bits(16) << 16 | bits(32) << 32 | bits(48) << 48;
  }

  // Columns 1-16 are blanks. Of columns 17-32, lane i lies strictly between
  // low[i] and high[i] (lanes 6-9 taken in lower case), or, in lanes 7-9, is a
  // decimal digit; lanes 11-15 are not tested:
  //   lanes 0-4 blanks, 5 'F', 6 'e'/'f', 7-9 hex digits, 10 'H'.
  // Bytes from 80 hex on compare as negative and fail every lane.
  static bool lead_ok(const char* p) {
    const __m128i lower = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0x20, 0x20, 0x20, 0x20, 0, 0, 0, 0, 0, 0);
    const __m128i low = _mm_setr_epi8(' ' - 1, ' ' - 1, ' ' - 1, ' ' - 1, ' ' - 1, 'F' - 1,
                                      'e' - 1, 'a' - 1, 'a' - 1, 'a' - 1, 'H' - 1, 0, 0, 0, 0, 0);
    const __m128i high = _mm_setr_epi8(' ' + 1, ' ' + 1, ' ' + 1, ' ' + 1, ' ' + 1, 'F' + 1,
                                       'f' + 1, 'f' + 1, 'f' + 1, 'f' + 1, 'H' + 1, 0, 0, 0, 0, 0);
    const __m128i digit_lanes = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0);
    const __m128i untested = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1);
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i x = _mm_or_si128(v1, lower);
    const __m128i in_range = _mm_and_si128(_mm_cmpgt_epi8(x, low), _mm_cmpgt_epi8(high, x));
    const __m128i digit =
        _mm_and_si128(digit_lanes, _mm_and_si128(_mm_cmpgt_epi8(v1, _mm_set1_epi8('0' - 1)),
                                                 _mm_cmpgt_epi8(_mm_set1_epi8('9' + 1), v1)));
    const __m128i second = _mm_or_si128(_mm_or_si128(in_range, digit), untested);
    const __m128i all = _mm_and_si128(_mm_cmpeq_epi8(v0, _mm_set1_epi8(' ')), second);
    return _mm_movemask_epi8(all) == 0xFFFF;
  }

  static void copy32(char* d, const char* s) { std::memcpy(d, s, 32); }
};

const char* scan_lines_sse2(const char* p, const char* end, char*& o, const char* o_limit) {
  return scan_lines<Sse2>(p, end, o, o_limit);
}

using ScanLines = const char* (*)(const char*, const char*, char*&, const char*);

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

ScanLines g_scan_lines = has_avx2() ? scan_lines_avx2 : scan_lines_sse2;

}  // namespace

const char* convert_whole_lines(const char* p, const char* end, runtime::LineWriter& out) {
  static_assert(kScanMaxLine == kMaxLine && kScanNameColumn == kNameColumn);
  static_assert(kRecordSuffix == "(3), 3");
  if (!g_scan_lines) return p;  // each line then goes through the line reader
  const char* const o_limit = out.end() - (kMaxRecord + 2);
  for (;;) {
    char* o = out.cursor();
    p = g_scan_lines(p, end, o, o_limit);
    out.commit(o);
    if (o <= o_limit) return p;
    out.flush();
  }
}

bool use_scan_variant(std::string_view name) {
  if (name == "lines") g_scan_lines = nullptr;
  else if (name == "sse2") g_scan_lines = scan_lines_sse2;
  else if (name == "avx2" && has_avx2()) g_scan_lines = scan_lines_avx2;
  else return false;
  return true;
}

#else

// Without vector instructions every line goes through the line reader.
const char* convert_whole_lines(const char* p, const char*, runtime::LineWriter&) { return p; }

bool use_scan_variant(std::string_view name) { return name == "lines"; }

#endif

}  // namespace symconv
