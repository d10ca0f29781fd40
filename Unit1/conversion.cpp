#include "Unit1/conversion.h"

#include "Unit1/fast_path.h"
#include "Unit1/symbol_list.h"

namespace symconv {
namespace {

// Reads lines up to and including the header line of the public symbol list.
// False at the end of the input without one; `summary` tells what was seen.
bool skip_to_header(runtime::LineReader& in, ListingSummary& summary) {
  std::size_t lines_before = 0;
  bool first_line_has_lf = false;
  while (!in.at_end()) {
    const std::string_view line = in.read_line();
    if (is_header_line(line)) return summary.has_header = true;
    if (lines_before++ == 0) first_line_has_lf = line.find('\n') != std::string_view::npos;
  }
  summary.lf_line_ends = lines_before == 1 && first_line_has_lf;
  return false;
}

}  // namespace

ListingSummary convert_symbol_list(runtime::LineReader& in, runtime::LineWriter& out) {
  ListingSummary summary;
  if (!skip_to_header(in, summary)) return summary;
  Symbol symbol;
  while (!in.at_end()) {
    // The fast path takes the whole lines buffered; a line that runs past them,
    // or every line where there is no fast path, is matched on its own.
    if (convert_buffered_lines(in, out)) continue;
    if (match_symbol_line(in.read_line(), symbol)) {
      out.end_line(format_record(symbol, out.begin_line(kMaxRecord)));
    }
  }
  return summary;
}

}  // namespace symconv
