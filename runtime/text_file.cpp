#include "runtime/text_file.h"

#include "runtime/system.h"

namespace runtime {

std::string_view display_name(const std::string& name, os::StdStream stream) {
  if (!name.empty()) return name;
  return stream == os::StdStream::input ? "standard input" : "standard output";
}

bool InputText::open(const std::string& name) {
  name_ = name;
  handle_ = name.empty() ? os::std_handle(os::StdStream::input) : os::open_input(name);
  if (handle_ == os::kNoHandle) return false;
  reader_.attach(this);
  return true;
}

std::size_t InputText::read(char* buf, std::size_t cap) {
  std::ptrdiff_t got = os::read(handle_, buf, cap);
  if (got < 0) io_error("read", display_name(name_, os::StdStream::input), os::last_error());
  return static_cast<std::size_t>(got);
}

void InputText::close() {
  if (!os::close(handle_)) {
    io_error("close", display_name(name_, os::StdStream::input), os::last_error());
  }
  handle_ = os::kNoHandle;
}

bool OutputText::open(const std::string& name, const InputText* input) {
  os::Handle in = input ? input->handle() : os::kNoHandle;
  name_ = name;
  if (name.empty()) {
    handle_ = os::std_handle(os::StdStream::output);
    // Writing the records onto the listing being read would change it.
    if (handle_ != os::kNoHandle && in != os::kNoHandle && os::same_file(handle_, in)) {
      handle_ = os::kNoHandle;
    }
  } else {
    handle_ = os::open_output(name, in);
  }
  if (handle_ == os::kNoHandle) return false;
  writer_.attach(this, os::is_console(handle_));
  return true;
}

void OutputText::write(const char* data, std::size_t n) {
  if (!os::write(handle_, data, n)) {
    io_error("write", display_name(name_, os::StdStream::output), os::last_error());
  }
}

void OutputText::close() {
  writer_.flush();
  if (!os::close(handle_)) {
    io_error("close", display_name(name_, os::StdStream::output), os::last_error());
  }
  handle_ = os::kNoHandle;
}

}  // namespace runtime
