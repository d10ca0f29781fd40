// The one owner of a named output file. The protocol, top to bottom:
//
//   none ──look──▶ creating ──open──▶ own ──close_and_keep──▶ kept
//                     │                 │
//                     │                 └──failure, signal, crash──▶ discarded
//                     └──refused, or a device or FIFO──▶ none
//
// none: no file of the run. A failure, a signal or a crash leaves everything
//   as it is.
// creating: the name is pinned (its folder held open, its last name known), so
//   that every later step, and the handler of an abnormal end, acts on that
//   folder and name only. No file of the run exists yet: a failure, a signal
//   or a crash leaves everything as it is. An existing file is only opened
//   and read.
// own: the file was made by this run with an exclusive create, or it is the
//   existing regular file that the look saw, pinned by its identity and
//   locked, about to be truncated. Only what this run did makes it so: no
//   comparison with a standard stream decides it. A failure discards it; a
//   signal from outside waits while the file is being made, closed or kept,
//   and otherwise discards it at once; a crash discards it at once. Three
//   states say what the run still holds of it: made (its handle, its identity
//   not read yet), own (both), unclosed (its identity; its handle given to a
//   close, which an abnormal end closes itself until the close returns; a
//   close that failed took the handle, so the name is used while it still
//   leads to the file).
//
// Before the look, the existing file under the name is judged by the
// program (a Judge: refuse one that holds a symbol list); another run that
// makes the file between the look and the open makes it look again, three
// looks at most. The run's own standard output and standard error onto the
// output are never written. Nothing is written to a stream while signals are
// held: a line that a discard has to say waits for the end of the run, after
// the run's report.
// kept: closed whole. Nothing removes it any more.
// discarded: dealt with by the steps below, each tried on its own:
//   1. removed, if its name in the pinned folder still leads to it;
//   2. else emptied, where the system allows (a mapped view refuses it);
//   3. and dated to the epoch, so that make rebuilds it;
//   and a line on standard error says what was done, with the reasons (a
//   signal or a crash says it at once; a failure, after its report).
//
// An exclusive create that finds a file (another run made it meanwhile) means
// "look again", never "made". A device or FIFO is opened with nothing held
// (the open may wait) and is never the run's own. An existing file that this
// run could neither remove nor date is refused before it is truncated.
#include "runtime/output_file.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include "runtime/error_words.h"
#include "runtime/large_static.h"
#include "runtime/lasting.h"
#include "runtime/process.h"
#include "runtime/standard_output.h"

namespace runtime::output_file {
namespace {

// The states of the protocol above; own is three of them, by what the run
// still holds of the file.
enum State : int {
  none,
  creating,
  made,      // own: created, its handle open, its identity not read yet
  own,       // own: its handle open, its identity known
  unclosed,  // own: its handle given to a close (which may have failed); its identity known
  kept,
};
bool is_own_state(int s) { return s == made || s == own || s == unclosed; }

// What the look found under the name.
enum class Found {
  nothing,  // no file yet: the run will make one
  regular,  // an existing regular file, open for reading and writing (g.existing)
  device,   // a device or FIFO: written as it is, never the run's own
};

enum class Opened {
  done,        // g.handle is the output, created or truncated
  look_again,  // the name changed since the look (another run made it): look again
  refused,     // `why` says why; an existing file is as it was
};

// How many times the name is looked at before a run gives up on it.
constexpr int kLooks = 3;

// Everything an abnormal end needs, written before `state` says it may be
// read (each change published with a signal fence).
struct Owner {
  volatile std::sig_atomic_t state = none;
  os::Handle handle = os::kNoHandle;   // the output's, in made and own (and of a device)
  os::Handle closing = os::kNoHandle;  // in unclosed: given to a close that has not returned
  os::FileId id;
  os::Pin pin;
  // The look's result, for open(): what stood at the pin, and an existing
  // file's handle, its state in `opened`.
  Found found = Found::nothing;
  os::FileState looked;
  os::Handle existing = os::kNoHandle;
  // The existing file could be opened only for reading; why not for writing.
  bool not_writable = false;
  os::Error why_not_writable;
  std::string name;
  os::FileState listing;
  // What the open made or opened, once it is done.
  os::FileState opened;
  // "symconv: cannot remove NAME: ", made before the file can exist, and
  // "symconv: ", made before anything can end the run.
  std::string report_start;
  const std::string report_prefix = [] {
    std::string prefix = report_text("");
    prefix.resize(prefix.size() - os::kLineEnd.size());
    return prefix;
  }();
  // The line of a discard, said at the very end, after the run's report.
  std::string unsaid;
  bool ends_added = false;
};
Lasting<Owner> g_store;
Owner& g = g_store.value();

void publish(State s) {
  std::atomic_signal_fence(std::memory_order_release);
  g.state = s;
  std::atomic_signal_fence(std::memory_order_release);
}

// A line made without allocating, for the handler as for the run.
class Line {
 public:
  void add(std::string_view s) {
    for (char c : s) {
      if (size_ < sizeof text_) text_[size_++] = c;
    }
  }
  // The reason in the system's words, or, in the handler of an abnormal end,
  // in the words it has without allocating.
  void add_reason(const os::Error& e) {
    if (in_handler_) {
      size_ += signal_safe_error_words(e, text_ + size_, sizeof text_ - size_);
    } else {
      add(error_words(e));
    }
  }
  void in_handler() { in_handler_ = true; }
  std::string_view text() const { return {text_, size_}; }

 private:
  char text_[8192] = {};  // zeroed, so that the handler's line needs no initialiser at run time
  std::size_t size_ = 0;
  bool in_handler_ = false;
};

// Steps 1 to 3 of a discard, and the words for what was done (nothing when
// the file was removed). Async-signal-safe.
void discard_steps(Line& line) {
  const bool handle_open = g.state == made || g.state == own;
  os::Error not_removed{os::Reason::name_replaced, 0};  // its identity unknown
  if (g.state == made) {
    os::FileState now;
    if (os::state_of(g.handle, now)) {
      g.id = now.id;
      publish(own);
    } else {
      not_removed = os::last_error();
    }
  }
  // Gone from its name, or the name leads to another file now: nothing under
  // the name is the run's.
  const bool id_known = g.state != made;
  if (id_known) {
    if (os::remove_at(g.pin, g.id) != os::Removal::failed) return;
    not_removed = os::last_error();
  }
  // Through the run's own handle, or, once that is closed (a close that
  // failed), through the name while it still leads to the file.
  os::Handle h = handle_open ? g.handle : os::open_at(g.pin, os::Access::write);
  os::FileState at;
  os::Error unopened = os::last_error();
  if (!handle_open && h != os::kNoHandle &&
      !(os::state_of(h, at) && at.kind == os::FileState::Kind::regular && at.id == g.id)) {
    os::close(h);
    h = os::kNoHandle;
    unopened = {os::Reason::name_replaced, 0};
  }
  const bool emptied = h != os::kNoHandle && os::truncate(h);
  const os::Error not_emptied = h != os::kNoHandle ? os::last_error() : unopened;
  const bool dated = h != os::kNoHandle && os::date_to_epoch(h);
  const os::Error not_dated = h != os::kNoHandle ? os::last_error() : unopened;
  if (h != g.handle && h != os::kNoHandle) os::close(h);

  line.add(g.report_start);
  line.add_reason(not_removed);
  const std::string_view epoch = os::kEpochDate;
  if (emptied && dated) {
    line.add("; emptied it and set its time to ");
    line.add(epoch);
    line.add(" instead");
  } else if (dated) {
    line.add("; set its time to ");
    line.add(epoch);
    line.add(" instead, but could not empty it: ");
    line.add_reason(not_emptied);
  } else if (emptied) {
    line.add("; emptied it instead, but could not set its time to ");
    line.add(epoch);
    line.add(": ");
    line.add_reason(not_dated);
  } else {
    line.add("; could not empty it either: ");
    line.add_reason(not_emptied);
  }
  line.add(os::kLineEnd);
}

void close_existing() {
  // Only read so far: nothing of it can be lost.
  if (g.existing != os::kNoHandle) os::close(g.existing);
  g.existing = os::kNoHandle;
}

// Steps 1 to 3, their line kept for the end. On a frame of its own: the
// line's 8 KiB are on the stack only when a file is discarded.
[[gnu::noinline]] void discard_own_file() {
  Line line;
  discard_steps(line);
  g.unsaid += line.text();
}

// For a run that failed: deals with the output as the protocol says and
// closes it; what was done is said at the end, after the run's report.
void discard() {
  if (g.state == kept) return;  // whole: nothing of it is undone
  const os::AbnormalEndsHeld held;
  if (is_own_state(g.state)) discard_own_file();
  if (g.handle != os::kNoHandle) {  // made, own, or a device
    os::close(g.handle);            // the run has failed already: nothing more to report
  }
  publish(none);
  g.handle = os::kNoHandle;
  close_existing();
  os::unpin(g.pin);
}

// The end of the run discards an output it has not kept before its report is
// written (one that waits on a full pipe leaves nothing behind), and says what
// the discard did after the report, at its last step.
void say_what_was_discarded() {
  if (g.unsaid.empty()) return;
  report_line_as_it_is(g.unsaid);
  g.unsaid.clear();
}

bool fail(os::Error& why, os::Error e) {
  why = e;
  return false;
}

// The standard streams onto the output: nothing of the run goes there, as
// nothing goes onto the listing.
void guard_streams(const os::FileState& output) {
  standard_output::guard(output, os::Reason::is_the_output);
  guard_standard_error(output, os::Reason::is_the_output);
}

void guard_streams_by_name() {
  os::FileState named;
  if (os::state_of_name(g.name, named)) guard_streams(named);
}

}  // namespace

void expect(const std::string& name) {
  g.name = name;
  guard_streams_with(guard_streams_by_name);
}

namespace {

// Looks at the name before anything is written: pins its folder and last
// name, and opens an existing regular file for reading it, then writing it
// (g.existing), with nothing held: the open changes nothing of it.
bool look(const std::string& name, const std::string& shown, const os::FileState& listing,
          os::Error& why) {
  close_existing();
  os::unpin(g.pin);
  publish(none);
  g.not_writable = false;
  g.name = name;
  g.listing = listing;
  constexpr std::string_view kCannotRemove = "cannot remove ";
  g.report_start.clear();
  g.report_start.reserve(g.report_prefix.size() + kCannotRemove.size() + shown.size() + 2);
  g.report_start.append(g.report_prefix).append(kCannotRemove).append(shown).append(": ");
  if (!g.ends_added) {
    add_exit_proc(discard);
    add_finalizer(say_what_was_discarded);
  }
  g.ends_added = true;

  // Pinned, and what the name leads to through every link the system follows:
  // what stands at the pin, where no link was followed on the way.
  os::FileState at;
  const bool pinned = os::pin_name(name, g.pin, at);
  const os::Error not_pinned = os::last_error();
  os::FileState named = at;
  if ((!pinned || g.pin.through_link) && !os::state_of_name(name, named))
    return fail(why, os::last_error());
  if (named.kind == os::FileState::Kind::pipe || named.kind == os::FileState::Kind::other) {
    os::unpin(g.pin);
    g.found = Found::device;  // told from the listing once it is open
    return true;
  }
  // The same file at the pin as under the name.
  if (!pinned) return fail(why, not_pinned);
  if (named.kind == os::FileState::Kind::regular && !(at.kind == named.kind && at.id == named.id))
    return fail(why, {os::Reason::name_replaced, 0});
  if (at.kind == os::FileState::Kind::other || at.kind == os::FileState::Kind::pipe)
    return fail(why, {os::Reason::name_replaced, 0});
  publish(creating);
  g.looked = at;
  g.found = at.kind == os::FileState::Kind::none ? Found::nothing : Found::regular;
  if (g.found == Found::nothing) return true;
  if (same_file(at, listing)) return fail(why, {os::Reason::is_the_listing, 0});
  os::Handle h = os::open_at(g.pin, os::Access::read_write);
  // The run's own standard stream onto the output holds it: opened beside
  // it, which is never written (guard_streams below).
  if (h == os::kNoHandle && os::last_error().reason == os::Reason::own_stream)
    h = os::open_at(g.pin, os::Access::read_write_beside_own_stream);
  if (h == os::kNoHandle) {
    const os::Error e = os::last_error();
    if (e.reason == os::Reason::system && os::state_at(g.pin, at) &&
        at.kind == os::FileState::Kind::none) {
      g.found = Found::nothing;  // gone since: as if it had never been
      g.looked = at;
      return true;
    }
    // One that this run may not write is refused; but a listing there is
    // named as a listing, from a look at it that only reads.
    if (e.reason != os::Reason::system) return fail(why, e);
    h = os::open_at(g.pin, os::Access::read);
    if (h == os::kNoHandle) return fail(why, e);
    g.not_writable = true;
    g.why_not_writable = e;
  }
  g.existing = h;
  if (!os::state_of(h, g.opened)) {
    const os::Error e = os::last_error();
    close_existing();
    return fail(why, e);
  }
  if (!(g.opened.kind == os::FileState::Kind::regular && g.opened.id == at.id)) {
    close_existing();
    return fail(why, {os::Reason::name_replaced, 0});  // not the file looked at
  }
  return true;
}

// The look's existing file, judged: its start first, read as it stands, and,
// where that does not settle it, read again from its start into `block`,
// block by block, past its holes, as far as the judge wants. Its position is
// at its start again after. False, with the reason, when a read fails;
// `refused` when the judge refuses it.
bool judge_existing(Judge& judge, std::span<char> block, bool& refused, os::Error& why) {
  refused = false;
  judge.start();
  const std::ptrdiff_t start = os::read_at(g.existing, block.data(), block.size(), 0);
  if (start < 0) return fail(why, os::last_error());
  if (judge.judged_by_start({block.data(), static_cast<std::size_t>(start)})) return true;
  for (std::uint64_t offset = 0;;) {
    const std::uint64_t from = offset;
    const int data = os::seek_data(g.existing, offset);
    if (data == 0) break;  // nothing but a hole, if anything, from there on
    const std::ptrdiff_t got =
        data < 0 ? -1 : os::read_at(g.existing, block.data(), block.size(), offset);
    if (got < 0) return fail(why, os::last_error());
    if (got == 0 || judge.feed({block.data(), static_cast<std::size_t>(got)}, offset != from))
      break;
    offset += static_cast<std::uint64_t>(got);
  }
  if (!os::rewind(g.existing)) return fail(why, os::last_error());
  refused = judge.refusal() != nullptr;
  return true;
}

// The open of a device or FIFO: it may wait (a FIFO until it has a reader), so
// nothing is held, and a signal ends the run as it would any other.
Opened open_device(os::Error& why) {
  const os::Handle h = os::open_device(g.name);
  if (h == os::kNoHandle) {
    why = os::last_error();
    return Opened::refused;
  }
  os::FileState opened;
  os::Error refusal{};
  if (!os::state_of(h, opened)) {
    refusal = os::last_error();
  } else if (opened.kind == os::FileState::Kind::regular) {
    refusal = {os::Reason::name_replaced,
               0};  // a regular file now stands on the name: not looked at
  } else if (same_file(opened, g.listing)) {
    refusal = {os::Reason::is_the_listing, 0};
  } else {
    g.handle = h;  // never the run's own: nothing removes it
    g.opened = opened;
    return Opened::done;
  }
  os::close(h);
  why = refusal;
  return Opened::refused;
}

// A file made by this run that a later step refuses: discarded, and the
// refusal stands. What the discard did is said at the end, after the report.
Opened refuse_own(os::Error& why, os::Error e) {
  why = e;
  discard();
  return Opened::refused;
}

// The open of a regular output, with the abnormal ends from outside held: no
// step here waits.
Opened open_regular(os::Error& why) {
  if (g.found == Found::nothing) {
    bool existed = false;
    const os::Handle h = os::create_at(g.pin, existed);
    if (h == os::kNoHandle) {
      why = os::last_error();
      return existed ? Opened::look_again : Opened::refused;
    }
    g.handle = h;
    publish(made);
    os::FileState new_file;
    if (!os::state_of(h, new_file)) return refuse_own(why, os::last_error());
    g.id = new_file.id;
    g.opened = new_file;
    publish(own);
    // A file system without locks: the run goes on without them.
    if (os::lock_for_writing(h, new_file) == os::Lock::refused) {
      if (os::last_error().reason != os::Reason::held_by_another_run)
        return refuse_own(why, os::last_error());
      // Another run opened the new file and locked it first: it is that
      // run's now, and nothing of this run is in it.
      why = os::last_error();
      publish(none);
      g.handle = os::kNoHandle;
      os::close(h);
      return Opened::refused;
    }
    return Opened::done;
  }
  // The file the look opened and judged.
  const os::Handle h = g.existing;
  g.existing = os::kNoHandle;
  const os::FileState& opened = g.opened;
  os::Error refusal{};
  os::FileState now;
  if (os::lock_for_writing(h, opened) == os::Lock::refused) {
    refusal = os::last_error();
  } else if (!os::state_at(g.pin, now)) {
    refusal = os::last_error();
  } else if (!(now.kind == os::FileState::Kind::regular && now.id == opened.id)) {
    // Another file put on the name since the look opened this one: this one
    // is no longer the output, and the other is never written.
    refusal = {os::Reason::name_replaced, 0};
  } else if (!os::can_date(h, opened) && !os::can_remove(g.pin, h)) {
    // A failed run could leave it neither removed nor dated: refused before
    // it is truncated.
    refusal = {os::Reason::not_removable, 0};
  } else {
    g.handle = h;
    g.id = opened.id;
    publish(own);
    if (os::truncate(h)) return Opened::done;
    refusal = os::last_error();  // not truncated: it is as it was
    publish(none);
    g.handle = os::kNoHandle;
  }
  os::close(h);
  why = refusal;
  return Opened::refused;
}

Opened open_held(os::Error& why) {
  const os::AbnormalEndsHeld held;
  return open_regular(why);
}

Opened open_once(os::Error& why) {
  const Opened opened = g.found == Found::device ? open_device(why) : open_held(why);
  if (opened != Opened::done) return opened;
  // The run's own standard streams onto the output: nothing is written there,
  // and a warning due there fails the run.
  guard_streams_with(nullptr);
  guard_streams(g.opened);
  return opened;
}

}  // namespace

bool open(const std::string& name, const std::string& shown, const os::FileState& listing,
          Judge& judge, std::span<char> block, std::string& why) {
  for (int looks = 1;; ++looks) {
    os::Error error;
    if (!look(name, shown, listing, error)) {
      close_existing();
      why = error_words(error);
      return false;
    }
    if (g.existing != os::kNoHandle) {
      bool refused = false;
      const bool judged = judge_existing(judge, block, refused, error);
      if (!judged || refused || g.not_writable) {
        close_existing();
        why = !judged   ? error_words(error)
              : refused ? judge.refusal()
                        : error_words(g.why_not_writable);
        return false;
      }
    }
    switch (open_once(error)) {
      case Opened::done:
        return true;
      case Opened::refused:
        why = error_words(error);
        return false;
      case Opened::look_again:
        if (looks == kLooks) {
          why = error_words({os::Reason::name_replaced, 0});
          return false;
        }
        break;
    }
  }
}

os::Handle handle() { return g.handle; }

bool is_own() { return is_own_state(g.state); }

bool holds_just(std::uint64_t written, os::Error& why) {
  os::FileState now;
  if (!os::state_of(g.handle, now)) return fail(why, os::last_error());
  return now.size == written || fail(why, {os::Reason::changed_by_another, 0});
}

namespace {

bool close_held(std::uint64_t written, std::string_view& step, os::Error& why) {
  const os::Handle h = g.handle;
  const bool own_file = g.state == own;
  step = "write";
  if (own_file && !holds_just(written, why)) return false;
  step = "close";
  // The handle is gone whatever the close says; until the close returns, an
  // abnormal end closes it itself.
  g.closing = h;
  if (own_file) publish(unclosed);
  g.handle = os::kNoHandle;
  std::atomic_signal_fence(std::memory_order_release);
  const bool closed = os::close(h);
  g.closing = os::kNoHandle;
  std::atomic_signal_fence(std::memory_order_release);
  if (!closed) return fail(why, os::last_error());  // still its own: a discard follows
  // The folder stays pinned to the end of the process, which lets go of it: a
  // close of it that failed now could no longer be undone.
  if (own_file) publish(kept);
  return true;
}

}  // namespace

bool close_and_keep(std::uint64_t written, std::string_view& step, os::Error& why) {
  // Not for a device or a FIFO, whose close may wait, and which nothing
  // removes.
  if (g.state != own) return close_held(written, step, why);
  const os::AbnormalEndsHeld held;
  return close_held(written, step, why);
}

namespace {
// The line of an abnormal end: not on a stack, which may be all but gone.
SYMCONV_LARGE_STATIC constinit Line g_last_line;
}  // namespace

void on_abnormal_end(const char* cause) {
  std::atomic_signal_fence(std::memory_order_acquire);
  Line& line = g_last_line;
  line.in_handler();
  if (cause) {  // nothing else will say it (Windows: no shell reports a crash)
    line.add(g.report_prefix);
    line.add("the run ended by ");
    line.add(cause);
    line.add(os::kLineEnd);
  }
  if (is_own_state(g.state)) discard_steps(line);
  const os::Handle open_handle = g.state == made || g.state == own ? g.handle
                                 : g.state == unclosed             ? g.closing
                                                                   : os::kNoHandle;
  if (is_own_state(g.state)) {
    g.state = none;
    // Closed here, not by the end of the process: on Windows a file marked
    // for deletion goes only with its last handle, which the system may close
    // after the process has been seen to end. A close the run had begun may
    // have closed it already: this one then fails, and says nothing.
    if (open_handle != os::kNoHandle) os::close(open_handle);
  }
  // Nowhere else to say it; never waited for: this handler holds the signal
  // that would end the wait (a paused pager, a stopped log reader).
  const os::Handle err = report_handle();
  if (err != os::kNoHandle && !line.text().empty()) {
    os::write_without_waiting(err, line.text().data(), line.text().size());
  }
}

}  // namespace runtime::output_file
