// What the tests, the fuzz target and the benchmark choose of the fast path
// (fast_path.h); the program itself takes the best variant there is, in pieces
// of the size it uses, from the start.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "Unit1/fast_path_piece.h"

namespace symconv {

// The variants this build has, "lines" (none: every line through the line
// reader) first, then one per kernel ("sse2", "avx2" and, but on Windows,
// "avx512" on x86-64; "neon" on AArch64).
const std::vector<std::string_view>& fast_path_variants();

// Picks one of the variants. False, and nothing changed, when this build or
// processor cannot run it.
bool use_fast_path_variant(std::string_view name);

// The kernel of the given variant, or nullptr when this build or processor
// has none (and no stand-in was given for it).
ConvertPiece fast_path_kernel(std::string_view name);

// Where the processor cannot run the variant `name`, the two above take
// `kernel` for it: that kernel's own source built over portable operations of
// the same meaning, so that its algorithm runs in the tests on any processor.
// The program itself never takes a stand-in (use_best_fast_path() does not).
// False when the build has no such variant.
bool stand_in_for_fast_path_variant(std::string_view name, ConvertPiece kernel);

// True when the variant runs through its stand-in on this processor.
bool fast_path_variant_stood_in(std::string_view name);

// The kernel that take_buffered_lines() runs now (nullptr: none).
ConvertPiece fast_path_kernel_in_use();

// Pieces of at most `bytes` bytes (at least 1), so that piece ends fall
// everywhere.
void use_fast_path_pieces(std::size_t bytes);

// The best variant there is, in pieces of the size the program uses, as it is
// from the start.
void use_best_fast_path();

}  // namespace symconv
