// The fast path for processors with AVX2 (this file is compiled for them).
#include <immintrin.h>

#include "Unit1/scan_kernel.h"

namespace symconv {
namespace {

struct Avx2 {
  static std::uint64_t cr_mask(const char* p) {
    const __m256i cr = _mm256_set1_epi8('\r');
    auto bits = [&](int at) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(
          _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr))));
    };
    return bits(0) | bits(32) << 32;
  }

  // Lane i (column i + 1) lies strictly between low[i] and high[i], lanes 22-25
  // taken in lower case, or, in lanes 23-25, is a decimal digit; lanes 27-31 are
  // not tested. Bytes from 80 hex on compare as negative and fail every lane.
  static bool lead_ok(const char* p) {
    const __m256i lower = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0x20, 0x20, 0x20, 0x20, 0, 0, 0, 0, 0, 0);
    constexpr char b = ' ';
    const __m256i low = _mm256_setr_epi8(b - 1, b - 1, b - 1, b - 1, b - 1, b - 1, b - 1, b - 1,
                                         b - 1, b - 1, b - 1, b - 1, b - 1, b - 1, b - 1, b - 1,
                                         b - 1, b - 1, b - 1, b - 1, b - 1, 'F' - 1, 'e' - 1,
                                         'a' - 1, 'a' - 1, 'a' - 1, 'H' - 1, 0, 0, 0, 0, 0);
    const __m256i high = _mm256_setr_epi8(b + 1, b + 1, b + 1, b + 1, b + 1, b + 1, b + 1, b + 1,
                                          b + 1, b + 1, b + 1, b + 1, b + 1, b + 1, b + 1, b + 1,
                                          b + 1, b + 1, b + 1, b + 1, b + 1, 'F' + 1, 'f' + 1,
                                          'f' + 1, 'f' + 1, 'f' + 1, 'H' + 1, 0, 0, 0, 0, 0);
    const __m256i digit_lanes =
        _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1,
                         -1, -1, 0, 0, 0, 0, 0, 0);
    const __m256i untested =
        _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0, 0, 0, -1, -1, -1, -1, -1);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i x = _mm256_or_si256(v, lower);
    const __m256i in_range =
        _mm256_and_si256(_mm256_cmpgt_epi8(x, low), _mm256_cmpgt_epi8(high, x));
    const __m256i digit = _mm256_and_si256(
        digit_lanes, _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8('0' - 1)),
                                      _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), v)));
    const __m256i all = _mm256_or_si256(_mm256_or_si256(in_range, digit), untested);
    return _mm256_movemask_epi8(all) == -1;
  }

  static void copy32(char* d, const char* s) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
  }
};

}  // namespace

const char* scan_lines_avx2(const char* p, const char* end, char*& o, const char* o_limit) {
  return scan_lines<Avx2>(p, end, o, o_limit);
}

}  // namespace symconv
