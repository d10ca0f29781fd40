#include "runtime/text_file.h"

#include "runtime/process.h"
#include "runtime/standard_output.h"

namespace runtime {

std::string_view display_name(const std::string& name, os::StdStream stream) {
  if (!name.empty()) return name;
  return stream == os::StdStream::input ? "standard input" : "standard output";
}

bool InputText::open(const std::string& name) {
  name_ = name;
  handle_ = name.empty() ? os::std_handle(os::StdStream::input) : os::open_input(name);
  if (handle_ == os::kNoHandle) return false;
  watched_ = os::regular_file_stamp(handle_, stamp_);
  standard_output::guard(handle_);
  reader_.attach(this);
  return true;
}

void InputText::check_unchanged() {
  os::FileStamp now;
  if (!os::regular_file_stamp(handle_, now) || !(now == stamp_)) {
    io_error("read", display_name(name_, os::StdStream::input), "it changed while it was read");
  }
}

std::size_t InputText::read(char* buf, std::size_t cap) {
  std::ptrdiff_t got = os::read(handle_, buf, cap);
  if (got < 0) io_error("read", display_name(name_, os::StdStream::input), os::last_error());
  if (got == 0 && watched_) check_unchanged();  // read to its end: is it what was opened?
  return static_cast<std::size_t>(got);
}

void InputText::close() {
  if (watched_) check_unchanged();  // also after an end at a Ctrl-Z
  standard_output::guard(os::kNoHandle);
  if (!os::close(handle_)) {
    io_error("close", display_name(name_, os::StdStream::input), os::last_error());
  }
  handle_ = os::kNoHandle;
}

bool OutputText::open(const std::string& name, const InputText* input) {
  name_ = name;
  if (name.empty()) {
    if (!standard_output::open()) return false;
    lines_ = &standard_output::lines();
    return true;
  }
  handle_ = os::open_output(name, input ? input->handle() : os::kNoHandle);
  if (handle_ == os::kNoHandle) return false;
  os::FileStamp stamp;
  watched_ = os::regular_file_stamp(handle_, stamp);
  written_ = 0;
  writer_.attach(this, os::is_console(handle_));
  return true;
}

void OutputText::check_unchanged() {
  os::FileStamp now;
  if (!os::regular_file_stamp(handle_, now) || now.size != written_) {
    io_error("write", name_, "another program changed it while it was written");
  }
}

void OutputText::write(const char* data, std::size_t n) {
  if (watched_) check_unchanged();
  if (!os::write(handle_, data, n)) io_error("write", name_, os::last_error());
  written_ += n;
}

void OutputText::close() {
  lines_->flush();
  if (handle_ == os::kNoHandle) return;  // standard output: closed in the shutdown
  if (watched_) check_unchanged();
  if (!os::close(handle_)) io_error("close", name_, os::last_error());
  handle_ = os::kNoHandle;
}

}  // namespace runtime
