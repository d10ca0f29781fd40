// The fast path of the conversion: symbol lines taken straight from the input
// buffer and their records written straight into the output buffer.
#pragma once

#include "runtime/line_writer.h"

namespace symconv {

// Converts every whole line (one whose CR lies before `end`) from `p` on, as the
// conversion converts symbol lines, and returns the start of the first line that
// is not whole there. `p` to `end` is followed by at least 64 readable bytes.
// The writer must not flush each line.
const char* convert_whole_lines(const char* p, const char* end, runtime::LineWriter& out);

}  // namespace symconv
