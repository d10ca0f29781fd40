// The fast path of the conversion: symbol lines taken straight from the input
// buffer and their records written straight into the output buffer.
#pragma once

#include <string_view>

#include "runtime/line_writer.h"

namespace symconv {

// Converts whole lines (ones whose CR lies before `end`) from `p` on, as the
// conversion converts symbol lines, and returns the start of the first line it
// left: one that is not whole there, or `p` itself where there is no fast path
// (the caller reads the rest line by line). `p` to `end` is followed by at least
// 64 readable bytes. The writer must not flush each line.
const char* convert_whole_lines(const char* p, const char* end, runtime::LineWriter& out);

// Picks the variant of the fast path, for tests: "lines" (none: every line
// through the line reader), "sse2" or "avx2". False, and nothing changed, when this processor cannot run it. The
// best one the processor has is used from the start.
bool use_scan_variant(std::string_view name);

}  // namespace symconv
