object Form1: TForm1
  Caption = 'no end
  object B: TButton
