#include "Unit1/conversion.h"

#include "Unit1/symbol_list.h"
#include "Unit1/symbol_scan.h"

namespace symconv {

void convert_symbol_list(runtime::LineReader& in, runtime::LineWriter& out) {
  int phase = 1;  // 1: looking for the header line, 2: reading symbol lines
  while (!in.at_end() && phase == 1) {
    if (is_header_line(in.read_line())) phase = 2;
  }
  const bool in_place = !out.flushes_each_line();
  Symbol symbol;
  while (!in.at_end()) {
    if (in_place) {
      // The lines wholly in the buffer, then the one that runs past it, if any.
      in.advance(convert_whole_lines(in.next(), in.buffered_end(), out));
      if (in.at_end()) break;
    }
    if (match_symbol_line(in.read_line(), symbol)) {
      out.end_line(format_record(symbol, out.begin_line(kMaxRecord)));
    }
  }
}

}  // namespace symconv
