// The conversion of a listing's public symbol list into symbol records, over
// already opened line streams. No I/O of its own.
#pragma once

#include "runtime/line_reader.h"
#include "runtime/line_writer.h"

namespace symconv {

// What a conversion found out about its listing, beyond its records.
struct ListingSummary {
  bool has_header = false;  // the header line was found
  // No header, and the whole listing read as one line with an LF in it: a
  // listing whose lines end in LF alone.
  bool lf_line_ends = false;
};

// Skips lines up to the header of the public symbol list, then writes one record
// for every later line that is a symbol line in range, in input order.
ListingSummary convert_symbol_list(runtime::LineReader& in, runtime::LineWriter& out);

}  // namespace symconv
