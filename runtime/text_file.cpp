#include "runtime/text_file.h"

#include "runtime/process.h"
#include "runtime/standard_output.h"

namespace runtime {

std::string display_name(const std::string& name, os::StdStream stream) {
  if (!name.empty()) return os::message_name(name);
  return stream == os::StdStream::input ? "standard input" : "standard output";
}

bool InputText::open(const std::string& name, std::string& why) {
  name_ = display_name(name, os::StdStream::input);
  handle_ = name.empty() ? os::std_handle(os::StdStream::input) : os::open_input(name);
  if (handle_ == os::kNoHandle) {
    why = os::error_text(os::last_error());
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

bool ExistingFile::open(const std::string& name, const InputText& input) {
  handle_ = os::open_existing(name);
  if (handle_ == os::kNoHandle) return false;
  if (os::same_file(handle_, input.handle())) {
    close();
    return false;
  }
  name_ = display_name(name, os::StdStream::output);
  return true;
}

std::string_view ExistingFile::read() {
  std::ptrdiff_t got = os::read(handle_, buffer_, sizeof buffer_);
  if (got < 0) io_error("read", name_, os::last_error());
  return {buffer_, static_cast<std::size_t>(got)};
}

void ExistingFile::close() {
  os::close(handle_);  // only read: nothing of it can be lost
  handle_ = os::kNoHandle;
}

bool OutputText::open(const std::string& name, const InputText* input, std::string& why) {
  name_ = display_name(name, os::StdStream::output);
  if (name.empty()) {
    if (!standard_output::open()) {
      why = standard_output::why_not();
      return false;
    }
    lines_ = &standard_output::lines();
    return true;
  }
  handle_ = os::open_output(name, input ? input->handle() : os::kNoHandle);
  if (handle_ == os::kNoHandle) {
    why = os::error_text(os::last_error());
    return false;
  }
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
  // From the last check until the file is kept, no signal may remove it: once
  // closed, its lock is gone and another run may have it.
  os::RemovalSignalsHeld held;
  if (watched_) check_unchanged();
  os::Handle h = handle_;
  if (!os::close(h)) io_error("close", name_, os::last_error());
  handle_ = os::kNoHandle;
  os::keep_output(h);
}

void OutputText::discard() {
  if (handle_ == os::kNoHandle) return;
  os::Handle h = handle_;
  handle_ = os::kNoHandle;
  if (!os::discard_output(h)) report_io_failure("remove", name_, os::error_text(os::last_error()));
}

}  // namespace runtime
