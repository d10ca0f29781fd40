// The fast path's kernel for SSE2, which every x86-64 processor has.
#include <emmintrin.h>

#include "Unit1/fast_path_kernel.h"

namespace symconv {
namespace {

struct Sse2 {
  using Seen = __m128i;

  static __m128i load(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static std::uint32_t bits(__m128i v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
  static __m128i is(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }

  static Seen nothing() { return _mm_setzero_si128(); }
  static std::size_t lowest(std::uint64_t m) {
    return static_cast<std::size_t>(__builtin_ctzll(m | std::uint64_t{1} << 63));
  }
  static bool any(Seen seen) { return bits(seen) != 0; }

  struct Pairs {
    __m128i quarter[4];
  };
  static Pairs pairs(const char* s, Seen& seen) {
    Pairs w;
    for (int i = 0; i < 4; ++i) {
      const __m128i c22 = load(s + 16 * i + 21);
      w.quarter[i] = _mm_and_si128(is(c22, 'F'), is(load(s + 16 * i + 26), 'H'));
      seen = _mm_or_si128(seen, is(c22, fast::kCtrlZ));
    }
    return w;
  }
  static bool none(const Pairs& a, const Pairs& b) {
    __m128i all = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) all = _mm_or_si128(all, _mm_or_si128(a.quarter[i], b.quarter[i]));
    return bits(all) == 0;
  }
  static std::uint64_t starts(const char* s, const Pairs& w) {
    std::uint64_t m = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i c23 =
          _mm_cmpgt_epi8(load(s + 16 * i + 22), _mm_set1_epi8(fast::kColumn23Above));
      m |= std::uint64_t{bits(_mm_and_si128(w.quarter[i], c23))} << (16 * i);
    }
    return m;
  }

  static bool any_ctrl_z(const char* s) {
    __m128i hit = _mm_setzero_si128();
    for (int at = 0; at < 64; at += 16) hit = _mm_or_si128(hit, is(load(s + at), fast::kCtrlZ));
    return bits(hit) != 0;
  }

  // Columns 1-16 are blanks; columns 17-32 pass the tests of kLead.
  static unsigned lead_ok(const char* s) {
    auto table = [](const unsigned char* t) {
      return _mm_load_si128(reinterpret_cast<const __m128i*>(t + 16));
    };
    using fast::kLead;
    const __m128i hi = load(s + 16);
    const __m128i folded = _mm_or_si128(hi, table(kLead.fold));
    const __m128i t1 = _mm_subs_epu8(_mm_sub_epi8(folded, table(kLead.low)), table(kLead.width));
    const __m128i t2 = _mm_subs_epu8(_mm_sub_epi8(hi, table(kLead.low2)), table(kLead.width2));
    const __m128i passed_hi = _mm_cmpeq_epi8(_mm_min_epu8(t1, t2), _mm_setzero_si128());
    const __m128i passed_lo = is(load(s), ' ');
    return static_cast<unsigned>(bits(_mm_and_si128(passed_lo, passed_hi)) == 0xFFFF);
  }

  static std::uint32_t cr_mask(const char* s) {
    return bits(is(load(s), '\r')) | bits(is(load(s + 16), '\r')) << 16;
  }
  static std::uint32_t end_mask(const char* s) {
    auto ends = [](__m128i v) { return bits(_mm_or_si128(is(v, '\r'), is(v, fast::kCtrlZ))); };
    return ends(load(s)) | ends(load(s + 16)) << 16;
  }
  static void copy32(char* d, const char* s) { std::memcpy(d, s, 32); }
};
static_assert(layout::kBlankColumns >= 16);

}  // namespace

PieceResult convert_piece_sse2(const char* p, const char* q, char* out, bool look_for_ctrl_z) {
  return fast::convert_piece<Sse2>(p, q, out, look_for_ctrl_z);
}

}  // namespace symconv
