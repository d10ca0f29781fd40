#include "runtime/text_file.h"

#include "runtime/error_words.h"
#include "runtime/output_file.h"
#include "runtime/process.h"
#include "runtime/standard_output.h"

namespace runtime {

namespace {

// True when the bytes are UTF-8 throughout (no lone lead or trail byte, no
// overlong form, no surrogate, nothing past U+10FFFF).
bool is_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80                ? 1
                          : c >= 0xC2 && c < 0xE0 ? 2
                          : c >= 0xE0 && c < 0xF0 ? 3
                          : c >= 0xF0 && c < 0xF5 ? 4
                                                  : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    const auto second = static_cast<unsigned char>(s[i + 1 < s.size() ? i + 1 : i]);
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) ||
        (c == 0xF0 && second < 0x90) || (c == 0xF4 && second >= 0x90))
      return false;
    i += n;
  }
  return true;
}

// The bytes as they stand, or, when one of them is a control byte, the whole
// name between $' and ', with such bytes, the quote and the backslash
// escaped, as a POSIX shell reads it back. In a name that is UTF-8, the C1
// controls (U+0080 to U+009F, C2 80 to C2 9F), which a terminal may act on,
// are control bytes too; any other byte from 80 hex on stays as it is (a
// lead byte of Shift-JIS, a part of a UTF-8 character).
std::string quoted_if_control(const std::string& name) {
  // Printable ASCII throughout, as almost every name is: 20 to 7E hex.
  const auto printable = [](char c) { return static_cast<unsigned char>(c - 0x20) < 0x5F; };
  std::size_t plain = 0;
  while (plain != name.size() && printable(name[plain])) ++plain;
  if (plain == name.size()) return name;
  const bool utf8 = is_utf8(name);
  auto control = [&](std::size_t i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    const auto before = i > 0 ? static_cast<unsigned char>(name[i - 1]) : 0;
    return c < 0x20 || c == 0x7F ||
           (utf8 && ((c == 0xC2 && next >= 0x80 && next < 0xA0) ||
                     (before == 0xC2 && c >= 0x80 && c < 0xA0)));
  };
  bool any = false;
  for (std::size_t i = 0; i < name.size(); ++i) any = any || control(i);
  if (!any) return name;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "$'";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c == '\'' || c == '\\') {
      quoted.append(1, '\\').append(1, c);
    } else if (control(i)) {
      quoted.append("\\x").append(1, kHex[u >> 4]).append(1, kHex[u & 15]);
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string display_name(const std::string& name, os::StdStream stream) {
  if (!name.empty()) return quoted_if_control(os::message_name(name));
  return stream == os::StdStream::input ? "standard input" : "standard output";
}

bool InputText::open(const std::string& name, std::string& why) {
  name_ = display_name(name, os::StdStream::input);
  stamp_ = {};
  checked_at_end_ = false;
  ends_at_its_size_ = false;
  // Where its file system has no locks, it is read all the same: another
  // writer meanwhile is then not kept out (the check at its end still sees a
  // change of its size or time).
  bool locked = false;
  handle_ =
      name.empty() ? os::std_handle(os::StdStream::input) : os::open_input(name, stamp_, locked);
  if (handle_ != os::kNoHandle && (!name.empty() || os::state_of(handle_, stamp_))) {
    // Standard input may be anywhere in its file: it is read to a read that
    // finds nothing.
    ends_at_its_size_ = !name.empty() && stamp_.kind == os::FileState::Kind::regular;
    left_to_size_ = stamp_.size;
    standard_output::guard(stamp_);
    guard_standard_error(stamp_, os::Reason::is_the_listing);
    reader_.attach(this);
    return true;
  }
  why = error_words(os::last_error());
  if (handle_ != os::kNoHandle && !name.empty()) os::close(handle_);
  handle_ = os::kNoHandle;
  stamp_ = {};
  // Nothing about it may go into it either.
  os::FileState named;
  if (!name.empty() && os::state_of_name(name, named)) {
    standard_output::guard(named);
    guard_standard_error(named, os::Reason::is_the_listing);
  }
  return false;
}

void InputText::check_unchanged() {
  os::FileState now;
  if (!os::state_of(handle_, now)) io_error("read", name_, os::last_error());
  if (!(now == stamp_)) io_error("read", name_, "it changed while it was read");
}

std::size_t InputText::read(char* buf, std::size_t cap) {
  // The size seen at the open read, and the file found as it was opened: no
  // byte follows (one written meanwhile would have changed its size), so no
  // read is made to find that nothing does.
  if (checked_at_end_ && ends_at_its_size_) return 0;
  const std::ptrdiff_t got = os::read(handle_, buf, cap);
  if (got < 0) io_error("read", name_, os::last_error());
  const auto n = static_cast<std::uint64_t>(got);
  const bool to_its_size = ends_at_its_size_ && n >= left_to_size_;
  if (ends_at_its_size_ && !to_its_size) left_to_size_ -= n;
  // Read to its end, or to the size it had (past it: it grew, and the look
  // says so): is it what was opened?
  if ((got == 0 || to_its_size) && stamp_.kind == os::FileState::Kind::regular &&
      !checked_at_end_) {
    check_unchanged();
    checked_at_end_ = true;
  }
  return static_cast<std::size_t>(got);
}

void InputText::close() {
  // Also after a Ctrl-Z; once read to its end it was looked at then, and
  // nothing of it has been read since.
  if (stamp_.kind == os::FileState::Kind::regular && !checked_at_end_) check_unchanged();
  if (!os::close(handle_)) io_error("close", name_, os::last_error());
  handle_ = os::kNoHandle;
}

bool OutputText::open(const std::string& name, const InputText& input, output_file::Judge& judge,
                      std::string& why) {
  name_ = display_name(name, os::StdStream::output);
  if (name.empty()) {
    if (!standard_output::open()) {
      why = standard_output::why_not();
      return false;
    }
    lines_ = &standard_output::lines();
    return true;
  }
  // An existing file under the name is judged through the output's own
  // buffer, which holds nothing yet.
  if (!output_file::open(name, name_, input.state(), judge, {buffer_, kOutputBlock}, why))
    return false;
  handle_ = output_file::handle();
  own_ = output_file::is_own();
  written_ = 0;
  closing_ = false;
  writer_.attach(this, !own_ && os::is_console(handle_));  // a file of the run's is no console
  return true;
}

void OutputText::write(const char* data, std::size_t n) {
  os::Error error;
  // Another program's change to the file: the run fails before it writes
  // over it, or past an end it moved back (the gap would read as zeros, and
  // the size would be right again). A whole output in one write, at the close,
  // needs no look first: written from the start, it leaves the size right only
  // where nothing but its own bytes is in the file, and the close looks right
  // after it.
  if (own_ && !(closing_ && written_ == 0) && !output_file::holds_just(written_, error))
    io_error("write", name_, error);
  if (!os::write(handle_, data, n)) io_error("write", name_, os::last_error());
  written_ += n;
}

void OutputText::close() {
  closing_ = true;
  lines_->flush();
  if (handle_ == os::kNoHandle) return;  // standard output: closed in the shutdown
  handle_ = os::kNoHandle;
  std::string_view step;
  os::Error error;
  if (!output_file::close_and_keep(written_, step, error)) io_error(step, name_, error);
}

}  // namespace runtime
