// The Win32 backend of the operating system interface. Names are bytes in the
// ANSI code page, passed to the system as they are.
#include <windows.h>

#include <cstdlib>

#include "runtime/command_line.h"
#include "runtime/os.h"

namespace runtime::os {
namespace {

DWORD g_last_error = 0;

Handle fail(DWORD code) {
  g_last_error = code;
  return kNoHandle;
}

HANDLE g_own_output = INVALID_HANDLE_VALUE;  // the output file, while it is the run's own

HANDLE native(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle wrap(HANDLE h) { return reinterpret_cast<Handle>(h); }

bool usable_type(HANDLE h) {
  DWORD type = GetFileType(h);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

}  // namespace

std::vector<std::string> command_line(int, char**) { return split_command_line(GetCommandLineA()); }

Handle std_handle(StdStream stream) {
  DWORD which = stream == StdStream::input    ? STD_INPUT_HANDLE
                : stream == StdStream::output ? STD_OUTPUT_HANDLE
                                              : STD_ERROR_HANDLE;
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !usable_type(h)) {
    return fail(ERROR_INVALID_HANDLE);
  }
  return wrap(h);
}

bool is_console(Handle h) { return GetFileType(native(h)) == FILE_TYPE_CHAR; }

Handle open_input(const std::string& name) {
  HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
  return wrap(h);
}

Handle open_output(const std::string& name, Handle input) {
  // OPEN_ALWAYS does not truncate: a failure below leaves an existing file as it
  // was. DELETE access lets a failed run remove the file through this handle.
  auto open_with = [&name](DWORD access) {
    return CreateFileA(name.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  DWORD access = GENERIC_WRITE | DELETE;
  HANDLE h = open_with(access);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    access = GENERIC_WRITE;  // a file that may be written but not deleted: it stays
    h = open_with(access);
  }
  if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
  if (input != kNoHandle && same_file(wrap(h), input)) {
    CloseHandle(h);
    return fail(static_cast<DWORD>(kErrorIsTheListing));
  }
  if (GetFileType(h) == FILE_TYPE_DISK) {
    if (!SetEndOfFile(h)) {
      DWORD code = GetLastError();
      CloseHandle(h);
      return fail(code);
    }
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((access & DELETE) &&
        !(out && out != INVALID_HANDLE_VALUE && same_file(wrap(h), wrap(out)))) {
      g_own_output = h;
    }
  }
  return wrap(h);
}

void keep_output(Handle h) {
  if (native(h) == g_own_output) g_own_output = INVALID_HANDLE_VALUE;
}

bool discard_output(Handle h) {
  bool removed = true;
  if (native(h) == g_own_output) {
    g_own_output = INVALID_HANDLE_VALUE;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(native(h), FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
      g_last_error = GetLastError();
      removed = false;
    }
  }
  CloseHandle(native(h));  // the file goes with its last handle
  return removed;
}

RemovalSignalsHeld::RemovalSignalsHeld() {}  // no signals on Windows
RemovalSignalsHeld::~RemovalSignalsHeld() {}

bool same_file(Handle a, Handle b) {
  if (GetFileType(native(a)) != FILE_TYPE_DISK || GetFileType(native(b)) != FILE_TYPE_DISK) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!GetFileInformationByHandle(native(a), &ia) || !GetFileInformationByHandle(native(b), &ib)) {
    return false;
  }
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool file_stamp(Handle h, FileStamp& stamp) {
  stamp = {};
  if (GetFileType(native(h)) != FILE_TYPE_DISK) return true;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(native(h), &info)) {
    g_last_error = GetLastError();
    return false;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return true;
  stamp.regular = true;
  stamp.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  stamp.modified =
      static_cast<std::int64_t>(std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                info.ftLastWriteTime.dwLowDateTime);
  return true;
}

std::ptrdiff_t read(Handle h, void* buf, std::size_t n) {
  DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD got = 0;
  if (!ReadFile(native(h), buf, want, &got, nullptr)) {
    DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;  // the writer is gone
    g_last_error = code;
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

bool write(Handle h, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n != 0) {
    DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD put = 0;
    if (!WriteFile(native(h), p, want, &put, nullptr)) {
      g_last_error = GetLastError();
      return false;
    }
    if (put == 0) {
      g_last_error = ERROR_WRITE_FAULT;
      return false;
    }
    p += put;
    n -= put;
  }
  return true;
}

bool close(Handle h) {
  if (CloseHandle(native(h))) return true;
  g_last_error = GetLastError();
  return false;
}

int last_error() { return static_cast<int>(g_last_error); }

std::string error_text(int code) {
  if (const char* own = own_error_text(code)) return own;
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  std::string s(text, n);
  while (!s.empty() &&
         (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '.')) {
    s.pop_back();
  }
  if (s.empty()) s = "error " + std::to_string(code);
  return s;
}

bool find_resource(const char* name, std::string_view& bytes) {
  bytes = {};
  HRSRC info = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!info) return false;
  HGLOBAL data = LoadResource(nullptr, info);
  if (!data) return false;
  const void* p = LockResource(data);
  if (!p) return false;
  bytes = {static_cast<const char*>(p), SizeofResource(nullptr, info)};
  return true;
}

void show_error_box(std::string_view text) {
  std::string s(text);
  MessageBoxA(nullptr, s.c_str(), "symconv", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void exit_process(int status) { std::exit(status); }

}  // namespace runtime::os
