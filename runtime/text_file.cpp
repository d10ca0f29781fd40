#include "runtime/text_file.h"

#include <optional>

#include "runtime/process.h"
#include "runtime/standard_output.h"

namespace runtime {

namespace {

// The bytes as they stand, or, when one of them is a control byte, the whole
// name between $' and ', with such bytes, the quote and the backslash
// escaped, as a POSIX shell reads it back.
std::string quoted_if_control(const std::string& name) {
  auto control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
  bool any = false;
  for (char c : name) any = any || control(static_cast<unsigned char>(c));
  if (!any) return name;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "$'";
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c == '\'' || c == '\\') {
      quoted.append(1, '\\').append(1, c);
    } else if (control(u)) {
      quoted.append("\\x").append(1, kHex[u >> 4]).append(1, kHex[u & 15]);
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// What a report of an output that could not be removed says it did instead.
std::string emptied_instead() {
  return "; emptied it and set its time to " + std::string(os::kEpochDate) + " instead";
}

// The output open now, until it is kept or discarded: the end of the run
// discards it if nothing else did.
OutputText* g_unkept = nullptr;

}  // namespace

std::string display_name(const std::string& name, os::StdStream stream) {
  if (!name.empty()) return quoted_if_control(os::message_name(name));
  return stream == os::StdStream::input ? "standard input" : "standard output";
}

bool InputText::open(const std::string& name, std::string& why) {
  name_ = display_name(name, os::StdStream::input);
  handle_ = name.empty() ? os::std_handle(os::StdStream::input) : os::open_input(name);
  if (handle_ == os::kNoHandle) {
    why = os::error_text(os::last_error());
    if (!name.empty()) standard_output::guard_name(name);
    return false;
  }
  watched_ = os::file_stamp(handle_, stamp_) && stamp_.regular;
  standard_output::guard(handle_);
  reader_.attach(this);
  return true;
}

void InputText::check_unchanged() {
  os::FileStamp now;
  if (!os::file_stamp(handle_, now)) io_error("read", name_, os::last_error());
  if (!(now == stamp_)) io_error("read", name_, "it changed while it was read");
}

std::size_t InputText::read(char* buf, std::size_t cap) {
  std::ptrdiff_t got = os::read(handle_, buf, cap);
  if (got < 0) io_error("read", name_, os::last_error());
  if (got == 0 && watched_) check_unchanged();  // read to its end: is it what was opened?
  return static_cast<std::size_t>(got);
}

void InputText::close() {
  if (watched_) check_unchanged();  // also after an end at a Ctrl-Z
  standard_output::guard(os::kNoHandle);
  if (!os::close(handle_)) {
    io_error("close", name_, os::last_error());
  }
  handle_ = os::kNoHandle;
}

bool ExistingFile::open(const std::string& name, const InputText& input, std::string& why) {
  offset_ = 0;
  if (!os::look_up_output(name, looked_, handle_)) {
    why = os::error_text(os::last_error());
    return false;
  }
  if (handle_ != os::kNoHandle && os::same_file(handle_, input.handle())) close();
  return true;
}

bool ExistingFile::read(std::string_view& block, bool& after_hole, std::string& why) {
  block = {};
  after_hole = false;
  const std::uint64_t from = offset_;
  const int data = os::seek_data(handle_, offset_);
  if (data < 0) {
    why = os::error_text(os::last_error());
    return false;
  }
  if (data == 0) return true;
  after_hole = offset_ != from;
  const std::ptrdiff_t got = os::read(handle_, buffer_, sizeof buffer_);
  if (got < 0) {
    why = os::error_text(os::last_error());
    return false;
  }
  offset_ += static_cast<std::uint64_t>(got);
  block = {buffer_, static_cast<std::size_t>(got)};
  return true;
}

void ExistingFile::close() {
  if (handle_ != os::kNoHandle) os::close(handle_);  // only read: nothing of it can be lost
  handle_ = os::kNoHandle;
}

bool OutputText::open(const std::string& name, const InputText* input, const os::LookedAt& looked,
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
  os::prepare_removal_reports(report_text("cannot remove " + name_ + emptied_instead()),
                              report_text("cannot remove " + name_));
  handle_ = os::open_output(name, input ? input->handle() : os::kNoHandle, looked);
  if (handle_ == os::kNoHandle) {
    why = os::error_text(os::last_error());
    return false;
  }
  if (!g_unkept)
    add_exit_proc([] {
      if (g_unkept) g_unkept->discard();
    });
  g_unkept = this;
  os::FileStamp stamp;
  watched_ = os::file_stamp(handle_, stamp) && stamp.regular;
  written_ = 0;
  writer_.attach(this, os::is_console(handle_));
  return true;
}

void OutputText::check_unchanged() {
  os::FileStamp now;
  if (!os::file_stamp(handle_, now)) io_error("write", name_, os::last_error());
  if (now.size != written_)
    io_error("write", name_, "another program changed it while it was written");
}

void OutputText::write(const char* data, std::size_t n) {
  if (watched_) check_unchanged();
  if (!os::write(handle_, data, n)) io_error("write", name_, os::last_error());
  written_ += n;
}

void OutputText::close() {
  lines_->flush();
  if (handle_ == os::kNoHandle) return;  // standard output: closed in the shutdown
  os::Handle h = handle_;
  // From the last check until the file is kept, no signal may remove it: once
  // closed, its lock is gone and another run may have it. Not for a device or
  // a FIFO, whose close may wait, and which nothing removes.
  std::optional<os::RemovalSignalsHeld> held;
  if (watched_) {
    held.emplace();
    check_unchanged();
  }
  if (!os::close(h)) io_error("close", name_, os::last_error());
  handle_ = os::kNoHandle;
  g_unkept = nullptr;
  os::keep_output(h);
}

void OutputText::discard() {
  if (handle_ == os::kNoHandle) return;
  os::Handle h = handle_;
  handle_ = os::kNoHandle;
  g_unkept = nullptr;
  switch (os::discard_output(h)) {
    case os::Discarded::removed:
      break;
    case os::Discarded::emptied:
      report("cannot remove " + name_ + ": " + os::error_text(os::last_error()) +
             emptied_instead());
      break;
    case os::Discarded::left:
      report_io_failure("remove", name_, os::error_text(os::last_error()));
      break;
  }
}

}  // namespace runtime
