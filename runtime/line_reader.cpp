#include "runtime/line_reader.h"

#include <string.h>  // memrchr

#include <algorithm>

namespace runtime {

const char* last_cr_end(const char* begin, const char* end) {
#ifdef __GLIBC__
  const void* cr = ::memrchr(begin, '\r', static_cast<std::size_t>(end - begin));
  return cr ? static_cast<const char*>(cr) + 1 : begin;
#else
  for (const char* p = end; p != begin; --p) {
    if (p[-1] == '\r') return p;
  }
  return begin;
#endif
}

// Reads blocks until there is a byte to read; false at the end of the input.
bool LineReader::fill() {
  while (pos_ == end_) {
    if (ended_) return false;
    keep_last_two_bytes();
    std::size_t n = src_->read(buf_, cap_);
    if (n == 0) {
      ended_ = true;
      return false;
    }
    pos_ = buf_;
    end_ = buf_ + n;
    whole_end_ = last_cr_end(buf_, end_);
    // Nothing from a Ctrl-Z on is ever read. Where the caller of
    // buffered_lines() searches them, only the bytes after them are searched here.
    unchecked_end_ = ctrl_z_left_ ? whole_end_ : buf_;
    const std::size_t unsearched = static_cast<std::size_t>(end_ - unchecked_end_);
    if (const void* z = std::memchr(unchecked_end_, kCtrlZ, unsearched)) {
      end_ = static_cast<const char*>(z);
      ended_ = true;
      at_ctrl_z_ = true;
      if (whole_end_ > end_) whole_end_ = last_cr_end(buf_, end_);
    }
    std::memset(buf_ + (end_ - buf_), 0, text::kSlack);  // past the buffered bytes: no CR, no LF
    if (skip_lf_ && pos_ != end_) {
      skip_lf_ = false;
      if (*pos_ == '\n') ++pos_;
    }
  }
  return true;
}

// Before the next block is read over it: the last two bytes read go in front.
void LineReader::keep_last_two_bytes() {
  const std::ptrdiff_t n = end_ - buf_;
  if (n <= 0) return;
  buf_[-2] = n >= 2 ? end_[-2] : buf_[-1];
  buf_[-1] = end_[-1];
}

void LineReader::end_at(const char* ctrl_z) {
  end_ = ctrl_z;
  whole_end_ = pos_;
  unchecked_end_ = buf_;
  ended_ = true;
  at_ctrl_z_ = true;
  skip_lf_ = false;
}

bool LineReader::ends_by_ctrl_z_slow(const char* upto) {
  const char* to = upto < unchecked_end_ ? upto : unchecked_end_;
  const void* z = std::memchr(pos_, kCtrlZ, static_cast<std::size_t>(to - pos_));
  if (!z) return false;
  end_at(static_cast<const char*>(z));
  return true;
}

std::string_view LineReader::read_line_across_blocks() {
  std::size_t len = 0;
  for (;;) {
    if (pos_ == end_ && !fill()) return {line_, len};  // a last line without a line end
    const char* cr =
        static_cast<const char*>(std::memchr(pos_, '\r', static_cast<std::size_t>(end_ - pos_)));
    if (ends_by_ctrl_z(cr ? cr : end_)) cr = nullptr;
    const char* stop = cr ? cr : end_;
    std::size_t take = std::min(static_cast<std::size_t>(stop - pos_), kMaxLine - len);
    std::memcpy(line_ + len, pos_, take);
    len += take;
    pos_ = stop;
    if (cr) {
      ++pos_;
      consume_lf();
      return {line_, len};
    }
  }
}

}  // namespace runtime
