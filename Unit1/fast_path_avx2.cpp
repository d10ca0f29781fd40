// The fast path's kernel for processors with AVX2, BMI1 and POPCNT: the vector
// operations of fast_path_avx2_ops.h. This file alone is built for those
// instruction sets (CMakeLists.txt), and is used only on a processor that has
// them all (fast_path.cpp).
#if !defined(__AVX2__) || !defined(__BMI__) || !defined(__POPCNT__)
#error "fast_path_avx2.cpp is built for AVX2, BMI1 and POPCNT"
#endif

#include "Unit1/fast_path_avx2_ops.h"
#include "Unit1/fast_path_kernel.h"

namespace symconv {

PieceResult convert_piece_avx2(const char* p, const char* q, char* out, bool look_for_ctrl_z) {
  return fast::convert_piece<Avx2>(p, q, out, look_for_ctrl_z);
}

}  // namespace symconv
