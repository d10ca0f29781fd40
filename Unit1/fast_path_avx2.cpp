// The fast path's kernel for processors with AVX2, BMI1 and POPCNT: the vector
// operations of fast_path_kernel.h on 32 bytes. This file alone is built for
// those instruction sets (CMakeLists.txt), and is used only on a processor
// that has them all (fast_path.cpp).
#if !defined(__AVX2__) || !defined(__BMI__) || !defined(__POPCNT__)
#error "fast_path_avx2.cpp is built for AVX2, BMI1 and POPCNT"
#endif

#include <immintrin.h>

#include "Unit1/fast_path_kernel.h"

namespace symconv {
namespace {

struct Avx2 {
  using Vec = __m256i;
  static constexpr std::size_t kWidth = 32;

  static Vec load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p)); }
  static Vec load_table(const unsigned char* t) {
    return _mm256_load_si256(reinterpret_cast<const Vec*>(t));
  }
  static Vec splat(char c) { return _mm256_set1_epi8(c); }
  static Vec zero() { return _mm256_setzero_si256(); }
  static Vec eq(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
  static Vec gt(Vec a, Vec b) { return _mm256_cmpgt_epi8(a, b); }
  static Vec and_(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static Vec or_(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm256_sub_epi8(a, b); }
  static Vec subs(Vec a, Vec b) { return _mm256_subs_epu8(a, b); }
  static Vec min(Vec a, Vec b) { return _mm256_min_epu8(a, b); }
  static std::uint32_t bits(Vec v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
  static int is_zero(Vec v) { return _mm256_testz_si256(v, v); }
  static std::size_t lowest(std::uint64_t m) { return static_cast<std::size_t>(_tzcnt_u64(m)); }
  static void store(char* d, Vec v) { _mm256_storeu_si256(reinterpret_cast<Vec*>(d), v); }
};

}  // namespace

PieceResult convert_piece_avx2(const char* p, const char* q, char* out, bool look_for_ctrl_z) {
  return fast::convert_piece<Avx2>(p, q, out, look_for_ctrl_z);
}

}  // namespace symconv
