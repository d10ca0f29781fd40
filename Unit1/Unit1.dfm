object Form1: TForm1
  Left = 438
  Top = 160
  Width = 849
  Height = 591
  Caption = 'Form1'
  Font.Charset = SHIFTJIS_CHARSET
  Font.Color = clWindowText
  Font.Height = -12
  Font.Name = 'ＭＳ Ｐゴシック'
  Font.Style = []
  PixelsPerInch = 96
  TextHeight = 12
end
