// What the fast path needs of the buffers it works in, in one place, each with
// its reason and asserted against the runtime's sizes: the line reader's
// buffer (runtime/text_limits.h) and the line writer's room and carry
// (runtime/line_writer.h, runtime/block_sizes.h). Constants only, so that the
// files built for one instruction set include it too.
//
// The kernel's contract: convert_piece(p, q, out, look_for_ctrl_z)
//  - takes a piece [p, q) of whole lines' starts: every line that starts in it
//    ends with a CR before the end of the lines the reader buffered, so that
//    the kernel, which follows a symbol line's name to its CR, never reads a
//    line the reader has not buffered whole;
//  - reads from p - kBytesBefore to the CR that ends the last line starting
//    in [p, q) and the kTailAfterCr bytes after it (it tests 32 bytes at a
//    time), or to q + kBytesAfter where that is further; it writes nothing
//    there;
//  - writes the records of the symbol lines in range that start in [p, q),
//    from `out` on, which must have room for q - p + kSpill bytes;
//  - with look_for_ctrl_z, first tells whether a Ctrl-Z lies in
//    [p + kUnlookedBefore, q + kLookedAfter) and then converts nothing
//    (Stop::ctrl_z_ahead); a Ctrl-Z in the name of a line it converts ends the
//    line and the input there (Stop::ctrl_z).
// The entry (fast_path.cpp) gives it only whole lines, looks for a Ctrl-Z in
// the first kUnlookedBefore bytes itself, and hands every line cut by a Ctrl-Z
// back to the line reader. The tests (tests/conversion_test.cpp) run each
// kernel on pieces placed at the very end of their allocation, so that a read
// past these bounds is caught under the address sanitizer; the fuzz target runs
// them on every cut of every input.
#pragma once

#include <algorithm>
#include <cstddef>

#include "Unit1/listing_layout.h"
#include "runtime/block_sizes.h"
#include "runtime/line_writer.h"
#include "runtime/text_limits.h"

namespace symconv::fast_path {

// A line start is told by the CR, or the CR LF, right before it. Pass 1's
// windows start where column 22 of their first line start lies on a boundary
// of the vector's width, up to kWidestVector - 1 bytes before p, and read from
// that column on.
inline constexpr std::size_t kWidestVector = 32;
inline constexpr std::size_t kBytesBefore =
    std::max<std::size_t>(2, kWidestVector - 1 - (layout::kPrefixColumn - 1));
static_assert(2 <= runtime::text::kFront && kBytesBefore <= runtime::text::kReadableFront);

// Pass 1 tests 64 possible line starts at a time at columns 22 to 27, and the
// last window of a piece starts below q: up to q + 63 + 26 bytes are loaded,
// 16 at a time. The Ctrl-Z test after the piece reads q + 21 to q + 84.
inline constexpr std::size_t kLookedAfter = 85;
inline constexpr std::size_t kBytesAfter = 90;
static_assert(kLookedAfter <= kBytesAfter && kBytesAfter <= runtime::text::kSlack);

// A name is searched for its CR 32 bytes at a time: up to 31 bytes after the
// CR are read, which the slack after the buffered lines holds.
inline constexpr std::size_t kTailAfterCr = 31;
static_assert(kTailAfterCr <= runtime::text::kSlack);

// The Ctrl-Z test of pass 1 starts at column 22 of the piece's first window;
// what lies before it the entry searches.
inline constexpr std::size_t kUnlookedBefore = layout::kPrefixColumn - 1;

// A piece writes, beyond the bytes its own lines take in, up to two of the
// longest record lines: each record is written whole, kept or not, before the
// output moves on, and a record is never longer than its line with its end.
inline constexpr std::size_t kSpill = 2 * layout::kMaxRecordLine;
static_assert(kSpill < runtime::LineWriter::kRoom);

// A piece is 16 KiB of the buffered lines, or less where the writer has less
// room: its list of candidates stays in the first-level cache, and the
// writer's carry holds what it writes past a full block.
inline constexpr std::size_t kPiece = 16 * 1024;
static_assert(kPiece + runtime::LineWriter::kRoom <= runtime::kOutputCarry);

// The most line starts a piece may have: the kernel's list of candidates, on
// its stack, has room for one per byte.
inline constexpr std::size_t kMaxPiece = 32 * 1024;
static_assert(kPiece <= kMaxPiece);

}  // namespace symconv::fast_path
