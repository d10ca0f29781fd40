// The fast path's kernel for SSE2, which every x86-64 processor has: the
// vector operations of fast_path_kernel.h on 16 bytes.
#include <emmintrin.h>

#include "Unit1/fast_path_kernel.h"

namespace symconv {
namespace {

struct Sse2 {
  using Vec = __m128i;
  static constexpr std::size_t kWidth = 16;
  // Measured: 2 to 7% more time; a 16-byte load crosses a cache line less often.
  static constexpr bool kAlignedWindows = false;

  static Vec load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const Vec*>(p)); }
  static Vec load_table(const unsigned char* t) {
    // An aligned load: t must lie on a 16-byte boundary or the processor faults, unlike load()
    // above.
    return _mm_load_si128(reinterpret_cast<const Vec*>(t));
  }
  static Vec splat(char c) { return _mm_set1_epi8(c); }
  static Vec zero() { return _mm_setzero_si128(); }
  static Vec eq(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
  // Compares as signed bytes, so 0x80 to 0xFF rank below 0x00.
  static Vec gt(Vec a, Vec b) { return _mm_cmpgt_epi8(a, b); }
  static Vec and_(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static Vec or_(Vec a, Vec b) { return _mm_or_si128(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm_sub_epi8(a, b); }
  // Unsigned and stops at 0: 5 - 9 gives 0, where sub() wraps to 252.
  static Vec subs(Vec a, Vec b) { return _mm_subs_epu8(a, b); }
  static Vec min(Vec a, Vec b) { return _mm_min_epu8(a, b); }
  static std::uint32_t bits(Vec v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
  // Zero bytes become FF, so all 16 mask bits are set only when every byte was zero.
  static int is_zero(Vec v) { return bits(eq(v, zero())) == 0xFFFF; }
  // The builtin is undefined for 0, so bit 63 is set first: 0 gives 63, and a lower set bit still
  // wins (0x28 gives 3).
  static std::size_t lowest(std::uint64_t m) {
    return static_cast<std::size_t>(__builtin_ctzll(m | std::uint64_t{1} << 63));
  }
  static void store(char* d, Vec v) { _mm_storeu_si128(reinterpret_cast<Vec*>(d), v); }
};

}  // namespace

PieceResult convert_piece_sse2(const char* p, const char* q, char* out, bool look_for_ctrl_z) {
  return fast::convert_piece<Sse2>(p, q, out, look_for_ctrl_z);
}

}  // namespace symconv
