// The text form of a form resource:
//   object Form1: TForm1
//     Left = 438
//     Caption = 'Form1'
//     Font.Charset = SHIFTJIS_CHARSET
//     Font.Style = []
//   end
// Strings are in single quotes ('' for a quote) and keep their bytes as written.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/forms.h"

namespace runtime {
namespace {

struct Ident {
  std::string_view name;
  long value;
};

constexpr Ident kCharsets[] = {
    {"ANSI_CHARSET", ANSI_CHARSET},
    {"DEFAULT_CHARSET", DEFAULT_CHARSET},
    {"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET},
};
constexpr Ident kColors[] = {
    {"clBlack", clBlack},
    {"clWhite", clWhite},
    {"clWindowText", clWindowText},
    {"clBtnFace", clBtnFace},
};
// These values are bit numbers, not masks: set() shifts 1 by them, so fsUnderline, 2, becomes 4.
constexpr Ident kFontStyles[] = {
    {"fsBold", fsBold},
    {"fsItalic", fsItalic},
    {"fsUnderline", fsUnderline},
    {"fsStrikeOut", fsStrikeOut},
};
constexpr Ident kBooleans[] = {{"False", 0}, {"True", 1}};

// Letters compared as ASCII, as the names of classes are written.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Used for the class name alone; property names, identifiers and the closing "end" must match
// exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Without the blanks at its start, and without those and a CR at its end.
std::string_view trim_start(std::string_view s) {
  const char* b = s.data();
  const char* const e = b + s.size();
  while (b != e && is_blank(*b)) ++b;
  return {b, static_cast<std::size_t>(e - b)};
}
// Lines are cut at LF only, so the CR of a CRLF ending is dropped here.
std::string_view trim_end(std::string_view s) {
  const char* const b = s.data();
  const char* e = b + s.size();
  while (e != b && (is_blank(e[-1]) || e[-1] == '\r')) --e;
  return {b, static_cast<std::size_t>(e - b)};
}
std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

// A single forward pass over the text. Lines and values are views into it, so the text must stay
// in place until read() returns; only names and strings are copied into the form.
class Reader {
 public:
  Reader(std::string_view text, TForm& form)
      : next_(text.data()), end_(text.data() + text.size()), form_(form) {}

  // Takes the object line, then properties up to "end", skipping blank lines. A nested object is
  // not supported: its line has no '=' and fails in read_property().
  void read(std::string_view class_name) {
    std::string_view line = next_line();
    constexpr std::string_view kObject = "object ";
    if (line.substr(0, kObject.size()) != kObject) fail("no object line");
    line.remove_prefix(kObject.size());
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) fail("no class in the object line");
    std::string_view name = trim(line.substr(0, colon));
    std::string_view cls = trim(line.substr(colon + 1));
    if (name.empty()) fail("no object name");
    if (!iequals(cls, class_name)) fail("object of class ", cls);
    form_.Name = std::string(name);
    for (;;) {
      // next_line() at the end of the text gives an empty line, which is skipped below, so without
      // this check a text lacking "end" would loop forever.
      if (at_end()) fail("no end of the object");
      line = next_line();
      if (line.empty()) continue;
      if (line == "end") break;
      read_property(line);
    }
    while (!at_end()) {
      if (!next_line().empty()) fail("text after the end of the object");
    }
  }

 private:
  // The error, made out of line: the reading itself keeps its registers.
  [[noreturn, gnu::cold, gnu::noinline]] void fail(std::string_view why, std::string_view what = {},
                                                   std::string_view after = {}) {
    // The name is known only once the object line has been accepted. Earlier errors read "error
    // reading form resource: ...", later ones "error reading form Form1: ...".
    std::string text = "error reading form ";
    text.append(form_.Name.empty() ? "resource" : form_.Name).append(": ");
    text.append(why).append(what).append(after);
    throw EReadError(text);
  }

  bool at_end() const { return next_ == end_; }

  // The next line, trimmed.
  std::string_view next_line() {
    const char* const b = next_;
    const auto* lf =
        static_cast<const char*>(std::memchr(b, '\n', static_cast<std::size_t>(end_ - b)));
    // A last line without an LF runs to the end of the text and leaves next_ there, which is what
    // at_end() tests.
    next_ = lf ? lf + 1 : end_;
    return trim({b, static_cast<std::size_t>((lf ? lf : end_) - b)});
  }

  // A decimal integer, as strtol() reads one (a sign, '+' too; beyond the
  // range, the nearest end of it), with nothing after it.
  long integer(std::string_view v) {
    const char* p = v.data();
    const char* const end = p + v.size();
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    if (p == end) fail("invalid integer ", v);
    std::uint64_t magnitude = 0;
    // Stays set once a step overflows, while the loop goes on, so that a stray character after too
    // many digits is still an error rather than a clamped number.
    bool out_of_range = false;
    for (; p != end; ++p) {
      const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
      if (digit > 9) fail("invalid integer ", v);
      out_of_range |= __builtin_mul_overflow(magnitude, std::uint64_t{10}, &magnitude) ||
                      __builtin_add_overflow(magnitude, std::uint64_t{digit}, &magnitude);
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<long>::max());
    // The negative side reaches one further than the positive: with a 64-bit long,
    // -9223372036854775808 is taken as it is, while the same digits without the sign give the
    // maximum.
    if (out_of_range || magnitude > kMax + (negative ? 1 : 0))
      return negative ? std::numeric_limits<long>::min() : std::numeric_limits<long>::max();
    // Negated while unsigned, since the magnitude of the lowest long has no positive long to
    // negate.
    return negative ? static_cast<long>(0 - magnitude) : static_cast<long>(magnitude);
  }

  // The text between the quotes, each '' a quote: made in one piece.
  std::string string(std::string_view v) {
    // The size check keeps a lone quote from serving as both the opening and the closing one.
    if (v.size() < 2 || v.front() != '\'' || v.back() != '\'') fail("invalid string");
    const std::string_view inside = v.substr(1, v.size() - 2);
    std::string out;
    out.reserve(inside.size());
    for (std::size_t i = 0; i < inside.size();) {
      const std::size_t quote = inside.find('\'', i);
      // With no quote left, the count is larger than what remains and substr() cuts it to the
      // rest. For 'It''s' the first pass appends It and one quote, then i is 4 and the second
      // appends s, giving It's.
      out.append(inside.substr(i, quote - i));
      if (quote == std::string_view::npos) break;
      // A quote inside must be followed by another; a single one, even as the last character, is
      // an error.
      if (quote + 1 >= inside.size() || inside[quote + 1] != '\'') fail("invalid string");
      out += '\'';
      i = quote + 2;
    }
    return out;
  }

  template <std::size_t N>
  long ident(std::string_view v, const Ident (&table)[N]) {
    // Names are tried first, then a plain number, so a value that the table doesn't name can still
    // be given. A number may start with '-' here but not with '+'.
    for (const Ident& id : table) {
      if (id.name == v) return id.value;
    }
    if (!v.empty() && (std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-')) {
      return integer(v);
    }
    fail("invalid value ", v);
  }

  // Each element sets one bit: [fsBold, fsItalic] gives 1 | 2 = 3, and [] gives 0. An element may
  // also be a number, such as 2 for fsUnderline.
  TFontStyles set(std::string_view v) {
    if (v.size() < 2 || v.front() != '[' || v.back() != ']') fail("invalid set");
    v = trim(v.substr(1, v.size() - 2));
    TFontStyles styles = 0;
    while (!v.empty()) {
      std::size_t comma = v.find(',');
      std::string_view item = trim(v.substr(0, comma));
      long element = ident(item, kFontStyles);
      // A number can be anything, and shifting by a negative count or by the set's width or more
      // is undefined.
      if (element < 0 || element >= static_cast<long>(sizeof(TFontStyles) * 8)) {
        fail("set element ", item, " out of range");
      }
      styles |= TFontStyles{1} << element;
      // Without a comma this was the last element, and the empty view ends the loop.
      v = comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1);
    }
    return styles;
  }

  // A line trimmed already: only the blanks about its '=' are left to trim.
  void read_property(std::string_view line) {
    // The first '=' divides the line, so a string value may hold more of them, as in Caption =
    // 'a=b'.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) fail("no value in \"", line, "\"");
    std::string_view prop = trim_end(line.substr(0, eq));
    std::string_view v = trim_start(line.substr(eq + 1));
    TFont& f = form_.Font;
    // A property that isn't in the text keeps the value the form already had; one that is repeated
    // takes its last value.
    if (prop == "Left") form_.Left = static_cast<int>(integer(v));
    else if (prop == "Top") form_.Top = static_cast<int>(integer(v));
    else if (prop == "Width") form_.Width = static_cast<int>(integer(v));
    else if (prop == "Height") form_.Height = static_cast<int>(integer(v));
    else if (prop == "Caption") form_.Caption = string(v);
    else if (prop == "Color") form_.Color = static_cast<TColor>(ident(v, kColors));
    else if (prop == "Visible") form_.Visible = ident(v, kBooleans) != 0;
    else if (prop == "PixelsPerInch") form_.PixelsPerInch = static_cast<int>(integer(v));
    else if (prop == "TextHeight") form_.TextHeight = static_cast<int>(integer(v));
    else if (prop == "Font.Charset") f.Charset = static_cast<TFontCharset>(ident(v, kCharsets));
    else if (prop == "Font.Color") f.Color = static_cast<TColor>(ident(v, kColors));
    else if (prop == "Font.Height") f.Height = static_cast<int>(integer(v));
    else if (prop == "Font.Name") f.Name = string(v);
    else if (prop == "Font.Style") f.Style = set(v);
    else fail("property ", prop, " does not exist");
  }

  const char* next_;  // the rest of the text
  const char* end_;
  TForm& form_;
};

}  // namespace

// On an error the form keeps what was read before it, so a caller that catches EReadError holds a
// partly filled form.
void read_form_resource(std::string_view text, std::string_view class_name, TForm& form) {
  Reader(text, form).read(class_name);
}

}  // namespace runtime
