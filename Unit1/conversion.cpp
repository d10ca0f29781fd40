#include "Unit1/conversion.h"

#include <cstdint>

#include "Unit1/fast_path.h"
#include "Unit1/symbol_list.h"

namespace symconv {
namespace {

// Takes as read the whole lines buffered before the first of them that is a
// header line, all of them where none is; true when it took any. A line starts
// where the input is now, after a CR, and after the LF of a CR LF.
bool skip_lines_before_a_header(runtime::LineReader& in) {
  const runtime::LineReader::Lines lines = in.buffered_lines();
  const std::string_view whole(lines.begin, static_cast<std::size_t>(lines.end - lines.begin));
  for (std::size_t at = whole.find(kHeaderLine); at != std::string_view::npos;
       at = whole.find(kHeaderLine, at + 1)) {
    if (at == 0) return false;  // the next line is one
    if (whole[at - 1] == '\r') {
      in.consume(lines.begin + at, /*after_cr=*/true);
      return true;
    }
    if (at >= 2 && whole[at - 1] == '\n' && whole[at - 2] == '\r') {
      in.consume(lines.begin + at, /*after_cr=*/false);
      return true;
    }
  }
  if (whole.empty()) return false;
  in.consume(lines.end, /*after_cr=*/true);  // the lines end at a CR; its LF, if any, goes too
  return true;
}

// Reads lines up to and including the header line of the public symbol list.
// False at the end of the input without one; `summary` tells what was seen.
bool skip_to_header(runtime::LineReader& in, ListingSummary& summary) {
  std::size_t lines_before = 0;
  bool first_line_has_lf = false;
  while (!in.at_end()) {
    // Past the first line, the lines before a header are only passed over.
    if (lines_before != 0 && skip_lines_before_a_header(in)) {
      ++lines_before;
      continue;
    }
    const std::string_view line = in.read_line();
    if (is_header_line(line)) {
      summary.header_has_lf = line.find('\n') != std::string_view::npos;
      summary.first_line = FirstLine::text;
      return summary.has_header = true;
    }
    if (lines_before++ == 0) {
      first_line_has_lf = line.find('\n') != std::string_view::npos;
      summary.first_line = look_at_first_line(line);
    }
  }
  summary.lf_line_ends = lines_before == 1 && first_line_has_lf;
  summary.ctrl_z_end = in.ends_at_ctrl_z();
  return false;
}

// Writes the record of a symbol line in range, if it is one.
void convert_line(std::string_view line, runtime::LineWriter& out, ListingSummary& summary) {
  Symbol symbol;
  if (!match_symbol_line(line, symbol)) return;
  if (symbol.name.find('\n') != std::string_view::npos) summary.lf_in_name = true;
  out.end_line(format_record(symbol, out.begin_line(layout::kMaxRecord)));
}

}  // namespace

ListingSummary convert_listing(runtime::LineReader& in, runtime::LineWriter& out) {
  return convert_listing(in, out, best_fast_path());
}

ListingSummary convert_listing(runtime::LineReader& in, runtime::LineWriter& out,
                               const FastPath& fast) {
  ListingSummary summary;
  if (!skip_to_header(in, summary)) return summary;
  const std::uint64_t written_before = out.written();
  // Line by line up to the first line with the symbol layout, so that a
  // listing with none can be told; a symbol list has one at its top.
  for (int n = 0; n < kLayoutSearchLines && !in.at_end(); ++n) {
    summary.lines_after_header = true;
    const std::string_view line = in.read_line();
    if (!has_symbol_layout(line)) continue;
    summary.symbol_layout_seen = true;
    convert_line(line, out, summary);
    break;
  }
  while (!in.at_end()) {
    // The fast path takes the whole lines buffered; a line that runs past them,
    // or every line where there is no fast path, is matched on its own.
    if (take_buffered_lines(fast, in, out, summary.lf_in_name)) continue;
    convert_line(in.read_line(), out, summary);
  }
  summary.records_written = out.written() != written_before;
  return summary;
}

}  // namespace symconv
