#include "Unit1/conversion.h"

#include "Unit1/symbol_list.h"
#include "Unit1/symbol_scan.h"

namespace symconv {

ListingSummary convert_symbol_list(runtime::LineReader& in, runtime::LineWriter& out) {
  ListingSummary summary;
  std::size_t lines_before = 0;
  bool first_line_has_lf = false;
  while (!summary.has_header && !in.at_end()) {
    const std::string_view line = in.read_line();
    summary.has_header = is_header_line(line);
    if (lines_before++ == 0) first_line_has_lf = line.find('\n') != std::string_view::npos;
  }
  if (!summary.has_header) {
    summary.lf_line_ends = lines_before == 1 && first_line_has_lf;
    return summary;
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
  return summary;
}

}  // namespace symconv
