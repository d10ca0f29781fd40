// Buffered output of text lines, each followed by CR LF.
//
// The writer does no I/O itself: full buffers go to a ByteSink. Bytes reach the
// sink when the buffer fills, at flush(), and, for a console, at every line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "runtime/text_limits.h"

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
  // The longest line built in place, and so the smallest buffer: a line of the
  // longest length the reader gives and its CR LF.
  static constexpr std::size_t kMaxLineInPlace = text::kMaxLine;
  static constexpr std::size_t kMinCapacity = kMaxLineInPlace + 2;

  // The buffer is the caller's, of at least kMinCapacity bytes.
  template <std::size_t N>
  explicit LineWriter(char (&buffer)[N]) : buf_(buffer), cap_(N), block_(N) {
    static_assert(N >= kMinCapacity, "a line writer holds at least one line of 255 bytes");
  }
  // The same for a buffer whose size is known only at run time; a smaller one
  // is refused. With `block` smaller than `capacity`, output is written in
  // blocks of exactly that size, and what goes past a block is carried to the
  // front of the buffer.
  LineWriter(char* buffer, std::size_t capacity, std::size_t block = SIZE_MAX)
      : buf_(buffer), cap_(checked(capacity)), block_(block < capacity ? block : capacity) {}

  void attach(ByteSink* sink, bool flush_each_line) {
    sink_ = sink;
    used_ = 0;
    handed_ = 0;
    flush_each_line_ = flush_each_line;
  }

  // Room for a line of up to max_len (at most kMaxLineInPlace) bytes, to be
  // filled in place and ended with end_line().
  char* begin_line(std::size_t max_len) {
    if (used_ >= block_) write_block();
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

  // Lines written in place, for a writer that does not flush each line and has
  // a buffer of at least kRoom bytes: lines with their CR LF are written
  // straight into room() from its `begin` on, then taken with commit(). There
  // are always at least kRoom bytes of room: a full block, or else what was
  // buffered, is written out first when less is left.
  static constexpr std::size_t kRoom = 1024;
  struct Space {
    char* begin;
    char* end;
  };
  bool can_fill_in_place() const { return !flush_each_line_ && cap_ >= kRoom; }
  Space room() {
    if (used_ >= block_) write_block();
    if (cap_ - used_ < kRoom) flush();
    return {buf_ + used_, buf_ + cap_};
  }
  void commit(char* upto) { used_ = static_cast<std::size_t>(upto - buf_); }

  // Appends bytes of any length and the line end, CR LF unless another is given.
  void write_line(std::string_view bytes, std::string_view line_end = "\r\n");

  // Hands what is buffered to the sink.
  void flush() {
    if (used_ != 0) {
      sink_->write(buf_, used_);
      handed_ += used_;
      used_ = 0;
    }
  }

  // How many bytes have been written through it since it was attached.
  std::uint64_t written() const { return handed_ + used_; }

 private:
  static std::size_t checked(std::size_t capacity) {
    if (capacity < kMinCapacity) throw std::length_error("line writer buffer too small");
    return capacity;
  }
  void append(const char* data, std::size_t n);
  void write_block();

  ByteSink* sink_ = nullptr;
  char* const buf_;
  const std::size_t cap_;
  const std::size_t block_;  // output is written in blocks of this size
  std::size_t used_ = 0;
  std::uint64_t handed_ = 0;  // to the sink
  bool flush_each_line_ = false;
};

}  // namespace runtime
