// The vector operations of fast_path_kernel.h on 32 bytes, with AVX2 and
// BMI1: the AVX2 kernel's (fast_path_avx2.cpp). Included only by files built
// for those instruction sets.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace symconv {
namespace {

struct Avx2 {
  using Vec = __m256i;
  static constexpr std::size_t kWidth = 32;
  // Measured: in memory, 2 to 12% less time on every kind of listing.
  static constexpr bool kAlignedWindows = true;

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
}  // namespace symconv
