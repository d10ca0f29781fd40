// The fast path of the conversion: the symbol lines among a block's whole
// buffered lines converted where they lie in the buffer, with vector
// instructions, their records written straight into the writer's fast-path
// space. The line reader stays the reference: every line the fast path does not
// take goes through it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "Unit1/fast_path_piece.h"
#include "runtime/line_reader.h"
#include "runtime/line_writer.h"

namespace symconv {

// Takes the whole lines buffered in `in`, past the header, and converts them as
// the conversion converts symbol lines (up to a Ctrl-Z among them, which then
// ends the input; the line it cuts is left to the reader). False, with nothing
// taken, when there is no fast path (this build or processor, the variant
// chosen), when `out` cannot be filled in place (a console, a small buffer) or
// when no whole line is buffered. From its first call on, the Ctrl-Z among the
// buffered lines is its to find.
bool take_buffered_lines(runtime::LineReader& in, runtime::LineWriter& out);

// The variants this build has, "lines" (none: every line through the line
// reader) first, then one per kernel ("sse2" and "avx2" on x86-64, "neon" on
// AArch64). Tests, the fuzz target and the benchmark take them from here.
const std::vector<std::string_view>& fast_path_variants();

// For tests: picks one of the variants. False, and nothing changed, when this
// build or processor cannot run it.
bool use_fast_path_variant(std::string_view name);

// For tests: the kernel of the given variant, or nullptr when this build or
// processor has none.
ConvertPiece fast_path_kernel(std::string_view name);

// For tests: the kernel that take_buffered_lines() runs now (nullptr: none).
ConvertPiece fast_path_kernel_in_use();

// For tests: pieces of at most `bytes` bytes (at least 1), so that piece ends
// fall everywhere.
void use_fast_path_pieces(std::size_t bytes);

// The best variant there is, in pieces of the size the program uses, as it is
// from the start.
void use_best_fast_path();

}  // namespace symconv
