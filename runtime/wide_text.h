// Names between the program's bytes and the system's UTF-16 (Windows). A name
// is held as WTF-8: UTF-8, in which a lone surrogate (a UTF-16 unit of a pair
// whose other half is missing, which Windows file names may hold) is written as
// the three bytes UTF-8 would give its code point. So every UTF-16 string goes
// there and back unchanged. Pure: no system call.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

std::string wtf8_from_utf16(std::u16string_view text);

// The inverse of wtf8_from_utf16(). A byte that does not begin a well-formed
// sequence stands for itself, as the unit of the same value (so that what is
// not WTF-8 still names something rather than nothing).
std::u16string utf16_from_wtf8(std::string_view text);

}  // namespace runtime
