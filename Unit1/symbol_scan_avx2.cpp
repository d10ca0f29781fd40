// The fast path for processors with AVX2 (this file is compiled for them).
#include <immintrin.h>

#include "Unit1/scan_kernel.h"

namespace symconv {
namespace {

struct Avx2 {
  using Block = __m256i;

  static Block load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }

  // Bit i is set when p[i] is a CR or a Ctrl-Z, so 64 bytes from p must be readable, even past the
  // last line.
  static std::uint64_t line_end_mask(const char* p) {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i ctrl_z = _mm256_set1_epi8(scan::kCtrlZ);
    auto bits = [&](int at) {
      const __m256i v = load(p + at);
      const __m256i hit = _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, ctrl_z));
      // The mask is a signed int, negative when byte 31 hits; widened without the unsigned cast,
      // its sign would fill the upper half.
      return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hit))};
    };
    return bits(0) | bits(32) << 32;
  }

  static int lead_ok(Block v) {
    auto table = [](const unsigned char* t) {
      return _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
    };
    using scan::kLead;
    const __m256i folded = _mm256_or_si256(v, table(kLead.fold));
    // A range test per byte: with low '0' and width 9, '7' gives 7 and saturates to 0, while '/'
    // wraps to 255 and leaves 246.
    const __m256i t1 =
        _mm256_subs_epu8(_mm256_sub_epi8(folded, table(kLead.low)), table(kLead.width));
    const __m256i t2 = _mm256_subs_epu8(_mm256_sub_epi8(v, table(kLead.low2)), table(kLead.width2));
    const __m256i failed = _mm256_min_epu8(t1, t2);  // zero in a byte that passed either test
    return _mm256_testc_si256(_mm256_setzero_si256(), failed);  // 1 when all are zero
  }

  static void copy32(char* d, const char* s) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), load(s));
  }
};

}  // namespace

// Has external linkage because symbol_scan.cpp calls it, and selects it only after has_avx2().
ScanResult scan_lines_avx2(const char* p, const char* end, char* o, char* o_end) {
  return scan::scan_lines<Avx2>(p, end, o, o_end);
}

}  // namespace symconv
