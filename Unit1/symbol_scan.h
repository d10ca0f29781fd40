// The fast path of the conversion: symbol lines taken straight from the input
// buffer and their records written straight into the output buffer.
#pragma once

#include <string_view>

#include "runtime/line_reader.h"
#include "runtime/line_writer.h"

namespace symconv {

// True when this build and processor have a fast path (the variant chosen).
bool has_fast_path();

// Converts the whole lines given, as the conversion converts symbol lines, into
// the bulk space of `out`, which must not flush each line. Returns how far they
// were taken, for LineReader::take(): all of them, unless there is no fast path
// or a Ctrl-Z among them ends the input (`ctrl_z`: `upto` is that Ctrl-Z, for
// LineReader::take_to_ctrl_z()). The lines may hold a Ctrl-Z (LineReader::defer_ctrl_z).
struct Taken {
  const char* upto;
  bool after_cr;
  bool ctrl_z;
};
Taken convert_whole_lines(runtime::LineReader::WholeLines lines, runtime::LineWriter& out);

// Picks the variant of the fast path, for tests: "lines" (none: every line
// through the line reader), "sse2" or "avx2". False, and nothing changed, when
// this build or processor cannot run it. The best one there is is used from the
// start.
bool use_scan_variant(std::string_view name);

}  // namespace symconv
