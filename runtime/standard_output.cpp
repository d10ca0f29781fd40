/*
 * Holds the process's one channel to standard output, which opens on first use and refuses to open
 * onto a guarded file. Guards have to be in place before the open that succeeds, as nothing is
 * compared after it; the stream guard run within open() is the last chance to set them. Lines go
 * into a static buffer through the line writer, which passes them to the channel's write(). A
 * failed write or close ends the run through io_error(), while a failed open is only told to the
 * caller, with its reason in why_not(). The close flushes what is buffered unless the run has
 * failed.
 */
#include "runtime/standard_output.h"

#include "runtime/block_sizes.h"
#include "runtime/error_words.h"
#include "runtime/large_static.h"
#include "runtime/lasting.h"
#include "runtime/process.h"

namespace runtime::standard_output {
namespace {

constexpr std::string_view kName = "standard output";

// Apart from the channel, whose fields so lie among the other small statics:
// a run that writes nothing to standard output touches none of it.
SYMCONV_LARGE_STATIC alignas(kBlockAlignment) char g_buffer[kOutputBuffer];

// The sink is a private base, so only the channel can hand itself to the writer: other code gets
// at the LineWriter and cannot write past its buffer.
class Channel final : private ByteSink {
 public:
  // The listing has slot 0 and any other reason slot 1, so a second guard of the same kind
  // replaces the first.
  void guard(const os::FileState& file, os::Reason reason) {
    guards_[reason == os::Reason::is_the_listing ? 0 : 1] = {file, reason};
  }

  // A failure leaves handle_ at kNoHandle, so the next call tries everything again; after a
  // success the first line answers at once.
  bool open() {
    if (handle_ != os::kNoHandle) return true;
    // Comes before the comparison below, as the check may call guard(). It runs once at most, so a
    // repeated open() costs nothing here.
    run_stream_guard();
    os::Handle h = os::std_handle(os::StdStream::output);
    if (h == os::kNoHandle) {
      why_not_ = error_words(os::last_error());
      return false;
    }
    os::FileState state;  // as the process found it: it is the same file still
    // Output that cannot be looked at cannot be told from the guarded files, so it is refused too.
    if (!os::std_state(os::StdStream::output, state)) {
      why_not_ = error_words(os::last_error());
      return false;
    }
    for (const Guard& g : guards_) {
      if (same_file(state, g.file)) {
        // The error is made from the guard's reason and not from os::last_error(), because no
        // system call has failed here.
        why_not_ = error_words({g.reason, 0});
        return false;
      }
    }
    // Set only when every check has passed: close() and write() take a handle other than kNoHandle
    // as an open channel.
    handle_ = h;
    writer_.attach(this, os::is_console(h));
    return true;
  }

  // The text of the latest failed open(). A later success does not clear it, so it means something
  // only right after open() gave false.
  const std::string& why_not() const { return why_not_; }
  LineWriter& lines() { return writer_; }

  // Does nothing on a channel that was never opened, was closed already or had a failed write.
  void close() {
    if (handle_ == os::kNoHandle) return;
    // The flush needs handle_ still set, since write() uses it. After a failure the buffered lines
    // are dropped, so no partial output is completed.
    if (!failed()) writer_.flush();
    os::Handle h = handle_;
    // Cleared before the close is tried: io_error() runs the shutdown, and a close() called from
    // there must find nothing left to do.
    handle_ = os::kNoHandle;
    if (!os::close(h)) io_error("close", kName, os::last_error());
  }

 private:
  // Returns only when os::write() succeeded; otherwise io_error() ends the run, so the writer
  // never has a failure to handle.
  void write(const char* data, std::size_t n) override {
    if (!os::write(handle_, data, n)) {
      handle_ = os::kNoHandle;  // nothing more goes there, not even at the close
      io_error("write", kName, os::last_error());
    }
  }

  struct Guard {
    os::FileState file;
    os::Reason reason = os::Reason::system;
  };
  os::Handle handle_ = os::kNoHandle;
  Guard guards_[2];  // the listing, the output
  std::string why_not_;
  LineWriter writer_{g_buffer, sizeof g_buffer, kOutputBlock};
};

Lasting<Channel> g_channel_store;
Channel& g_channel = g_channel_store.value();

}  // namespace

void guard(const os::FileState& file, os::Reason reason) { g_channel.guard(file, reason); }
bool open() { return g_channel.open(); }
const std::string& why_not() { return g_channel.why_not(); }
LineWriter& lines() { return g_channel.lines(); }

// Opens the channel if need be; io_error() does not return, so the line is written only to an open
// one. The line end is left to write_line(), where write_text_line() passes the system's.
void write_message(std::string_view line) {
  if (!g_channel.open()) io_error("write", kName, g_channel.why_not());
  g_channel.lines().write_line(line);
}

void write_text_line(std::string_view line) {
  if (!g_channel.open()) io_error("write", kName, g_channel.why_not());
  g_channel.lines().write_line(line, os::kLineEnd);
}

void close() { g_channel.close(); }

}  // namespace runtime::standard_output
