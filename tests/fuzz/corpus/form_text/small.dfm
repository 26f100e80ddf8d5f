object Form1: TForm1
  Left = 10
  Caption = 'Hi'#39's'
  Font.Name = 'Sans'
  object Button1: TButton
    Items.Strings = (
      'a'
      'b')
    OnClick = Button1Click
    Flag = True
  end
end
