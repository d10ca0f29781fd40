// The fast path's variants as this build has them, for the choice of the best
// one (fast_path.cpp) and for the tests, which run each in turn.
#pragma once

#include <span>
#include <string_view>

#include "Unit1/fast_path_piece.h"

namespace symconv {

// A variant: its name, its kernel ("lines" has none: every line goes through
// the line reader) and whether this processor runs it.
struct FastPathVariant {
  std::string_view name;
  ConvertPiece kernel;
  bool (*supported)();
};

// From the plainest to the best: "lines" first, then one per kernel ("sse2"
// and "avx2" on x86-64; "neon" on AArch64). A build without vector
// instructions (or big-endian) has "lines" alone.
std::span<const FastPathVariant> fast_path_variant_table();

}  // namespace symconv
