#include "Unit1/conversion.h"

#include "Unit1/symbol_list.h"
#include "Unit1/symbol_scan.h"

namespace symconv {

void convert_symbol_list(runtime::LineReader& in, runtime::LineWriter& out) {
  int phase = 1;  // 1: looking for the header line, 2: reading symbol lines
  while (!in.at_end() && phase == 1) {
    if (is_header_line(in.read_line())) phase = 2;
  }
  const bool in_place = has_fast_path() && !out.flushes_each_line();
  if (in_place) in.defer_ctrl_z();  // the fast path looks at every byte anyway
  Symbol symbol;
  while (!in.at_end()) {
    if (in_place) {
      // The lines wholly in the buffer at once; a line that runs past it goes
      // through the line reader.
      const runtime::LineReader::WholeLines lines = in.whole_lines();
      if (lines.begin != lines.end) {
        const Taken taken = convert_whole_lines(lines, out);
        if (taken.ctrl_z) {
          in.take_to_ctrl_z(taken.upto);
        } else {
          in.take(taken.upto, taken.after_cr);
        }
        continue;
      }
    }
    if (match_symbol_line(in.read_line(), symbol)) {
      out.end_line(format_record(symbol, out.begin_line(kMaxRecord)));
    }
  }
}

}  // namespace symconv
