// The conversion of a listing's public symbol list into symbol records, over
// already opened line streams. No I/O of its own.
#pragma once

#include "runtime/line_reader.h"
#include "runtime/line_writer.h"

namespace symconv {

// Skips lines up to the header of the public symbol list, then writes one record
// for every later line that is a symbol line in range, in input order.
void convert_symbol_list(runtime::LineReader& in, runtime::LineWriter& out);

}  // namespace symconv
