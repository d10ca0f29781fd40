object BrokenForm: TBrokenForm
  Left = 10
  Width = wide
end
