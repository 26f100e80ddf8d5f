object F: TForm1
  ControlData = {
    0003000003
    00}
  Width = -5
  Height = 1.5e3
  Anchors = [akLeft, akTop]
end
