/*
 * Reads form resources as text into a TForm through runtime::read_form_resource(), which is given
 * the text, the class name to expect and the form to fill. One test loads Unit1.dfm from below
 * SYMCONV_SOURCE_DIR, a string literal that the build must define; the others pass short texts
 * written in place. Accepted text is judged by the form's fields afterwards, malformed text by the
 * message of the EReadError it raises.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "runtime/forms.h"

namespace {

using runtime::TForm;

// Binary mode keeps the CR LF line ends as they are on disk. A file that cannot be opened gives an
// empty string, not an error.
std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FormResource, MainFormResourceHoldsTheTableOfProperties) {
  std::string text = read_file(SYMCONV_SOURCE_DIR "/Unit1/Unit1.dfm");
  // Stops here when the file was not read; otherwise the empty text would show up as a malformed
  // resource.
  ASSERT_FALSE(text.empty());
  TForm form;
  runtime::read_form_resource(text, "TForm1", form);
  EXPECT_EQ(form.Name, "Form1");
  EXPECT_EQ(form.Left, 438);
  EXPECT_EQ(form.Top, 160);
  EXPECT_EQ(form.Width, 849);
  EXPECT_EQ(form.Height, 591);
  EXPECT_EQ(form.Caption, "Form1");
  EXPECT_EQ(form.Font.Charset, runtime::SHIFTJIS_CHARSET);
  EXPECT_EQ(form.Font.Color, runtime::clWindowText);
  EXPECT_EQ(form.Font.Height, -12);
  EXPECT_EQ(
      form.Font.Name,
      "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF");
  EXPECT_EQ(form.Font.Style, 0u);
  EXPECT_EQ(form.PixelsPerInch, 96);
  EXPECT_EQ(form.TextHeight, 12);
  EXPECT_FALSE(form.Visible);
}

TEST(FormResource, ValuesOfEveryKind) {
  TForm form;
  runtime::read_form_resource(
      "object F: TF\r\n  Caption = 'it''s'\r\n  Font.Style = [fsBold, fsItalic]\r\n"
      "  Font.Color = clBlack\r\n  Visible = True\r\n  Left = -5\r\nend\r\n",
      "TF", form);
  EXPECT_EQ(form.Caption, "it's");
  // A set becomes a bit mask, each element the bit at its enumerator's value.
  EXPECT_EQ(form.Font.Style, (1u << runtime::fsBold) | (1u << runtime::fsItalic));
  EXPECT_EQ(form.Font.Color, runtime::clBlack);
  EXPECT_TRUE(form.Visible);
  EXPECT_EQ(form.Left, -5);
}

// The edges of each kind of value that a form resource may hold.
TEST(FormResource, EdgesOfEachValue) {
  TForm form;
  // In the caption the outer quotes delimit and each inner pair stands for one quote: '''a'''''
  // gives 'a''.
  runtime::read_form_resource(
      "object Form1:TForm1\r\nLeft=438\r\n  Top = +160\r\n  Caption = '''a'''''\r\n"
      "  Font.Charset = 0\r\n  Font.Style = [31]\r\nend\r\n",
      "TForm1", form);
  EXPECT_EQ(form.Left, 438);
  EXPECT_EQ(form.Top, 160);
  EXPECT_EQ(form.Caption, "'a''");
  EXPECT_EQ(form.Font.Charset, 0);
  // 31 is the highest element accepted, since 32 is refused below; 1u keeps the shift unsigned.
  EXPECT_EQ(form.Font.Style, 1u << 31);
}

// Each malformed resource is a read error that names what is wrong with it.
TEST(FormResource, MalformedResourcesAreReadErrors) {
  // The reason need only occur somewhere in the message.
  struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "no object line"},
      {"object TForm1\nend\n", "no class in the object line"},
      {"object Form1: TForm1x\nend\n", "object of class TForm1x"},
      {"object Form1 TForm1\nend\n", "no class in the object line"},
      {"object Form1: TForm2\nend\n", "object of class TForm2"},
      {"object : TForm1\nend\n", "no object name"},
      {"object Form1: TForm1\n  Left = 438\n", "no end of the object"},
      {"object Form1: TForm1\n  Left = abc\nend\n", "invalid integer abc"},
      {"object Form1: TForm1\n  Left 438\nend\n", "no value in"},
      {"object Form1: TForm1\n  Colour = clBlack\nend\n", "property Colour does not exist"},
      {"object Form1: TForm1\n  Left = 4 38\nend\n", "invalid integer 4 38"},
      {"object Form1: TForm1\n  Left = +-4\nend\n", "invalid integer +-4"},
      {"object Form1: TForm1\n  Caption = 'open\nend\n", "invalid string"},
      {"object Form1: TForm1\n  Caption = 'it's'\nend\n", "invalid string"},
      {"object Form1: TForm1\n  Font.Charset = KLINGON_CHARSET\nend\n", "invalid value"},
      {"object Form1: TForm1\n  Font.Style = [fsBold\nend\n", "invalid set"},
      {"object Form1: TForm1\n  Font.Style = [32]\nend\n", "set element 32 out of range"},
      {"object Form1: TForm1\n  Font.Style = [fsBold, 99]\nend\n", "set element 99 out of range"},
      {"object Form1: TForm1\n  Font.Style = [-1]\nend\n", "out of range"},
      {"object Form1: TForm1\nend\nobject Form2: TForm1\nend\n",
       "text after the end of the object"},
  };
  for (const auto& c : cases) {
    // A fresh form for each case, so nothing set before an error reaches the next.
    TForm form;
    try {
      runtime::read_form_resource(c.text, "TForm1", form);
      // Not fatal, so the remaining cases still run.
      ADD_FAILURE() << "read: " << c.text;
    } catch (const runtime::EReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
          << c.text << ": " << e.what();
    }
  }
}

}  // namespace
