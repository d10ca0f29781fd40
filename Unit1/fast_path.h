// The fast path of the conversion: the symbol lines among a block's whole
// buffered lines converted where they lie in the buffer, with vector
// instructions, their records written straight into the writer's fast-path
// space. The line reader stays the reference: every line the fast path does not
// take goes through it.
#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/line_reader.h"
#include "runtime/line_writer.h"

namespace symconv {

// Converts the whole lines buffered in `in`, past the header, as the
// conversion converts symbol lines, and takes them from `in` (up to a Ctrl-Z
// among them, which then ends the input). False, with nothing taken, when there
// is no fast path (this build or processor, the variant chosen), when `out`
// has no fast-path space (a console, a small buffer) or when no whole line is
// buffered. From its first call on, the Ctrl-Z among the whole lines is its to
// find.
bool convert_buffered_lines(runtime::LineReader& in, runtime::LineWriter& out);

// For tests: picks the variant, "lines" (none: every line through the line
// reader), "sse2" or "avx2". False, and nothing changed, when this build or
// processor cannot run it.
bool use_fast_path_variant(std::string_view name);

// For tests: pieces of at most `bytes` bytes (at least 1), so that piece ends
// fall everywhere.
void use_fast_path_pieces(std::size_t bytes);

// The best variant there is, in pieces of the size the program uses, as it is
// from the start.
void use_best_fast_path();

}  // namespace symconv
