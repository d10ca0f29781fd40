// The sizes of the blocks the text files read and write, and where their
// buffers start.
#pragma once

#include <cstddef>

namespace runtime {

// The listing is read in blocks of 128 KiB: each read costs the system little
// per byte at that size, and a block still sits in the processor's second-level
// cache while it is converted. Larger blocks measured no faster.
inline constexpr std::size_t kInputBlock = 128 * 1024;

// Records are written in blocks of 64 KiB: a write costs the system about five
// times what a read of the same size does, and blocks of this size or larger all
// cost the same per byte.
inline constexpr std::size_t kOutputBlock = 64 * 1024;

// The output buffer holds one block and, past it, what a caller that writes
// lines in place may write beyond a full block before it is written out (the
// conversion's needs are asserted against it where they are stated). What is
// carried past a block moves to the front once the block is written.
inline constexpr std::size_t kOutputCarry = 20 * 1024;
inline constexpr std::size_t kOutputBuffer = kOutputBlock + kOutputCarry;

// Every block starts on a cache line, the alignment a copy of the system's
// into or out of it wants; measured here (2027-01-03, reads of 128 KiB and
// writes of 64 KiB in tmpfs), one that starts 16 to 2048 bytes past a page
// costs what one on a page does. A text file's fields, and the first bytes of
// its block, so share a page: a small run touches one page of it, not three.
inline constexpr std::size_t kBlockAlignment = 64;

inline constexpr std::size_t kPageSize = 4096;

}  // namespace runtime
