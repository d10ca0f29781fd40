// The limits of text as the line reader cuts it, and what the reader and the
// writer promise a caller that works on their buffers in place, in one place.
#pragma once

#include <cstddef>

namespace runtime::text {

// A line is cut to 255 bytes; the rest of it, up to its line end, is skipped.
inline constexpr std::size_t kMaxLine = 255;

// The input ends at its first Ctrl-Z: nothing from it on is ever read.
inline constexpr char kCtrlZ = 0x1A;

// Bytes in front of the reader's buffer, the caller's, holding the last two
// bytes of the block before (zero before the first), so that a caller of
// buffered_lines() can tell a line start by the CR, or the CR LF, before it,
// also at the buffer's first bytes.
inline constexpr std::size_t kFront = 2;

// Bytes in front of the reader's buffer that a caller of buffered_lines() may
// read, the last kFront of them those above and the others anything: the
// caller's too, so that it may load aligned vectors from before the first
// line it looks at.
inline constexpr std::size_t kReadableFront = 16;
static_assert(kFront <= kReadableFront);

// Bytes past the buffered ones, the caller's too, that a caller of
// buffered_lines() may read but never uses, so that it may look ahead in large
// strides without a test at the end. The reader keeps them free of CR, LF and
// Ctrl-Z.
inline constexpr std::size_t kSlack = 128;

}  // namespace runtime::text
