// The limits of text as the line reader cuts it and the fast path reads it, in
// one place, each with its reason. The fast path (Unit1/fast_path*) and the line
// reader and writer keep to them; the asserts that tie them to what the fast
// path writes stand in Unit1/fast_path.cpp.
#pragma once

#include <cstddef>

namespace runtime::text {

// A line is cut to 255 bytes; the rest of it, up to its line end, is skipped.
inline constexpr std::size_t kMaxLine = 255;

// The input ends at its first Ctrl-Z: nothing from it on is ever read.
inline constexpr char kCtrlZ = 0x1A;

// Bytes in front of the reader's buffer, the caller's, holding the last two
// bytes of the block before (zero before the first): the fast path tells a
// line start by the CR, or the CR LF, right before it, also at the buffer's
// first bytes.
inline constexpr std::size_t kFront = 2;

// Bytes past the buffered ones, the caller's too, that may be read but are
// never used: the fast path looks at column 27 of a possible line start 63
// bytes on from where it stands, 64 bytes at a time (up to 90 past the last
// line start), and ahead of it for a Ctrl-Z (up to 85). The reader keeps them
// free of CR, LF and Ctrl-Z.
inline constexpr std::size_t kSlack = 128;

// The room a line writer's fast-path space always has, when it can have one at all:
// a piece of the fast path may write, beyond what its own lines take in, up to
// two of the longest record lines (asserted in Unit1/fast_path.cpp).
inline constexpr std::size_t kFastPathRoom = 1024;

}  // namespace runtime::text
