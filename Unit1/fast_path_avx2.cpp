// The fast path's kernel for processors with AVX2, BMI1 and POPCNT: this file
// alone is built for them (CMakeLists.txt), and is used only on a processor that
// has them all (fast_path.cpp).
#if !defined(__AVX2__) || !defined(__BMI__) || !defined(__POPCNT__)
#error "fast_path_avx2.cpp is built for AVX2, BMI1 and POPCNT"
#endif

#include <immintrin.h>

#include "Unit1/fast_path_kernel.h"

namespace symconv {
namespace {

struct Avx2 {
  using Seen = __m256i;

  static __m256i load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static std::uint32_t bits(__m256i v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
  }
  static __m256i is(__m256i v, char c) { return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)); }

  static Seen nothing() { return _mm256_setzero_si256(); }
  static std::size_t lowest(std::uint64_t m) { return static_cast<std::size_t>(_tzcnt_u64(m)); }
  static bool any(Seen seen) { return !_mm256_testz_si256(seen, seen); }

  struct Pairs {
    __m256i half[2];
  };
  static Pairs pairs(const char* s, Seen& seen) {
    Pairs w;
    for (int i = 0; i < 2; ++i) {
      const __m256i c22 = load(s + 32 * i + 21);
      w.half[i] = _mm256_and_si256(is(c22, 'F'), is(load(s + 32 * i + 26), 'H'));
      seen = _mm256_or_si256(seen, is(c22, fast::kCtrlZ));
    }
    return w;
  }
  static bool none(const Pairs& a, const Pairs& b) {
    const __m256i all = _mm256_or_si256(_mm256_or_si256(a.half[0], a.half[1]),
                                        _mm256_or_si256(b.half[0], b.half[1]));
    return _mm256_testz_si256(all, all);
  }
  static std::uint64_t starts(const char* s, const Pairs& w) {
    std::uint64_t m = 0;
    for (int i = 0; i < 2; ++i) {
      const __m256i c23 =
          _mm256_cmpgt_epi8(load(s + 32 * i + 22), _mm256_set1_epi8(fast::kColumn23Above));
      m |= std::uint64_t{bits(_mm256_and_si256(w.half[i], c23))} << (32 * i);
    }
    return m;
  }

  static bool any_ctrl_z(const char* s) {
    return !_mm256_testz_si256(
        _mm256_or_si256(is(load(s), fast::kCtrlZ), is(load(s + 32), fast::kCtrlZ)),
        _mm256_set1_epi8(-1));
  }

  static unsigned lead_ok(const char* s) {
    auto table = [](const unsigned char* t) {
      return _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
    };
    using fast::kLead;
    const __m256i v = load(s);
    const __m256i folded = _mm256_or_si256(v, table(kLead.fold));
    const __m256i t1 =
        _mm256_subs_epu8(_mm256_sub_epi8(folded, table(kLead.low)), table(kLead.width));
    const __m256i t2 = _mm256_subs_epu8(_mm256_sub_epi8(v, table(kLead.low2)), table(kLead.width2));
    const __m256i failed = _mm256_min_epu8(t1, t2);  // zero in a byte that passed either test
    return static_cast<unsigned>(_mm256_testz_si256(failed, failed));  // 1 when all are zero
  }

  static std::uint32_t cr_mask(const char* s) { return bits(is(load(s), '\r')); }
  static std::uint32_t end_mask(const char* s) {
    const __m256i v = load(s);
    return bits(_mm256_or_si256(is(v, '\r'), is(v, fast::kCtrlZ)));
  }
  static void copy32(char* d, const char* s) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), load(s));
  }
};

}  // namespace

PieceResult convert_piece_avx2(const char* p, const char* q, char* out, bool look_for_ctrl_z) {
  return fast::convert_piece<Avx2>(p, q, out, look_for_ctrl_z);
}

}  // namespace symconv
