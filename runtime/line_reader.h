// Cuts a byte stream into text lines, the way the runtime's text files read them.
//
// A line ends at CR; an LF right after that CR belongs to the line end. Any other
// LF is an ordinary byte. The input ends at its physical end or at the first
// Ctrl-Z (1A hex), whichever comes first. A line is cut to 255 bytes; the rest of
// it, up to and including its line end, is skipped.
//
// The reader does no I/O itself: it pulls blocks from a ByteSource.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "runtime/text_limits.h"

namespace runtime {

// One past the last CR in [begin, end), or begin when there is none.
const char* last_cr_end(const char* begin, const char* end);

class ByteSource {
 public:
  // Fills buf with up to cap bytes and returns how many. Returns 0 only at the end
  // of the input. A failure does not return (see text_file.cpp).
  virtual std::size_t read(char* buf, std::size_t cap) = 0;

 protected:
  ~ByteSource() = default;
};

class LineReader {
 public:
  static constexpr std::size_t kMaxLine = text::kMaxLine;
  static constexpr char kCtrlZ = text::kCtrlZ;

  // The buffer is the caller's, with text::kReadableFront bytes in front of it
  // and capacity + text::kSlack bytes from it on, all of them initialised; blocks of
  // up to `capacity` bytes are read into it.
  LineReader(char* buffer, std::size_t capacity) : buf_(buffer), cap_(capacity) {}

  void attach(ByteSource* source) {
    src_ = source;
    buf_[-2] = buf_[-1] = 0;  // nothing before the first block
    pos_ = end_ = whole_end_ = unchecked_end_ = buf_;
    ended_ = false;
    at_ctrl_z_ = false;
    skip_lf_ = false;
    ctrl_z_left_ = false;
  }

  // From the next block on, leaves the search for a Ctrl-Z among the buffered
  // lines to the caller of buffered_lines(), who looks at every one of their
  // bytes anyway: such a caller ends the input at the first Ctrl-Z it finds
  // there (end_input_at()). What at_end() and read_line() look at is still
  // searched by the reader.
  void leave_ctrl_z_to_caller() { ctrl_z_left_ = true; }

  // True once the input is known to end at a Ctrl-Z rather than at its
  // physical end (surely so once at_end() is true).
  bool ends_at_ctrl_z() const { return at_ctrl_z_; }

  // True when the next byte to read is the end of the input.
  bool at_end() {
    if (pos_ == end_ && !fill()) return true;
    if (pos_ < unchecked_end_ && *pos_ == kCtrlZ) {
      end_at(pos_);
      return true;
    }
    return false;
  }

  // For a caller that takes many lines at once: the buffered bytes not read yet
  // up to one past the last CR among them, so whole lines only (empty when no
  // line end is buffered). The text::kSlack bytes from `end` on may be read;
  // none of them is a CR or a Ctrl-Z, and the first is an LF only when it is the
  // buffered LF of the last line. The text::kFront bytes before `begin` are
  // those read before it (zero before the first block). After
  // leave_ctrl_z_to_caller() the lines may hold a Ctrl-Z.
  struct Lines {
    const char* begin;
    const char* end;
  };
  Lines buffered_lines() const { return {pos_, whole_end_ > pos_ ? whole_end_ : pos_}; }

  // Takes the bytes from buffered_lines().begin up to `upto` as read: whole
  // lines, with the LF of the last one when `after_cr` is false. With
  // `after_cr` the last byte taken is a CR, and an LF right after it, buffered
  // or not, is its LF.
  void consume(const char* upto, bool after_cr) {
    pos_ = upto;
    if (after_cr) consume_lf();
  }

  // The input ends at `ctrl_z`, the first Ctrl-Z among the buffered lines
  // (after leave_ctrl_z_to_caller()), with no CR between what is consumed and
  // it: what lies between is the last line, which read_line() gives.
  void end_input_at(const char* ctrl_z) { end_at(ctrl_z); }

  // Reads the next line, at most 255 bytes, without its line end. The view stays
  // valid until the next call of at_end() or read_line(). At the end of the input
  // it is empty.
  std::string_view read_line() {
    if (pos_ != end_) {
      const void* cr = std::memchr(pos_, '\r', static_cast<std::size_t>(end_ - pos_));
      if (cr && !ends_by_ctrl_z(static_cast<const char*>(cr))) {
        const char* line = pos_;
        std::size_t len = static_cast<std::size_t>(static_cast<const char*>(cr) - line);
        pos_ = static_cast<const char*>(cr) + 1;
        consume_lf();
        return {line, len < kMaxLine ? len : kMaxLine};
      }
    }
    return read_line_across_blocks();
  }

 private:
  bool fill();
  void keep_last_two_bytes();
  std::string_view read_line_across_blocks();
  bool ends_by_ctrl_z_slow(const char* upto);
  void end_at(const char* ctrl_z);  // no CR lies in [pos_, ctrl_z)

  // Whether a Ctrl-Z not searched for yet lies in [pos_, upto); when one does,
  // the input now ends there.
  bool ends_by_ctrl_z(const char* upto) {
    return pos_ < unchecked_end_ && ends_by_ctrl_z_slow(upto);
  }

  // Called right after a CR was consumed.
  void consume_lf() {
    if (pos_ != end_) {
      if (*pos_ == '\n') ++pos_;
    } else {
      skip_lf_ = true;  // the LF, if any, is the first byte of the next block
    }
  }

  ByteSource* src_ = nullptr;
  char* const buf_;
  const std::size_t cap_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  const char* whole_end_ = nullptr;      // one past the last CR of the block
  const char* unchecked_end_ = nullptr;  // bytes before it may hold a Ctrl-Z
  bool ended_ = false;                   // nothing more will come from the source
  bool at_ctrl_z_ = false;               // ended_ by a Ctrl-Z
  bool skip_lf_ = false;                 // the last block ended with a CR
  bool ctrl_z_left_ = false;             // leave_ctrl_z_to_caller()
  char line_[kMaxLine];                  // a line that runs over a block boundary
};

}  // namespace runtime
