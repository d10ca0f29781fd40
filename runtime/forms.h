// The forms framework: the application object, the screen object and the form
// class, in the platform's own names. The application keeps a hidden window of
// its own; forms are built from their form resource and never shown here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/exceptions.h"
#include "runtime/native_window.h"

namespace runtime {

using TColor = std::int32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindowText = static_cast<TColor>(0x80000008);  // system colour 8
inline constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);     // system colour 15

using TFontCharset = std::uint8_t;
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SHIFTJIS_CHARSET = 128;

enum TFontStyle : unsigned { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = unsigned;  // a set: bit n stands for TFontStyle n

struct TFont {
  TFontCharset Charset = DEFAULT_CHARSET;
  TColor Color = clWindowText;
  int Height = -11;
  std::string Name = "MS Sans Serif";
  TFontStyles Style = 0;
};

class TForm {
 public:
  TForm() = default;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;
  virtual ~TForm();

  std::string Name;
  int Left = 0;
  int Top = 0;
  int Width = 320;
  int Height = 240;
  std::string Caption;
  TFont Font;
  int PixelsPerInch = 96;
  int TextHeight = 13;
  bool Visible = false;
  TColor Color = clBtnFace;

  native::Window Handle() const { return window_; }

 private:
  friend class TApplication;
  native::Window window_ = nullptr;
  TForm* created_before_ = nullptr;  // the application's form created before this one
};

// The class name of a form class, which names its form resource: specialised
// beside each form class, e.g. form_class_name<TForm1> = "TForm1".
template <class T>
inline constexpr const char* form_class_name = nullptr;

class TScreen {
 public:
  ~TScreen();
};

class TApplication {
 public:
  TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;
  // Destroys the forms, the last created first, then its own window.
  ~TApplication();

  // Runs the start-up hook, when one is installed.
  void Initialize();

  // Creates a form of class T from its form resource and sets `reference` to it.
  // The first form created becomes the main form. On failure `reference` is
  // cleared and the error raised again.
  template <class T>
  void CreateForm(T*& reference) {
    static_assert(form_class_name<T> != nullptr, "form class without a class name");
    T* form = new T();
    reference = form;
    try {
      set_up_form(*form, form_class_name<T>);
    } catch (...) {
      reference = nullptr;
      delete form;
      throw;
    }
  }

  TForm* MainForm() const { return main_form_; }
  native::Window Handle() const { return window_; }

  std::string Title = "symconv";

 private:
  void set_up_form(TForm& form, const char* class_name);

  native::Window window_ = nullptr;
  TForm* last_form_ = nullptr;  // the last created; each names the one before it
  TForm* main_form_ = nullptr;
};

extern TApplication* Application;
extern TScreen* Screen;

// The start-up hook run by TApplication::Initialize(); the program installs none.
extern void (*InitProc)();

// The forms unit's start-up (creates Screen and Application) and shutdown.
void initialize_forms();
void finalize_forms();

// Reads a form resource in its text form into `form`: the object line
// "object <Name>: <Class>", one "<Property> = <value>" a line, and "end".
// Raises EReadError when it is malformed or not of class `class_name`.
void read_form_resource(std::string_view text, std::string_view class_name, TForm& form);

}  // namespace runtime
