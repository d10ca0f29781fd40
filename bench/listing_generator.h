// A deterministic, realistic linker listing of a given size, for measuring.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// A listing of about `bytes` bytes (never less): a title and a section table,
// the public symbol list header, then symbol lines of 30 to 60 bytes, about a
// third of them in FE000H to FFFFFH, with a page break and blank lines every
// few dozen lines. CR LF line ends. The same size gives the same bytes.
std::string generate_listing(std::size_t bytes);

// Listings of one kind of line after the same title and header, of about
// `bytes` bytes: "kept" (every line a symbol line in range), "none" (symbol
// lines, none in range: F10A3H), "below" (symbol lines just below the range:
// FD0A3H), "empty" (empty lines), "long" (symbol lines of 4 KB, in range). Empty
// when the kind is unknown.
std::string generate_uniform_listing(std::size_t bytes, const std::string& kind);

}  // namespace bench
