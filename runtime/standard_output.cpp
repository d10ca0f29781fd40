#include "runtime/standard_output.h"

#include "runtime/system.h"
#include "runtime/text_file.h"

namespace runtime::standard_output {
namespace {

class Channel final : private ByteSink {
 public:
  void guard(os::Handle listing) { listing_ = listing; }

  bool open(std::string& why) {
    if (handle_ != os::kNoHandle) return true;
    os::Handle h = os::std_handle(os::StdStream::output);
    if (h == os::kNoHandle) {
      why = os::error_text(os::last_error());
      return false;
    }
    if (listing_ != os::kNoHandle && os::same_file(h, listing_)) {
      why = "it is the listing being read";
      return false;
    }
    handle_ = h;
    writer_.attach(this, os::is_console(h));
    return true;
  }

  LineWriter& lines() { return writer_; }

  void close(bool flush) {
    if (handle_ == os::kNoHandle) return;
    if (flush) writer_.flush();
    os::Handle h = handle_;
    handle_ = os::kNoHandle;
    if (!os::close(h)) io_error("close", "standard output", os::last_error());
  }

 private:
  void write(const char* data, std::size_t n) override {
    if (!os::write(handle_, data, n)) {
      handle_ = os::kNoHandle;  // nothing more goes there
      io_error("write", "standard output", os::last_error());
    }
  }

  os::Handle handle_ = os::kNoHandle;
  os::Handle listing_ = os::kNoHandle;
  char buffer_[kOutputBlock];
  LineWriter writer_{buffer_};
};

Channel g_channel;

}  // namespace

void guard(os::Handle listing) { g_channel.guard(listing); }
bool open(std::string& why) { return g_channel.open(why); }
LineWriter& lines() { return g_channel.lines(); }
void close(bool flush) { g_channel.close(flush); }

}  // namespace runtime::standard_output
