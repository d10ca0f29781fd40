// What the tests, the fuzz target and the benchmark choose of the fast path
// (fast_path.h): one variant, in pieces of a size they set, which the
// in-memory conversion (memory_stream.h) runs. The program itself takes the
// best variant there is, in pieces of the size it uses; none of this is in it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "Unit1/fast_path.h"

namespace symconv {

// The variants this build has, "lines" (none: every line through the line
// reader) first, then one per kernel ("sse2" and "avx2" on x86-64; "neon" on
// AArch64).
const std::vector<std::string_view>& fast_path_variants();

// Picks one of the variants. False, and nothing changed, when this build or
// processor cannot run it.
bool use_fast_path_variant(std::string_view name);

// The kernel of the given variant, or nullptr when this build or processor
// has none.
ConvertPiece fast_path_kernel(std::string_view name);

// The kernel of the variant chosen (nullptr: none).
ConvertPiece fast_path_kernel_in_use();

// The variant chosen and its pieces, as the conversion takes them.
const FastPath& chosen_fast_path();

// Pieces of at most `bytes` bytes (at least 1), so that piece ends fall
// everywhere.
void use_fast_path_pieces(std::size_t bytes);

// The best variant there is, in pieces of the size the program uses, as the
// program takes it (and the choice is at the start).
void use_best_fast_path();

}  // namespace symconv
