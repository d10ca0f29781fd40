// Start-up, the hidden main form and the shutdown order of the runtime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Unit1/Unit1.h"
#include "runtime/arguments.h"
#include "runtime/error_words.h"
#include "runtime/forms.h"
#include "runtime/os.h"
#include "runtime/process.h"
#ifdef _WIN32
#include "runtime/win32/system_calls.h"
#else
#include "runtime/posix/system_calls.h"
#endif
#include "runtime/startup.h"
#include "runtime/text_file.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "support/window_query.h"

class TBrokenForm : public runtime::TForm {};   // its resource is malformed
class TRecordedForm;                            // the main form, built from TFORM1
class TMissingForm : public runtime::TForm {};  // it has no resource
namespace runtime {
template <>
inline constexpr const char* form_class_name<TBrokenForm> = "TBrokenForm";
template <>
inline constexpr const char* form_class_name<TMissingForm> = "TMissingForm";
template <>
inline constexpr const char* form_class_name<TRecordedForm> = "TForm1";
}  // namespace runtime

namespace {

using runtime::Application;

std::vector<std::string> g_events;
void record(std::string_view event) { g_events.emplace_back(event); }

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override { runtime::start(1, argv_); }
  void TearDown() override {
    if (Application) runtime::shutdown();
    runtime::InitProc = nullptr;
  }
  char name_[8] = "symconv";
  char* argv_[2] = {name_, nullptr};
};

TEST_F(Lifecycle, MainFormIsBuiltFromItsResourceAndStaysHidden) {
  Form1 = nullptr;
  Application->Initialize();
  Application->CreateForm(Form1);
  ASSERT_NE(Form1, nullptr);
  EXPECT_EQ(Application->MainForm(), Form1);
  EXPECT_EQ(Form1->Name, "Form1");  // its properties: form_reader_test.cpp
  EXPECT_FALSE(Form1->Visible);
  runtime::native::WindowState window = runtime::native::query_window(Form1->Handle());
  EXPECT_FALSE(window.visible);
#ifdef _WIN32
  ASSERT_TRUE(window.exists);
#endif
  if (window.exists) {  // on a system with windows
    EXPECT_EQ(window.left, 438);
    EXPECT_EQ(window.top, 160);
    EXPECT_EQ(window.width, 849);
    EXPECT_EQ(window.height, 591);
    EXPECT_EQ(window.owner, Application->Handle());
    runtime::native::WindowState app = runtime::native::query_window(Application->Handle());
    EXPECT_TRUE(app.exists);
    EXPECT_FALSE(app.visible);
  }
}

// Argument 0 is the program's own name, and counts as no argument.
TEST_F(Lifecycle, ArgumentZeroIsTheProgramsName) {
#ifdef _WIN32
  // The system's command line, this test's own: its program first.
  EXPECT_NE(runtime::param_str(0).find("runtime_tests"), std::string::npos);
#else
  EXPECT_EQ(runtime::param_count(), 0);
  EXPECT_EQ(runtime::param_str(0), "symconv");
  EXPECT_EQ(runtime::param_str(1), "");
#endif
}

TEST_F(Lifecycle, OnlyTheFirstFormBecomesTheMainForm) {
  TForm1* first = nullptr;
  TForm1* second = nullptr;
  Application->CreateForm(first);
  Application->CreateForm(second);
  EXPECT_NE(first, second);
  EXPECT_EQ(Application->MainForm(), first);
}

TEST_F(Lifecycle, InitializeRunsTheStartUpHookWhenInstalled) {
  static int calls;
  calls = 0;
  Application->Initialize();
  EXPECT_EQ(calls, 0);
  runtime::InitProc = [] { ++calls; };
  Application->Initialize();
  EXPECT_EQ(calls, 1);
}

}  // namespace

// A main form that says, as it goes, what is still there.
class TRecordedForm : public TForm1 {
 public:
  ~TRecordedForm() override {
    record(std::string("form destroyed; Application ") + (Application ? "there" : "gone") +
           ", Screen " + (runtime::Screen ? "there" : "gone"));
  }
};

namespace {

// The units start in their order and end in the reverse one: the exit
// procedures first, the last added first, with the forms still there; then
// the forms, each before the application; then the application and the screen;
// what was added before the start ends last.
TEST(StartUpAndShutdown, RunInTheirOrder) {
  g_events.clear();
  runtime::add_finalizer([] {
    record(std::string("last; Application ") + (Application ? "there" : "gone") + ", Screen " +
           (runtime::Screen ? "there" : "gone"));
  });
  char name[] = "symconv";
  char* argv[] = {name, nullptr};
  runtime::start(1, argv);
  ASSERT_NE(Application, nullptr);
  ASSERT_NE(runtime::Screen, nullptr);
  runtime::InitProc = [] { record("start-up hook"); };
  Application->Initialize();
  runtime::InitProc = nullptr;
  TRecordedForm* form = nullptr;
  Application->CreateForm(form);
  ASSERT_EQ(Application->MainForm(), form);
  static TRecordedForm* g_form;
  g_form = form;
  runtime::add_exit_proc([] { record(std::string("exit procedure 1; form ") + g_form->Name); });
  runtime::add_exit_proc([] { record(std::string("exit procedure 2; form ") + g_form->Name); });
  runtime::shutdown();
  EXPECT_EQ(g_events, (std::vector<std::string>{
                          "start-up hook",
                          "exit procedure 2; form Form1",
                          "exit procedure 1; form Form1",
                          "form destroyed; Application there, Screen there",
                          "last; Application gone, Screen gone",
                      }));
  EXPECT_EQ(Application, nullptr);
  EXPECT_EQ(runtime::Screen, nullptr);
}

// A form class whose resource cannot be read, and the error that says so.
template <class Form, class Error>
struct UnreadableForm {
  using form = Form;
  using error = Error;
};
template <class T>
class UnreadableFormResource : public Lifecycle {};
using UnreadableForms = ::testing::Types<UnreadableForm<TMissingForm, runtime::EResNotFound>,
                                         UnreadableForm<TBrokenForm, runtime::EReadError>>;
TYPED_TEST_SUITE(UnreadableFormResource, UnreadableForms);

TYPED_TEST(UnreadableFormResource, ClearsTheReferenceAndMakesNoMainForm) {
  typename TypeParam::form* form = nullptr;
  EXPECT_THROW(Application->CreateForm(form), typename TypeParam::error);
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(Application->MainForm(), nullptr);
}

// Through the program's own entry frame: the error leaves the program, is
// reported, and the process ends with status 1.
TEST(FormFailure, IsReportedOnStandardErrorWithStatus1) {
  char name[] = "symconv";
  char* argv[] = {name, nullptr};
  EXPECT_EXIT(runtime::run_application(1, argv,
                                       [] {
                                         TMissingForm* form = nullptr;
                                         Application->CreateForm(form);
                                       }),
              ::testing::ExitedWithCode(1), "symconv: resource TMISSINGFORM not found");
}

// Standard error is told from every file guarded, however many the run keeps:
// the last of many, standard error itself, still keeps a warning from it.
#ifndef _WIN32
// Nine other files guarded, then standard error itself: 0 where no report
// may go there.
[[noreturn]] void guard_many_then_standard_error() {
  runtime::os::FileState own;
  if (!runtime::os::std_state(runtime::os::StdStream::error, own)) std::exit(2);
  runtime::os::FileState other = own;
  for (std::uint64_t k = 1; k <= 9; ++k) {
    other.id.file = own.id.file + k;
    runtime::guard_standard_error(other, runtime::os::Reason::is_the_output);
  }
  runtime::guard_standard_error(own, runtime::os::Reason::is_the_listing);
  std::exit(runtime::report_handle() == runtime::os::kNoHandle ? 0 : 3);
}

TEST(StandardError, GuardedFromTheLastOfManyFiles) {
  runtime::os::FileState stderr_state;
  if (!runtime::os::std_state(runtime::os::StdStream::error, stderr_state) ||
      !runtime::same_file(stderr_state, stderr_state))
    GTEST_SKIP() << "standard error is no file or pipe here";
  EXPECT_EXIT(guard_many_then_standard_error(), ::testing::ExitedWithCode(0), "");
}
#endif

// A name in a report is one line, and a shell reads it back: one with a
// control byte is quoted as $'...', its CR, LF and tab by name, the quote and
// the backslash escaped, other control bytes in hex.
TEST(DisplayName, QuotesNamesWithControlBytes) {
  struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"in.lst", "in.lst"},
      {"it's \\ plain.lst", "it's \\ plain.lst"},  // no control byte: as it is
      {"in\r.lst", "$'in\\r.lst'"},
      {"a\nb.lst", "$'a\\nb.lst'"},
      {"a\tb", "$'a\\tb'"},
      {"it's\\\n.lst", "$'it\\'s\\\\\\n.lst'"},
      {std::string("x\x01y\x7f", 4), "$'x\\x01y\\x7f'"},
#ifndef _WIN32
      // In UTF-8, the C1 controls too (U+009B, CSI: C2 9B); other bytes from
      // 80 hex on stay as they are: a character of UTF-8, a lone C2 (not
      // UTF-8), a Shift-JIS name whose trail byte is 9B.
      {"a\xc2\x9b"
       "31mb",
       "$'a\\xc2\\x9b31mb'"},
      {"\xc2\x80\xc2\x9f", "$'\\xc2\\x80\\xc2\\x9f'"},
      {"caf\xc3\xa9 \xc2\xa0.lst", "caf\xc3\xa9 \xc2\xa0.lst"},
      {"\xe3\x82\x9b.lst", "\xe3\x82\x9b.lst"},  // U+309B: its last byte is 9B
      {"\xc2\x9b\xff", "\xc2\x9b\xff"},          // not UTF-8: bytes of a code page
      {"\x83\x9b.lst", "\x83\x9b.lst"},          // Shift-JIS
#endif
      {"", "standard output"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runtime::display_name(c.name, runtime::os::StdStream::output), c.shown) << c.shown;
  }
  EXPECT_EQ(runtime::display_name("", runtime::os::StdStream::input), "standard input");
}

// The system layer means one thing on both systems (these run natively and
// under Wine).
namespace os = runtime::os;

// A new file f.sym in `dir`, made at its pin: its handle, open for writing
// (kNoHandle where it cannot be made).
os::Handle new_file_at_pin(const testing_support::TempDir& dir, os::Pin& pin) {
  os::FileState at;
  if (!os::pin_name(dir / "f.sym", pin, at) || at.kind != os::FileState::Kind::none)
    return os::kNoHandle;
  bool existed = false;
  return os::create_at(pin, existed);
}

// A file made at a pin, written and emptied: its position stays where it was.
TEST(SystemLayer, TruncateEmptiesAndLeavesThePosition) {
  testing_support::TempDir dir;
  os::Pin pin;
  const os::Handle h = new_file_at_pin(dir, pin);
  ASSERT_NE(h, os::kNoHandle);
  EXPECT_TRUE(os::write(h, "12345", 5));
  EXPECT_TRUE(os::truncate(h));
  EXPECT_TRUE(os::write(h, "ab", 2));
  EXPECT_TRUE(os::close(h));
  os::unpin(pin);
  EXPECT_EQ(testing_support::file_bytes(dir / "f.sym"), std::string("\0\0\0\0\0ab", 7));
}

// A write that the system answers with nothing taken would be tried for
// ever: it fails, with a reason, and the file has none of it.
TEST(SystemLayer, WriteThatTakesNothingFails) {
  testing_support::TempDir dir;
  os::Pin pin;
  const os::Handle h = new_file_at_pin(dir, pin);
  ASSERT_NE(h, os::kNoHandle);
  // The stand-in takes nothing, and after its hundredth call fails: a loop
  // that tries again is told from one that gives up at once.
  static int g_writes;
  g_writes = 0;
  auto& calls = runtime::os::sys::calls;
#ifdef _WIN32
  const auto system_write = calls.WriteFile;
  calls.WriteFile = [](HANDLE, LPCVOID, DWORD, LPDWORD put, LPOVERLAPPED) -> BOOL {
    *put = 0;
    if (++g_writes < 100) return TRUE;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  };
#else
  const auto system_write = calls.write;
  calls.write = [](int, const void*, size_t) -> ssize_t {
    if (++g_writes < 100) return 0;
    errno = ENOSPC;
    return -1;
  };
#endif
  const bool written = os::write(h, "12345", 5);
  const os::Error why = os::last_error();
#ifdef _WIN32
  calls.WriteFile = system_write;
#else
  calls.write = system_write;
#endif
  EXPECT_FALSE(written);
  EXPECT_EQ(g_writes, 1);
  EXPECT_EQ(why.reason, os::Reason::system);
  EXPECT_NE(why.code, 0u);
  EXPECT_TRUE(os::close(h));
  os::unpin(pin);
  EXPECT_EQ(testing_support::file_bytes(dir / "f.sym"), "");
}

// The lock is the handle's: once the handle is closed, the next writer of the
// file has it (a run started right after another kept its output is not
// refused).
TEST(SystemLayer, LockGoesWithItsHandle) {
  testing_support::TempDir dir;
  os::Pin pin;
  const os::Handle first = new_file_at_pin(dir, pin);
  ASSERT_NE(first, os::kNoHandle);
  os::FileState made;
  ASSERT_TRUE(os::state_of(first, made));
  EXPECT_EQ(os::lock_for_writing(first, made), os::Lock::locked);
  EXPECT_TRUE(os::close(first));
  const os::Handle next = os::open_at(pin, os::Access::write);
  ASSERT_NE(next, os::kNoHandle);
  EXPECT_EQ(os::lock_for_writing(next, made), os::Lock::locked);
  EXPECT_TRUE(os::close(next));
  os::unpin(pin);
}

#ifdef _WIN32
// A report goes to standard error, and nowhere else: the debugger's output is
// only for a report that ends the run where there is no standard error.
TEST(SystemLayer, ReportGoesToStandardErrorAlone) {
  static int g_debugger_lines;
  g_debugger_lines = 0;
  auto& calls = runtime::os::sys::calls;
  const auto system_output = calls.OutputDebugStringW;
  calls.OutputDebugStringW = [](LPCWSTR) { ++g_debugger_lines; };
  runtime::report("a report of the runtime's tests (nothing is wrong)");
  calls.OutputDebugStringW = system_output;
  EXPECT_EQ(g_debugger_lines, 0);
}
#endif

// A name under a file that is no folder names nothing.
TEST(SystemLayer, ANameUnderAFileNamesNothing) {
  testing_support::TempDir dir;
  std::ofstream(dir / "a.lst") << "x";
  os::FileState state;
  state.kind = os::FileState::Kind::other;
  EXPECT_TRUE(os::state_of_name(dir / "a.lst" + "/x.sym", state));
  EXPECT_EQ(state.kind, os::FileState::Kind::none);
}

// Removal at a pin answers one of three: removed (also when the name is gone
// already), not ours (the name leads to another file, which stays), failed.
TEST(SystemLayer, RemovalAtAPinAnswersWhatItDid) {
  testing_support::TempDir dir;
  std::ofstream(dir / "out.sym") << "records";
  std::ofstream(dir / "other.sym") << "other";
  os::Pin pin;
  os::FileState at, other;
  ASSERT_TRUE(os::pin_name(dir / "out.sym", pin, at));
  ASSERT_TRUE(os::state_of_name(dir / "other.sym", other));
  ASSERT_EQ(at.kind, os::FileState::Kind::regular);
  EXPECT_EQ(os::remove_at(pin, other.id), os::Removal::not_ours);
  EXPECT_TRUE(testing_support::file_bytes(dir / "out.sym"));
  EXPECT_EQ(os::remove_at(pin, at.id), os::Removal::removed);
  EXPECT_FALSE(testing_support::file_bytes(dir / "out.sym"));
  EXPECT_EQ(os::remove_at(pin, at.id), os::Removal::removed);  // gone already
  os::unpin(pin);
}

#ifdef _WIN32
// A name that leads elsewhere (an NTFS symbolic link, which Wine cannot make,
// is stood in for by the system's answer of where a handle's file is): the pin
// is the file it leads to, so a failed run removes that file, not the link.
TEST(SystemLayer, PinIsTheFileANameLeadsTo) {
  testing_support::TempDir dir;
  std::ofstream(dir / "real.sym") << "records";
  std::ofstream(dir / "link.sym") << "the link";
  static std::wstring g_real;
  const std::string real = dir / "real.sym";
  g_real.assign(real.begin(), real.end());
  auto& calls = runtime::os::sys::calls;
  const auto system_answer = calls.GetFinalPathNameByHandleW;
  calls.GetFinalPathNameByHandleW = [](HANDLE, LPWSTR buf, DWORD size, DWORD) -> DWORD {
    if (g_real.size() >= size) return static_cast<DWORD>(g_real.size() + 1);
    std::copy(g_real.begin(), g_real.end(), buf);
    buf[g_real.size()] = L'\0';
    return static_cast<DWORD>(g_real.size());
  };
  os::Pin pin;
  os::FileState at, real_state;
  const bool pinned = os::pin_name(dir / "link.sym", pin, at);
  calls.GetFinalPathNameByHandleW = system_answer;
  ASSERT_TRUE(pinned);
  ASSERT_TRUE(os::state_of_name(real, real_state));
  EXPECT_EQ(at.id, real_state.id);
  EXPECT_EQ(os::remove_at(pin, at.id), os::Removal::removed);
  EXPECT_FALSE(testing_support::file_bytes(real));
  EXPECT_EQ(testing_support::file_bytes(dir / "link.sym"), "the link");
  os::unpin(pin);
}
#endif

}  // namespace
