// The fast path's kernel for AArch64 Advanced SIMD (NEON), which every AArch64
// processor has: the vector operations of fast_path_kernel.h on 16 bytes.
#include <arm_neon.h>

#include "Unit1/fast_path_kernel.h"

namespace symconv {
namespace {

struct Neon {
  using Vec = uint8x16_t;
  static constexpr std::size_t kWidth = 16;
  // Not shown to pay on any processor here (only an emulator), and it adds
  // the instructions of a window to each piece.
  static constexpr bool kAlignedWindows = false;

  static Vec load(const char* p) { return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p)); }
  static Vec load_table(const unsigned char* t) { return vld1q_u8(t); }
  static Vec splat(char c) { return vdupq_n_u8(static_cast<std::uint8_t>(c)); }
  static Vec zero() { return vdupq_n_u8(0); }
  static Vec eq(Vec a, Vec b) { return vceqq_u8(a, b); }
  static Vec gt(Vec a, Vec b) { return vcgtq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b)); }
  static Vec and_(Vec a, Vec b) { return vandq_u8(a, b); }
  static Vec or_(Vec a, Vec b) { return vorrq_u8(a, b); }
  static Vec sub(Vec a, Vec b) { return vsubq_u8(a, b); }
  static Vec subs(Vec a, Vec b) { return vqsubq_u8(a, b); }
  static Vec min(Vec a, Vec b) { return vminq_u8(a, b); }
  // NEON has no byte mask: each byte's top bit, moved to its place in its
  // half, the halves summed across.
  static std::uint32_t bits(Vec v) {
    static constexpr std::int8_t kPlaces[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
    const uint8x16_t placed = vshlq_u8(vshrq_n_u8(v, 7), vld1q_s8(kPlaces));
    return static_cast<std::uint32_t>(vaddv_u8(vget_low_u8(placed))) |
           static_cast<std::uint32_t>(vaddv_u8(vget_high_u8(placed))) << 8;
  }
  // A window's four vectors of 00 and FF bytes at once: each byte keeps the
  // bit of its place in its group of 8, and three rounds of pairwise adds sum
  // each group into one byte of the mask.
  static constexpr std::uint8_t kPlace[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                              1, 2, 4, 8, 16, 32, 64, 128};
  static std::uint64_t window_bits(const Vec (&v)[4]) {
    const uint8x16_t place = vld1q_u8(kPlace);
    const uint8x16_t a = vpaddq_u8(vandq_u8(v[0], place), vandq_u8(v[1], place));
    const uint8x16_t b = vpaddq_u8(vandq_u8(v[2], place), vandq_u8(v[3], place));
    const uint8x16_t ab = vpaddq_u8(a, b);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(ab, ab)), 0);
  }
  // The same for 32 bytes: the sums of a third round fill the lowest four.
  static std::uint32_t bits32(const Vec (&v)[2]) {
    const uint8x16_t place = vld1q_u8(kPlace);
    const uint8x16_t a = vpaddq_u8(vandq_u8(v[0], place), vandq_u8(v[1], place));
    const uint8x16_t aa = vpaddq_u8(a, a);
    return vgetq_lane_u32(vreinterpretq_u32_u8(vpaddq_u8(aa, aa)), 0);
  }
  static int is_zero(Vec v) { return vmaxvq_u8(v) == 0; }
  // RBIT and CLZ, which gives 64 for 0 (__builtin_ctzll would not be
  // defined there, and needs a bit set first).
  static std::size_t lowest(std::uint64_t m) {
    std::uint64_t n;
    asm("rbit %0, %1\n\tclz %0, %0" : "=r"(n) : "r"(m));
    return static_cast<std::size_t>(n);
  }
  static void store(char* d, Vec v) { vst1q_u8(reinterpret_cast<std::uint8_t*>(d), v); }
};

}  // namespace

PieceResult convert_piece_neon(const char* p, const char* q, char* out, bool look_for_ctrl_z) {
  return fast::convert_piece<Neon>(p, q, out, look_for_ctrl_z);
}

}  // namespace symconv
