// The AVX-512 kernel's own source (Unit1/fast_path_avx512.cpp), built over
// SIMDe's portable AVX-512 operations (here made of AVX2's), stands in for
// that kernel in the tests where the processor lacks AVX-512BW but has what
// the AVX2 kernel needs: its algorithm, its use of each operation and its
// steps of 32 bytes then run on such a processor. What it cannot show is the
// processor's own AVX-512 instructions; the tests run those where the
// processor has them.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#define SYMCONV_PORTABLE_VECTORS 1
#define convert_piece_avx512 convert_piece_avx512_stand_in
#include "Unit1/fast_path_avx512.cpp"
#undef convert_piece_avx512

#include "Unit1/fast_path_testing.h"

namespace {

const bool kStandsIn =
    symconv::fast_path_kernel("avx2") &&
    symconv::stand_in_for_fast_path_variant("avx512", symconv::convert_piece_avx512_stand_in);

}  // namespace
