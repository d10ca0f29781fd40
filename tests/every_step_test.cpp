// Every step of a run tried failing: the test build of the program counts the
// system calls of its backend, and each scenario is run once to count them,
// then once more for every call, with that call failing with each of its two
// plausible errors, and with a removing signal sent right before it. Whatever
// happens, a run ends in time, leaves its listing as it was, and either
// succeeds with exactly the records or leaves no output that a build could
// take for made.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/block_sizes.h"
#include "support/file_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::Invocation;
using testing_support::signalled;
using testing_support::TempDir;

const std::string k21(21, ' ');

// On Windows (under Wine) the same scenarios but the FIFO, with the calls
// failed in turn; there are no signals there.

// A listing whose records fill more than two output blocks, and those records.
struct Listing {
  std::string text;
  std::string records;
};
Listing make_listing(std::size_t records_wanted, std::string_view tail = "") {
  Listing l;
  l.text = "LINKER  V2.14.00  LISTING\r\n*** Public symbol list ***\r\n";
  for (unsigned i = 0; l.records.size() < records_wanted; ++i) {
    char line[128];
    const unsigned address = 0xE000 + (i * 13) % 0x2000;
    std::snprintf(line, sizeof line, "%sF%04XH    SYMBOL_%u\r\n%sF%04XH    LOW_%u\r\n", k21.c_str(),
                  address, i, k21.c_str(), address - 0x2000, i);
    l.text += line;
    std::snprintf(line, sizeof line, "F%04X,SYMBOL_%u(3), 3\r\n", address, i);
    l.records += line;
  }
  l.text += tail;
  return l;
}

using testing_support::file_bytes;

// One way a run can go, with the files it starts from.
struct Scenario {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // before the run
  std::vector<std::string> args;
  std::string stdin_file;             // in the folder; empty: an empty file
  std::string fifo_feed;              // written into in.fifo, the listing, when not empty
  std::string output;                 // the named output; empty: standard output
  int status;                         // of the run with no fault
  std::optional<std::string> result;  // the output (or standard output) then
};

const Listing kPlain = make_listing(150 * 1024);
const Listing kCtrlZ = make_listing(140 * 1024, "\x1a" + k21 + "FE000H    AFTER_CTRL_Z\r\n");
const std::string kPreviousOutput = "FE000,OLD(3), 3\r\nFFFF0,OLDER(3), 3\r\n";

std::vector<Scenario> scenarios() {
  return {
      {"file to a new file",
       {{"in.lst", kPlain.text}},
       {"in.lst", "out.sym"},
       "",
       "",
       "out.sym",
       0,
       kPlain.records},
      {"file over a previous output",
       {{"in.lst", kPlain.text}, {"out.sym", kPreviousOutput}},
       {"in.lst", "out.sym"},
       "",
       "",
       "out.sym",
       0,
       kPlain.records},
#ifndef _WIN32
      {"through a symbolic link to a previous output",
       {{"in.lst", kPlain.text}, {"out.sym", kPreviousOutput}},
       {"in.lst", "link.sym"},
       "",
       "",
       "out.sym",
       0,
       kPlain.records},
#endif
      {"a listing named as the output",
       {{"in.lst", kPlain.text}, {"firmware.lst", kCtrlZ.text}},
       {"in.lst", "firmware.lst"},
       "",
       "",
       "firmware.lst",
       1,
       kCtrlZ.text},
#ifndef _WIN32
      {"a FIFO listing", {}, {"in.fifo", "out.sym"}, "", kPlain.text, "out.sym", 0, kPlain.records},
#endif
      {"standard input to standard output",
       {{"in.lst", kPlain.text}},
       {},
       "in.lst",
       "",
       "",
       0,
       kPlain.records},
      {"a listing that ends at a Ctrl-Z",
       {{"in.lst", kCtrlZ.text}},
       {"in.lst", "out.sym"},
       "",
       "",
       "out.sym",
       0,
       kCtrlZ.records},
  };
}

#ifndef _WIN32
// The signals sent in turn, one a call.
constexpr int kSignals[] = {SIGTERM, SIGPIPE, SIGHUP, SIGALRM, SIGINT, SIGUSR1};
#endif

// True when the file's time of last writing is the epoch a failed run gives
// an output it cannot remove (1970-01-01; 1980-01-01 on Windows).
bool dated_to_the_epoch(const std::string& path) {
  std::error_code ec;
  const auto written = fs::last_write_time(path, ec);
  if (ec) return false;
  using namespace std::chrono;
  return file_clock::to_sys(written) < sys_days{year{1981} / 1 / 1};
}

struct Outcome {
  int status;
  std::string err;
  std::optional<std::string> out;  // the named output, or standard output
  bool out_dated_to_the_epoch = false;
  std::vector<std::optional<std::string>> inputs;  // the files of `before`, in order
  int calls = 0;                   // the system calls it made, when it ended by an exit
  std::vector<std::string> names;  // of those calls, in order
  std::string struck;              // the call that the fault struck
  int struck_error = 0;            // the error it gave that call (0: none)
  std::size_t struck_at = 0;       // the number of that call, from 1 (0: none)
  int struck_descriptor = -1;      // the descriptor it was given (POSIX; -1: none)
};

// What a run inherits from the process that starts it, beyond its arguments.
struct Inherited {
  const char* name = "";
  std::vector<int> blocked;  // signals blocked at the start
  std::vector<int> ignored;  // signals ignored at the start
  bool streams_closed = false;
  bool stdin_closed = false;         // standard input alone: the listing's open is given 0
  bool without_dev = false;          // in a mount namespace with an empty /dev
  bool stderr_onto_output = false;   // 2>> OUTPUT
  bool stderr_onto_listing = false;  // 2>> LISTING
  std::vector<std::string> env;      // beside the fault's settings
  // Standard error is a file the test reads the reasons from.
  bool reasons_seen() const {
    return !streams_closed && !stderr_onto_output && !stderr_onto_listing;
  }
};

class EveryStep : public ::testing::Test {
 protected:
#ifndef _WIN32
  static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }  // the FIFO's reader may be gone
#endif

  // Runs the scenario in a fresh folder with the fault settings `env`, and
  // what `inherited` says the run starts with.
  Outcome run(const Scenario& s, const std::vector<std::string>& env,
              const Inherited& inherited = Inherited()) {
    TempDir dir;
    for (const auto& [name, bytes] : s.files) std::ofstream(dir / name, std::ios::binary) << bytes;
#ifndef _WIN32
    // link.sym, where a scenario names it, leads to the output.
    for (const std::string& arg : s.args)
      if (arg == "link.sym") fs::create_symlink("out.sym", dir / "link.sym");
#endif
    std::ofstream(dir / ".empty", std::ios::binary) << "";
#ifndef _WIN32
    if (!s.fifo_feed.empty()) {
      EXPECT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0644), 0);
    }
#endif
    Invocation how;
    how.args = s.args;
    how.cwd = dir.path().string();
    how.stdin_path = dir / (s.stdin_file.empty() ? ".empty" : s.stdin_file);
    how.stdout_path = dir / ".stdout";
    how.stderr_path = dir / ".stderr";
    how.env = env;
    how.env.insert(how.env.end(), inherited.env.begin(), inherited.env.end());
    how.blocked_signals = inherited.blocked;
    how.ignored_signals = inherited.ignored;
    if (inherited.streams_closed) how.stdin_path = how.stdout_path = how.stderr_path = "";
    if (inherited.stdin_closed) how.stdin_path = "";
    if (inherited.stderr_onto_output) how.stderr_path = dir / s.output;
    if (inherited.stderr_onto_listing) how.stderr_path = dir / s.args.at(0);
    how.stderr_append = inherited.stderr_onto_output || inherited.stderr_onto_listing;
    std::string program = SYMCONV_FAULTS_PROGRAM;
    if (inherited.without_dev) {
      how.args.insert(how.args.begin(), program);
      program = SYMCONV_WITHOUT_DEV;
    }
    TempDir count_dir;
    const std::string count_file = count_dir / "count";
    how.env.push_back("SYMCONV_FAULT_COUNT=" + count_file);
    Outcome o;
#ifdef _WIN32
    how.timeout_ms = 20000;
    o.status = testing_support::run_program(program, how);
#else
    {
      testing_support::RunningProgram running(program, how);
      if (!s.fifo_feed.empty()) feed(dir / "in.fifo", s.fifo_feed, running);
      o.status = running.wait(nullptr, 20000);
    }
#endif
    o.err = file_bytes(dir / ".stderr").value_or("");
    const std::string out_path = dir / (s.output.empty() ? ".stdout" : s.output);
    o.out = file_bytes(out_path);
    o.out_dated_to_the_epoch = dated_to_the_epoch(out_path);
    for (const auto& file : s.files) o.inputs.push_back(file_bytes(dir / file.first));
    std::ifstream count(count_file);
    std::string line;
    if (std::getline(count, line)) {
      std::istringstream first(line);
      first >> o.calls >> o.struck_error >> o.struck_at >> o.struck_descriptor;
    }
    std::getline(count, o.struck);
    if (!o.struck.empty() && o.struck.back() == '\r') o.struck.pop_back();
    while (std::getline(count, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      o.names.push_back(line);
    }
    return o;
  }

#ifndef _WIN32
  // Writes the listing into the FIFO once the run has opened it, unless the
  // run ends first.
  static void feed(const std::string& fifo, const std::string& bytes,
                   testing_support::RunningProgram& program) {
    int fd = -1;
    while ((fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) == -1) {
      if (errno != ENXIO || program.ended()) return;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::fcntl(fd, F_SETFL, O_WRONLY);
    for (std::string_view rest = bytes; !rest.empty();) {
      const ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n <= 0) break;  // the run has ended
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
  }
#endif

  // True when the fault struck a look at the standard streams before the
  // first open, or (POSIX) standard error's look, made when a line is first
  // due there: a stream that cannot be looked at cannot be told from the
  // listing or the output, so nothing is said there.
  static bool looks_at_the_streams(const Outcome& o) {
#ifdef _WIN32
    const bool look = o.struck == "GetFileInformationByHandle" || o.struck == "GetFileType" ||
                      o.struck == "GetStdHandle";
    auto opens = [](const std::string& call) { return call == "CreateFileW"; };
#else
    if (o.struck == "fstat" && o.struck_descriptor == 2) return true;
    const bool look = o.struck == "fstat";
    auto opens = [](const std::string& call) { return call == "open" || call == "openat"; };
#endif
    if (!look || o.struck_at == 0 || o.struck_at > o.names.size()) return false;
    return std::none_of(o.names.begin(), o.names.begin() + static_cast<long>(o.struck_at) - 1,
                        opens);
  }

  // What holds after any run, faulty or not; `reasons_seen` when standard
  // error is a file of the test's.
  static void expect_invariants(const Scenario& s, const Outcome& o, bool reasons_seen = true) {
    ASSERT_NE(o.status, testing_support::kTimedOut) << "the run did not end";
    for (std::size_t i = 0; i < s.files.size(); ++i) {
      const auto& [name, bytes] = s.files[i];
      // An old output is the rules' below; a listing named as the output is a listing.
      if (name == s.output && s.status == 0) continue;
      EXPECT_TRUE(o.inputs[i] == bytes)
          << (name == s.output ? "a listing named as the output" : name) << " was changed: "
          << (o.inputs[i] ? std::to_string(o.inputs[i]->size()) + " bytes" : "gone") << ", not "
          << bytes.size();
    }
    if (o.status == 0) {
      EXPECT_EQ(s.status, 0) << "a run that must fail succeeded";
      EXPECT_TRUE(o.out == s.result) << "status 0 with other records";
      return;
    }
    // Not the reason's write, nor the look at standard error that finds it
    // unusable: those leave nowhere to say it.
    // Nor a crash before the handlers are in place, which a sanitizer build's
    // own handler reports.
    const bool sanitizer_report = o.err.find("Sanitizer") != std::string::npos;
    if (reasons_seen && o.status == 1 && o.struck != "write" && o.struck != "WriteFile" &&
        o.struck != "fcntl_flags" && o.struck != "GetStdHandle" && !looks_at_the_streams(o) &&
        !sanitizer_report) {
      EXPECT_NE(o.err.find("symconv: "), std::string::npos) << "no reason given";
      // The true reason of the call that failed, never a stale one.
      EXPECT_EQ(o.err.find(": Success"), std::string::npos) << o.err;
#ifndef _WIN32
      // What a few errors mean is said in the program's words: a lock that
      // another holds, a name that is gone since it was looked at.
      const bool lock_held = (o.struck == "flock" || o.struck == "fcntl_lock") &&
                             (o.struck_error == EWOULDBLOCK || o.struck_error == EAGAIN);
      const bool name_gone =
          (o.struck == "fstatat" || o.struck == "stat") && o.struck_error == ENOENT;
      const char* words = lock_held   ? "lock"
                          : name_gone ? "its name led to another file"
                                      : std::strerror(o.struck_error);
      if (s.status == 0 && o.struck_error != 0) {
        EXPECT_NE(o.err.find(words), std::string::npos)
            << "not the reason of the failed " << o.struck << ": " << o.err;
      }
#endif
    }
    if (s.output.empty()) {  // never removed: whole blocks of records, or all of them
      const std::string out = o.out.value_or("");
      // A stream found unusable: the run's message, no records.
      if (o.status == 1 && (out == "No input file\r\n" || out == "Cannot make \r\n")) return;
      EXPECT_EQ(out, s.result->substr(0, out.size())) << "other records on standard output";
      if (out != s.result) {
        EXPECT_EQ(out.size() % runtime::kOutputBlock, 0u) << "flushed after the failure";
      }
      return;
    }
    const std::optional<std::string> before = [&]() -> std::optional<std::string> {
      for (const auto& [name, bytes] : s.files)
        if (name == s.output) return bytes;
      return std::nullopt;
    }();
    if (!o.out || o.out == before) return;           // gone, or as it was
    if (o.out == s.result && o.status != 1) return;  // a signal once it was whole
    if (o.out->empty() && o.out_dated_to_the_epoch) {
      // Said so, unless it is a file that the run made and never wrote.
      if (before) {
        EXPECT_NE(o.err.find("emptied it"), std::string::npos) << "emptied without a word";
      }
      return;
    }
    ADD_FAILURE() << "a failed run left " << o.out->size() << " bytes in " << s.output;
  }

  // The scenario's output as it was before the run, if there was one.
  static std::optional<std::string> previous_output(const Scenario& s) {
    for (const auto& [name, bytes] : s.files)
      if (name == s.output) return bytes;
    return std::nullopt;
  }

  // The number of the call that truncates an old output (past the last call
  // where there is none).
  static int truncated_at(const std::vector<std::string>& names) {
#ifdef _WIN32
    const char* truncation = "SetEndOfFile";
#else
    const char* truncation = "ftruncate";
#endif
    const auto at = std::find(names.begin(), names.end(), truncation);
    return static_cast<int>(at - names.begin()) + 1;
  }

  // The system calls of a run with no fault, by name, in order.
  std::vector<std::string> calls_without_a_fault(const Scenario& s,
                                                 const std::vector<std::string>& env) {
    Outcome o = run(s, env);
    EXPECT_EQ(o.status, s.status);
    EXPECT_TRUE(o.out == s.result);
    EXPECT_EQ(o.names.size(), static_cast<std::size_t>(o.calls));
    return o.names;
  }
};

#ifndef _WIN32
// Calls whose failure (EIO) leaves the run nothing to go on with.
bool is_checked_call(const std::string& call) {
  return call == "read" || call == "pread" || call == "close" || call == "fstat" ||
         call == "fstatat" || call == "readlinkat" || call == "openat";
}
#endif

// The name of the calls that remove a file, which SYMCONV_FAULT_ALWAYS makes
// fail every time.
#ifdef _WIN32
constexpr const char* kRemoval = "SetFileInformationByHandle";
#else
constexpr const char* kRemoval = "unlinkat";
#endif

// With every removal refused as well (SYMCONV_FAULT_ALWAYS: a file
// bind-mounted on the output's name, a reader that holds it without sharing
// its deletion), a failed run empties its output instead.
TEST_F(EveryStep, EachCallFailedAndInterruptedInTurn) {
  const std::vector<Scenario> all = scenarios();
  for (const bool removable : {true, false}) {
    for (const Scenario& s : all) {
      SCOPED_TRACE(s.name);
      SCOPED_TRACE(removable ? "removable" : "every removal refused");
      const std::vector<std::string> base =
          removable ? std::vector<std::string>{}
                    : std::vector<std::string>{std::string("SYMCONV_FAULT_ALWAYS=") + kRemoval};
      const std::vector<std::string> names = calls_without_a_fault(s, base);
      const int calls = static_cast<int>(names.size());
      ASSERT_GT(calls, 5);
      for (int n = 1; n <= calls + 2; ++n) {
        // Of a run of calls of one name (a handler installed for each
        // signal), the first and the last stand for those between.
        const auto name = [&](int k) { return k >= 1 && k <= calls ? names[k - 1] : ""; };
        if (name(n) == name(n - 1) && name(n) == name(n + 1)) continue;
        const std::string at = std::to_string(n);
        std::vector<std::string> faults = {"fail:" + at, "fail2:" + at};
#ifndef _WIN32
        const int sig = kSignals[static_cast<std::size_t>(n) % std::size(kSignals)];
        faults.push_back("signal:" + at + ":" + std::to_string(sig));
#endif
        // A crash, caught on a stack of its own (POSIX) or first of all
        // handlers (Windows): at every step where a new file and an old one
        // are made the run's own, once late in the other scenarios.
        const bool crash_each_step = &s == &all[0] || &s == &all[1];
        if (crash_each_step || n == calls - 3) faults.push_back("overflow:" + at);
        // An exception that no handler takes: said, and the run ends as a
        // crash does.
        if (crash_each_step || n == calls - 3) faults.push_back("terminate:" + at);
        for (const std::string& fault : faults) {
          SCOPED_TRACE(fault);
          std::vector<std::string> env = base;
          env.push_back("SYMCONV_FAULT=" + fault);
          Outcome o = run(s, env);
          SCOPED_TRACE("the call struck: " + o.struck);
          expect_invariants(s, o);
          const bool failed_a_call = fault.rfind("fail", 0) == 0;
          // A failed call never crashes the run.
          if (failed_a_call) {
            EXPECT_TRUE(o.status == 0 || o.status == 1) << "status " << o.status << ": " << o.err;
          }
          // An old output that the run had not truncated yet when a call
          // failed is left as it was.
          const std::optional<std::string> before = previous_output(s);
          if (failed_a_call && before && o.status != 0 && n <= truncated_at(names)) {
            EXPECT_TRUE(o.out == before)
                << "the old output was " << (o.out ? "changed" : "removed");
          }
          // Where removal works, a failed run removes its output: emptying
          // and dating are for an output whose removal failed.
          if (removable && !s.output.empty() && o.status != 0 && s.status == 0 && o.out &&
              o.out != before && o.out != s.result && o.struck != kRemoval &&
              o.struck != "fstatat" && o.struck != "GetFileInformationByHandle" &&
              o.struck != "CreateFileW") {
            ADD_FAILURE() << "a failed run left its output emptied instead of removed: " << o.err;
          }
#ifndef _WIN32
          if (fault.rfind("signal", 0) == 0 && o.status != 0 && o.status != s.status) {
            EXPECT_EQ(o.status, signalled(sig)) << o.err;
          }
          // A sanitizer's own handler takes a crash before the run's are in place.
          if (fault.rfind("overflow", 0) == 0 && o.status != s.status && !kSanitized) {
            EXPECT_EQ(o.status, signalled(SIGSEGV)) << o.err;
          }
          // A crash leaves no count of the calls (it is written at the exit):
          // what was struck is told by the status.
          if (fault.rfind("terminate", 0) == 0 && o.status != s.status) {
            EXPECT_EQ(o.status, signalled(SIGABRT)) << o.err;
          }
#endif
          if (fault.rfind("terminate", 0) == 0 && o.status != s.status) {
            EXPECT_NE(o.err.find("symconv: terminate called: an exception that no handler takes"),
                      std::string::npos)
                << o.err;
          }
#ifndef _WIN32
          // A failed read, close or look at a file is never taken for done:
          // a run that would succeed fails, and says so in the error's words.
          if (s.status == 0 && fault.rfind("fail:", 0) == 0 && is_checked_call(o.struck) &&
              !looks_at_the_streams(o)) {
            EXPECT_EQ(o.status, 1) << o.err;
            EXPECT_NE(o.err.find("Input/output error"), std::string::npos) << o.err;
          }
#endif
          if (HasFailure()) return;  // one broken step is enough to read
        }
      }
    }
  }
}

#ifndef _WIN32
// Each state a run may inherit, with each call failed, interrupted and
// crashed in turn: the same invariant as above. A signal blocked or ignored at
// the start: a crash still discards the output; a signal from outside that was
// ignored stays ignored. Closed standard streams are held, also where there is
// no /dev/null. Standard error onto the output or the listing is never written.
std::vector<Inherited> inherited_states() {
  std::vector<int> every_signal;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) every_signal.push_back(sig);
  }
  const std::vector<int> crashes_and_outside = {SIGSEGV, SIGBUS,  SIGILL,  SIGFPE, SIGABRT,
                                                SIGTRAP, SIGSYS,  SIGTERM, SIGHUP, SIGINT,
                                                SIGALRM, SIGUSR1, SIGPIPE};
  std::vector<Inherited> states(6);
  states[0].name = "every signal blocked";
  states[0].blocked = every_signal;
  states[1].name = "crash and outside signals ignored";
  states[1].ignored = crashes_and_outside;
  states[2].name = "standard streams closed";
  states[2].streams_closed = true;
  // The null device's opens fail: after the listing's open, which is given 0,
  // each closed stream's first open (the second is what holds it instead).
  states[3].name = "standard streams closed, the null device refused";
  states[3].streams_closed = true;
  states[3].env = {"SYMCONV_FAULT_ALSO=open:2,open:4,open:6"};
  states[4].name = "standard error onto the output";
  states[4].stderr_onto_output = true;
  states[5].name = "standard error onto the listing";
  states[5].stderr_onto_listing = true;
  Inherited stdin_closed;
  stdin_closed.name = "standard input closed";
  stdin_closed.stdin_closed = true;
  states.push_back(stdin_closed);
  if (*SYMCONV_WITHOUT_DEV) {
    Inherited no_dev;
    no_dev.name = "standard streams closed, no /dev";
    no_dev.streams_closed = no_dev.without_dev = true;
    states.push_back(no_dev);
  }
  return states;
}

TEST_F(EveryStep, WhatARunInheritsWithEachCallFailedInTurn) {
  const std::vector<Scenario> all = scenarios();
  for (const Inherited& inherited : inherited_states()) {
    SCOPED_TRACE(inherited.name);
    for (Scenario s : {all[0], all[1]}) {
      SCOPED_TRACE(s.name);
      // 2>> OUTPUT makes the file, if there is none, before the run starts.
      const bool made = std::any_of(s.files.begin(), s.files.end(),
                                    [&](const auto& f) { return f.first == s.output; });
      if (inherited.stderr_onto_output && !made) s.files.push_back({s.output, ""});
      Outcome clean = run(s, {}, inherited);
      if (inherited.without_dev && clean.status == 125) {
        GTEST_SKIP() << "no mount namespace here: " << clean.err;
      }
      ASSERT_EQ(clean.status, s.status) << clean.err;
      ASSERT_TRUE(clean.out == s.result) << "a run with nothing to say, other records";
      const std::vector<std::string>& names = clean.names;
      const int calls = static_cast<int>(names.size());
      ASSERT_GT(calls, 5);
      for (int n = 1; n <= calls + 1; ++n) {
        const auto name = [&](int k) { return k >= 1 && k <= calls ? names[k - 1] : ""; };
        if (name(n) == name(n - 1) && name(n) == name(n + 1)) continue;
        const std::string at = std::to_string(n);
        const int sig = kSignals[static_cast<std::size_t>(n) % std::size(kSignals)];
        for (const std::string& fault :
             {"fail:" + at, "signal:" + at + ":" + std::to_string(sig), "overflow:" + at}) {
          SCOPED_TRACE(fault);
          Outcome o = run(s, {"SYMCONV_FAULT=" + fault}, inherited);
          SCOPED_TRACE("the call struck: " + o.struck);
          // A sanitizer's or an emulator's own report of a crash before the
          // handlers are in place goes where standard error goes, the output
          // or the listing.
          const auto sanitizer_report = [](const std::optional<std::string>& file) {
            return file && (file->find("Sanitizer") != std::string::npos ||
                            file->find("qemu: uncaught target signal") != std::string::npos);
          };
          if (sanitizer_report(o.out) ||
              std::any_of(o.inputs.begin(), o.inputs.end(), sanitizer_report))
            continue;
          expect_invariants(s, o, inherited.reasons_seen());
          // A sanitizer's own handler takes a crash before the run's are in place.
          if (fault.rfind("overflow", 0) == 0 && o.status != s.status && !kSanitized) {
            EXPECT_EQ(o.status, signalled(SIGSEGV)) << o.err;
          }
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Standard error a full pipe (a paused pager, a stopped log reader), each call
// failed in turn, then a signal from outside: no signal is held while a report
// waits, so every run ends within a second of it.
TEST_F(EveryStep, NoSignalIsHeldWhileAReportWaits) {
  const Listing small = make_listing(20 * 1024);
  const std::vector<std::pair<std::string, std::string>> over_an_old_output = {
      {"in.lst", small.text}, {"out.sym", kPreviousOutput}};
  for (const auto& files :
       {std::vector<std::pair<std::string, std::string>>{{"in.lst", small.text}},
        over_an_old_output}) {
    SCOPED_TRACE(files.size() == 1 ? "a new output" : "over an old output");
    Scenario s{"", files, {"in.lst", "out.sym"}, "", "", "out.sym", 0, small.records};
    const std::vector<std::string> names = calls_without_a_fault(s, {});
    const int calls = static_cast<int>(names.size());
    for (int n = 1; n <= calls; ++n) {
      const auto name = [&](int k) { return k >= 1 && k <= calls ? names[k - 1] : ""; };
      if (name(n) == name(n - 1) && name(n) == name(n + 1)) continue;
      SCOPED_TRACE("fail:" + std::to_string(n) + " (" + name(n) + ")");
      TempDir dir;
      for (const auto& [file, bytes] : files) std::ofstream(dir / file, std::ios::binary) << bytes;
      int reports[2];
      ASSERT_EQ(::pipe(reports), 0);
      ::fcntl(reports[1], F_SETFL, O_WRONLY | O_NONBLOCK);
      const std::string filler(4096, 'x');
      while (::write(reports[1], filler.data(), filler.size()) > 0) {
      }
      ::fcntl(reports[1], F_SETFL, O_WRONLY);  // the run's writes there wait
      Invocation how;
      how.args = s.args;
      how.cwd = dir.path().string();
      how.stdin_path = "/dev/null";
      how.stdout_path = dir / ".stdout";
      how.stderr_fd = reports[1];
      how.env = {"SYMCONV_FAULT=fail:" + std::to_string(n)};
      testing_support::RunningProgram run(SYMCONV_FAULTS_PROGRAM, how);
      ::close(reports[1]);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      if (!run.ended()) run.signal(SIGTERM);
      const int status = run.wait(nullptr, 1000);
      ::close(reports[0]);
      ASSERT_NE(status, testing_support::kTimedOut) << "still running a second after SIGTERM";
    }
  }
}

// A signal while the output is the run's, whose removal is refused: the
// handler empties and dates it and has a line to say, with standard error a
// full pipe. The handler holds its own signal, so it never waits there: the
// run ends by the signal, the file left as nothing a build would trust.
TEST_F(EveryStep, HandlerWithALineToSayNeverWaitsOnAFullPipe) {
  const Listing small = make_listing(20 * 1024);
  TempDir dir;
  std::ofstream(dir / "in.lst", std::ios::binary) << small.text;
  int reports[2];
  ASSERT_EQ(::pipe(reports), 0);
  ::fcntl(reports[1], F_SETFL, O_WRONLY | O_NONBLOCK);
  const std::string filler(4096, 'x');
  while (::write(reports[1], filler.data(), filler.size()) > 0) {
  }
  ::fcntl(reports[1], F_SETFL, O_WRONLY);  // the run's writes there would wait
  Invocation how;
  how.args = {"in.lst", "out.sym"};
  how.cwd = dir.path().string();
  how.stdin_path = "/dev/null";
  how.stdout_path = dir / ".stdout";
  how.stderr_fd = reports[1];
  // SIGTERM as the records are first written; the removal refused (EPERM).
  how.env = {"SYMCONV_FAULT=before:write:1:" + std::to_string(SIGTERM),
             "SYMCONV_FAULT_ALSO=unlinkat:1:" + std::to_string(EPERM)};
  testing_support::RunningProgram run(SYMCONV_FAULTS_PROGRAM, how);
  ::close(reports[1]);
  const int status = run.wait(nullptr, 5000);
  ::close(reports[0]);
  ASSERT_NE(status, testing_support::kTimedOut) << "the handler waits on the full pipe";
  EXPECT_EQ(status, signalled(SIGTERM));
  const std::string out = dir / "out.sym";
  EXPECT_EQ(testing_support::file_bytes(out).value_or("gone"), "");
  EXPECT_TRUE(dated_to_the_epoch(out));
}
#endif

// A run that holds the existing output, stopped right after its open for
// writing (at its look at the handle, before it truncates the file), and
// another run meanwhile: the other finds the file free or names a run of ours,
// never another program (Windows: the run's mark comes with its share mode).
TEST_F(EveryStep, RunThatMeetsAHeldOutputNamesARunOfOurs) {
  const Listing small = make_listing(1024);
  const Scenario s{"",
                   {{"in.lst", small.text}, {"out.sym", kPreviousOutput}},
                   {"in.lst", "out.sym"},
                   "",
                   "",
                   "out.sym",
                   0,
                   small.records};
  const std::vector<std::string> names = calls_without_a_fault(s, {});
#ifdef _WIN32
  const std::string truncation = "SetEndOfFile", look = "GetFileInformationByHandle";
#else
  const std::string truncation = "ftruncate", look = "fstat";
#endif
  const auto truncated = std::find(names.begin(), names.end(), truncation);
  const auto looked = std::find(std::make_reverse_iterator(truncated), names.rend(), look);
  ASSERT_NE(looked, names.rend());
  const std::string stall = std::to_string(names.rend() - looked);
  TempDir dir;
  for (const auto& [file, bytes] : s.files) std::ofstream(dir / file, std::ios::binary) << bytes;
  std::ofstream(dir / ".empty", std::ios::binary) << "";
  Invocation first;  // as the count's run: its calls are numbered alike
  first.args = s.args;
  first.cwd = dir.path().string();
  first.stdin_path = dir / ".empty";
  first.stdout_path = dir / ".first.stdout";
  first.stderr_path = dir / ".first.stderr";
  first.env = {"SYMCONV_FAULT=stall:" + stall + ":4000",
               "SYMCONV_FAULT_STALLED=" + (dir / "stalled")};
  int status = -1;
  std::thread stalled(
      [&] { status = testing_support::run_program(SYMCONV_FAULTS_PROGRAM, first); });
  for (int i = 0; i < 20000 && !fs::exists(dir / "stalled"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool met = fs::exists(dir / "stalled");
  Invocation second = first;
  second.stdout_path = dir / ".second.stdout";
  second.stderr_path = dir / ".second.stderr";
  second.env = {};
  const int other = met ? testing_support::run_program(SYMCONV_FAULTS_PROGRAM, second) : -1;
  stalled.join();
  ASSERT_TRUE(met) << "the first run never came to call " << stall;
  if (other != 0) {
    EXPECT_EQ(other, 1);
    const std::string err = testing_support::file_bytes(dir / ".second.stderr").value_or("");
    EXPECT_EQ(err.substr(0, err.find_first_of("\r\n")),
              "symconv: cannot create out.sym: another symconv run is writing it");
  }
  EXPECT_TRUE(status == 0 || status == 1) << status;
  EXPECT_EQ(testing_support::file_bytes(dir / "out.sym"), small.records);
}

// A first failure that leads to a discard, then each call of the discard
// failing in turn too, with each of its errors: the output is still left as
// nothing a build would trust, or the line says what could not be done.
TEST_F(EveryStep, SecondFailureDuringTheDiscard) {
  const std::vector<Scenario> all = scenarios();
  for (const Scenario* s : {&all[0], &all[1]}) {
    SCOPED_TRACE(s->name);
    const std::vector<std::string> names = calls_without_a_fault(*s, {});
    const int calls = static_cast<int>(names.size());
    for (int n = 1; n <= calls; ++n) {
      const auto name = [&](int k) { return k >= 1 && k <= calls ? names[k - 1] : ""; };
      if (name(n) == name(n - 1) && name(n) == name(n + 1)) continue;
      const std::string first = "SYMCONV_FAULT=fail:" + std::to_string(n);
      const Outcome once = run(*s, {first});
      // The calls after the first failure, when they try a removal.
      const auto discard_from =
          std::find(once.names.begin() + std::min<std::size_t>(n, once.names.size()),
                    once.names.end(), kRemoval);
      if (once.status == 0 || discard_from == once.names.end()) continue;
      // The discard's calls: up to its line, or to the end.
      const auto line = std::find_if(discard_from, once.names.end(), [](const std::string& call) {
        return call == "write" || call == "WriteFile" || call == "WriteConsoleW";
      });
      const int after = static_cast<int>(line - once.names.begin()) - n;
      for (int k = 1; k <= after; ++k) {
        for (const char* error : {"", ":2"}) {
          // A name that the system says is not there is gone: nothing is
          // left under it to trust.
          if (once.names[n + k - 1] == "fstatat" && *error) continue;
          const std::string then = "SYMCONV_FAULT_THEN=" + std::to_string(k) + error;
          SCOPED_TRACE(first + " " + then + " (" + once.names[n + k - 1] + ")");
          const Outcome o = run(*s, {first, then});
          ASSERT_NE(o.status, testing_support::kTimedOut) << "the run did not end";
          EXPECT_NE(o.status, 0) << "a failed run succeeded";
          for (std::size_t i = 0; i < s->files.size(); ++i) {
            if (s->files[i].first != s->output) {
              EXPECT_TRUE(o.inputs[i] == s->files[i].second) << s->files[i].first << " was changed";
            }
          }
          const bool trusted = o.out && o.out != [&]() -> std::optional<std::string> {
            for (const auto& [file, bytes] : s->files)
              if (file == s->output) return bytes;
            return std::nullopt;
          }() && !o.out_dated_to_the_epoch;
          if (trusted) {
            EXPECT_NE(o.err.find("could not"), std::string::npos)
                << "a failed run left " << o.out->size()
                << " bytes, undated, without a word: " << o.err;
          }
          if (HasFailure()) return;
        }
      }
    }
  }
}

}  // namespace
