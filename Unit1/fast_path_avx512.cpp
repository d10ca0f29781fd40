// The fast path's kernel for processors with AVX-512BW: the vector operations
// of fast_path_kernel.h on a whole 64-byte window, each compare made into a
// mask register, which is the window's mask as it stands (a compare after an
// AND is one masked compare); the steps of 32 bytes (a candidate's columns
// 1-32, its name) on the AVX2 operations. This file alone is built for these
// instruction sets (CMakeLists.txt), and is used only on a processor that has
// them all and a system that saves their registers (fast_path.cpp). The tests also build it
// over portable operations of the same meaning, where the processor lacks
// them (tests/support/avx512_stand_in.cpp).
#if !(defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX2__) && defined(__BMI__) && \
      defined(__POPCNT__)) &&                                                                   \
    !defined(SYMCONV_PORTABLE_VECTORS)
#error "fast_path_avx512.cpp is built for AVX-512F, AVX-512BW, AVX2, BMI1 and POPCNT"
#endif

#include "Unit1/fast_path_avx2_ops.h"
#include "Unit1/fast_path_kernel.h"

namespace symconv {
namespace {

struct Avx512 {
  using Vec = __m512i;
  using Cmp = __mmask64;  // bit i for byte i
  using Narrow = Avx2;
  static constexpr std::size_t kWidth = 64;

  static Vec load(const char* p) { return _mm512_loadu_si512(p); }
  static Vec splat(char c) { return _mm512_set1_epi8(c); }
  static Cmp eq(Vec a, Vec b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static Cmp gt(Vec a, Vec b) { return _mm512_cmpgt_epi8_mask(a, b); }
  static Cmp and_(Cmp a, Cmp b) { return a & b; }
  static Cmp or_(Cmp a, Cmp b) { return a | b; }
  static Cmp zero() { return 0; }
  static std::uint64_t window_bits(const Cmp (&m)[1]) { return m[0]; }
  static int is_zero(Cmp m) { return m == 0; }
  static std::size_t lowest(std::uint64_t m) { return static_cast<std::size_t>(_tzcnt_u64(m)); }
};

}  // namespace

PieceResult convert_piece_avx512(const char* p, const char* q, char* out, bool look_for_ctrl_z) {
  return fast::convert_piece<Avx512>(p, q, out, look_for_ctrl_z);
}

}  // namespace symconv
