// The conversion of a listing's public symbol list into symbol records, over
// already opened line streams. No I/O of its own.
#pragma once

#include "Unit1/fast_path.h"
#include "Unit1/symbol_list.h"
#include "runtime/line_reader.h"
#include "runtime/line_writer.h"

namespace symconv {

// What a conversion found out about its listing, beyond its records.
struct ListingSummary {
  bool has_header = false;  // the header line was found
  // No header, and the whole listing read as one line with an LF in it: a
  // listing whose lines end in LF alone.
  bool lf_line_ends = false;
  // No header, and the input ended at a Ctrl-Z (not at its physical end).
  bool ctrl_z_end = false;
  // No header: what its first line looks like, which may tell why.
  FirstLine first_line = FirstLine::text;
  // The header line holds an LF: with no line after it, the listing's lines
  // end in LF alone.
  bool header_has_lf = false;
  bool lines_after_header = false;  // at least one line followed the header
  // One of the first kLayoutSearchLines lines after it had the symbol layout,
  // at any address.
  bool symbol_layout_seen = false;
  bool records_written = false;
  // The name of a record written holds an LF: the lines after the header seem
  // to end in LF alone.
  bool lf_in_name = false;
  bool operator==(const ListingSummary&) const = default;
};

// How many lines after the header are looked at one by one for the symbol
// layout before the rest goes to the fast path: a symbol list has it in its
// first line, and text that has none costs no more than these lines.
inline constexpr int kLayoutSearchLines = 1000;

// Skips lines up to the header of the public symbol list, then writes one record
// for every later line that is a symbol line in range, in input order, through
// the best fast path there is, or through `fast`.
ListingSummary convert_listing(runtime::LineReader& in, runtime::LineWriter& out);
ListingSummary convert_listing(runtime::LineReader& in, runtime::LineWriter& out,
                               const FastPath& fast);

}  // namespace symconv
