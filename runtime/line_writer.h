// Buffered output of text lines, each followed by CR LF.
//
// The writer does no I/O itself: full buffers go to a ByteSink. Bytes reach the
// sink when the buffer fills, at flush(), and, for a console, at every line end.
#pragma once

#include <cstddef>
#include <string_view>

namespace runtime {

class ByteSink {
 public:
  // Writes all n bytes. A failure does not return (see text_file.cpp).
  virtual void write(const char* data, std::size_t n) = 0;

 protected:
  ~ByteSink() = default;
};

class LineWriter {
 public:
  // The buffer is the caller's; it must hold at least 2 bytes more than the
  // longest line passed to begin_line().
  LineWriter(char* buffer, std::size_t capacity) : buf_(buffer), cap_(capacity) {}

  void attach(ByteSink* sink, bool flush_each_line) {
    sink_ = sink;
    used_ = 0;
    flush_each_line_ = flush_each_line;
  }

  // Room for a line of up to max_len bytes, to be filled in place and ended with
  // end_line().
  char* begin_line(std::size_t max_len) {
    if (cap_ - used_ < max_len + 2) flush();
    return buf_ + used_;
  }

  // Ends the line begun by begin_line() at `end` and appends CR LF.
  void end_line(char* end) {
    end[0] = '\r';
    end[1] = '\n';
    used_ = static_cast<std::size_t>(end + 2 - buf_);
    if (flush_each_line_) flush();
  }

  // Bulk output: bytes may be written in place from cursor() up to end() and
  // are then taken with commit(). Not for a writer that flushes each line.
  char* cursor() { return buf_ + used_; }
  char* end() { return buf_ + cap_; }
  void commit(char* upto) { used_ = static_cast<std::size_t>(upto - buf_); }
  bool flushes_each_line() const { return flush_each_line_; }

  // Appends bytes of any length and CR LF.
  void write_line(std::string_view bytes);

  // Hands what is buffered to the sink.
  void flush() {
    if (used_ != 0) {
      sink_->write(buf_, used_);
      used_ = 0;
    }
  }

 private:
  void append(const char* data, std::size_t n);

  ByteSink* sink_ = nullptr;
  char* const buf_;
  const std::size_t cap_;
  std::size_t used_ = 0;
  bool flush_each_line_ = false;
};

}  // namespace runtime
