/*
 * Passes lines of any length through the fixed buffer in pieces; append() flushes a full buffer
 * only when more bytes follow.
 */
#include "runtime/line_writer.h"

#include <algorithm>
#include <cstring>

namespace runtime {

void LineWriter::append(const char* data, std::size_t n) {
  while (n != 0) {
    if (used_ == cap_) flush();
    std::size_t take = std::min(n, cap_ - used_);
    std::memcpy(buf_ + used_, data, take);
    used_ += take;
    data += take;
    n -= take;
  }
}

// Needs used_ >= block_, or the subtraction wraps.
void LineWriter::write_block() {
  sink_->write(buf_, block_);
  handed_ += block_;
  used_ -= block_;
  // The ranges can overlap: 2500 bytes used with blocks of 1000 moves 1500 bytes down by 1000.
  std::memmove(buf_, buf_ + block_, used_);
}

void LineWriter::write_line(std::string_view bytes, std::string_view line_end) {
  append(bytes.data(), bytes.size());
  append(line_end.data(), line_end.size());
  if (flush_each_line_) flush();
}

}  // namespace runtime
