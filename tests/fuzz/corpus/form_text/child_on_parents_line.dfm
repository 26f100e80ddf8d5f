object A: TForm1 object B: TLabel end
  object C: TLabel end object D: TLabel
  end
end
