// The fast path of the conversion: the symbol lines among a block's whole
// buffered lines converted where they lie in the buffer, with vector
// instructions, their records written straight into the writer's fast-path
// space. The line reader stays the reference: every line the fast path does not
// take goes through it.
#pragma once

#include <cstddef>
#include "Unit1/fast_path_piece.h"
#include "runtime/line_reader.h"
#include "runtime/line_writer.h"

namespace symconv {

// A kernel, or none (every line through the line reader), and the size of the
// pieces it converts at a time.
struct FastPath {
  ConvertPiece kernel;
  std::size_t piece;
};

// The best kernel this build and processor have, in pieces of the size the
// program uses.
const FastPath& best_fast_path();

// Takes the whole lines buffered in `in`, past the header, and converts them
// with `fast` as the conversion converts symbol lines (up to a Ctrl-Z among
// them, which then ends the input; the line it cuts is left to the reader).
// False, with nothing taken, when `fast` has no kernel, when `out` cannot be
// filled in place (a console, a small buffer) or
// when no whole line is buffered. From its first call on, the Ctrl-Z among the
// buffered lines is its to find. A record whose name holds an LF sets
// `lf_in_name`.
bool take_buffered_lines(const FastPath& fast, runtime::LineReader& in, runtime::LineWriter& out,
                         bool& lf_in_name);

}  // namespace symconv
