object Form1: TForm1
  Left = 212
  Top = 108
  Width = 515
  Height = 529
  Caption = 'Porvane2 Sample Application'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OnActivate = InitForm
  PixelsPerInch = 96
  TextHeight = 13
  object Label2: TLabel
    Left = 248
    Top = 388
    Width = 187
    Height = 13
    Caption = 'Button (Default = true) activated by CrLf'
  end
  object Label5: TLabel
    Left = 16
    Top = 10
    Width = 265
    Height = 13
    Caption = 'Porvane2 Sample Application for Linux'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
  end
  object Label4: TLabel
    Left = 16
    Top = 32
    Width = 202
    Height = 13
    Caption = 'A sample of the Porvane2 project'
  end
  object Label6: TLabel
    Left = 344
    Top = 52
    Width = 149
    Height = 13
    Caption = 'porvane2.example.org'
  end
  object Image1: TImage
    Left = 344
    Top = 6
    Width = 153
    Height = 45
    Picture.Xpm = (
      '150 44 9 1'
      '  c #1D3F8F'
      '. c #425D9B'
      'X c #1F9B8B'
      'o c #6A9EA5'
      'O c #7FC8BD'
      '+ c #9EAEB7'
      '@ c #99C6BC'
      '# c #ABCCC2'
      '$ c None'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$#$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$++++.++$$$$$$$$$$$$$$$$$$$$$$$#OX.XXX+$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$oXXXXX@$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$+            ....+$$$$$$$$$$$+..          .+$$$$$$$$$$$$$$$$$$$@XXXoXXXXX#$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$@XXXXXXXXo$$$$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$o                 .+$$$$$$$$.               .+$$$$$$$$$$$$$$$$OXXXXXXXXXXX$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$@XXXXXXXXXXX$$$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$o                   .$$$$$$$                  $$$$$$$$$$$$$$$+XXXXXooXXXXXX$$$$$$$$$$$$$$$$$$$$$$$$$$$$$@XXXXXXoXXXXXX$$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$o                    .$$$$$$.                 .$$$$$$$$$$$$$@XXXXX$$$$+XXXXX$$$$$$$$$$$$$$$$$$$$$$$$$$$#XXXXX$$$$@XXXXX$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$o                     +$$$$$    ...+++         +$$$$$$$$$$$#XXXXo$$$$$$+XXXX@$$$$$$$$$$$$$$$$$$$$$$$$$$XXXXo$$$$$$@XXXX@$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$.      .+$$$++        .$$$$$  .+$$$$$$$..      .$$$$$$$$$$#XXXXX$$$$$$$$#XXXX#$$$$$$$$$$$$$$$$$$$$$$$$XXXXX$$$$$$$$@XXXX@$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$+      .$$$$$$$.       $$$$$.+$$$$$$$$$$.      .$$$$$$$$$$+XXXX$$$$$$$$$$@XXXX#$$$$$$$$$$$$$$$$$$$$$$@XXXX$$$$$$$$$$@XXXX$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$+      +$$$$$$$+       +$$$$$$$$$$$$$$$$+      .$$$$$$$$$$XXXX#$$$$$$$$$$$XXXXo$$$$$$$$$$$$$$$$$$$$$#XXXX#$$$$$$$$$$$XXXXo$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$.      .$$$$$$$$       +$$$$$$$$$$$$$$$$+       $$$$$$$$$XXXXo$$$$$$$$$$$$#XXXX#$$$$$$$$$$$$$$$$$$$$XXXXo$$$$$$$$$$$$$XXXX@$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$..     +$$$$$$$+       $$$$$$$$$$$$$$$$$+      .$$$$$$$$OXXXX$$$$$$$$$$$$$$@XXXX$$$$$$$$$$$$$$$$$$$@XXXX$$$$$$$$$$$$$$@XXXX$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$+      .$$$$$$$.       $$$$$$$$$$$$$$$$$.      +$$$$$$$$XXXX#$$$$$$$$$$$$$$$XXXXO$$$$$$$$$$$$$$$$$$XXXX@$$$$$$$$$$$$$$$XXXX@$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$.      .$$$$$+.        $$$$$$$$$$$$$$$$+      .$$$$$$$$$#XXo$$$$$$$$$$$$$$$$$XXXX#$$$$$$$$$$$$$$$$XXXXo$$$$$$$$$$$$$$$$$XXXX$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$+                     +$$$$$$$$$$$$$$$+       +$$$$$$$$$$$+$$$$$$$$$$$$$$$$$$oXXXX$$$$$$$$$$$$$$$$XXXX$$$$$$$$$$$$$$$$$$oXXXX$$$$$$$$$$$$$$$$$$$$'
      '$$$$$.                    .$$$$$$$$$$$$$$$+       +$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$XXXXo$$$$$$$$$$$$$$XXXX@$$$$$$$$$$$$$$$$$$$XXXX@$$$$$$$$$$$$$$#$$$$'
      '$$$$$+                   .+$$$$$$$$$$$$$$+       +$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$@XXXX#$$$$$$$$$$$$oXXXX$$$$$$$$$$$$$$$$$$$$@XXXX#$$$$$$$$$$$$OXo#$$'
      '$$$$$.                  +$$$$$$$$$$$$$$$.       +$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$oXXXX$$$$$$$$$$$@XXXX#$$$$$$$$$$$$$$$$$$$$$XXXXX$$$$$$$$$$$#XXXX$$'
      '$$$$$+              ..+$$$$$$$$$$$$$$$$.      .+$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$XXXXO$$$$$$$$$$XXXX@$$$$$$$$$$$$$$$$$$$$$$$XXXXo$$$$$$$$$$XXXXO$$'
      '$$$$$.      .$$+$$$$$$$$$$$$$$$$$$$$$$.      .+$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$#XXXX@$$$$$$$$XXXXX$$$$$$$$$$$$$$$$$$$$$$$$@XXXX@$$$$$$$$XXXXX$$$'
      '$$$$$+      .$$$$$$$$$$$$$$$$$$$$$$$+       .$$$$$$$$$$$$$$$$$$#@@@#$$$$$$$$$$$$$$$$$$+XXXX#$$$$$$XXXXX$$#@@@#@$$$$$$$$$$$$$$$$$$OXXXX@$$$$$$oXXXX$$$$'
      '$$$$$.      .$$$$$$$$$$$$$$$$$$$$$$+       .$$$$$$$$$$$$$$$$$#+OOOOO@@#$$$$$$$$$$$$$$$$XXXXX+$$$$XXXXX@@OOOOOOOO@$$$$$$$$$$$$$$$$$XXXXX@$$$$XXXXX@#$$$'
      '$$$$$+     ..$$$$$$$$$$$$$$$$$$$$$+       +$$$$$$$$$$$$$$$$$$#++@@OOOO@@$$$$$$$$$$$$$$$$XXXXXXooXXXXXO@oOOO@@@OOO@@$$$$$$$$$$$$$$$$XXXXXXooXXXXXOOO@$$'
      '$$$$$.      .$$$$$$$$$$$$$$$$$$$$..      +++$++$++$++$$$$$$$$$$$$$$$#@OOO#$$$$$$$$$$$$$$$XXXXXXXXXXX@OO@#$$$$$$$@OOO#$$$$$$$$$$$$$$$XXXXXXXXXXOOOOO$$$'
      '$$$$$+      +$$$$$$$$$$$$$$$$$$$$                    $$$$$$$$$$$$$$$$$#OOOO$$$$$$$$$$$$$$#oXXXXXXXOOOO#$$$$$$$$$$#OOO@$$$$$$$$$$$$$$$XXXXXXXXOOOO@$$$$'
      '$$$$$.      .$$$$$$$$$$$$$$$$$$$$                    +$$$$$$$$$$$$$$$$$$#OOO$$$$$$$$$$$$$$$@XXXXX@O@@$$$$$$$$$$$$$$@OO@#$$$$$$$$$$$$$$#XXXXXOOO@#$$$$$'
      '$$$$$+      .$$$$$$$$$$$$$$$$$$$$                    $$$$$$$$$$$$$$$$$$$$#OOO@$$$$$$$$$$$$$$$$$@@@O#$$$$$$$$$$$$$$$$#OOO@$$$$$$$$$$$$$$$$$#@OO#$$$$$$$'
      '$$$$$+      +$$$$$$$$$$$$$$$$$$$$                    $$$$$$$$$$$$$$$$$$$$$$@OOO#$$$$$$$$$$$$$#@OO@$$$$$$$$$$$$$$$$$$$$@OOO$$$$$$$$$$$$$$#@OO@$$$$$$$$$'
      '$$$$$.      .$$$$$$$$$$$$$$$$$$$$                    $$$$$$$$$$$$$$$$$$$$$$$#@OO@$$$$$$$$$$$@OOO#$$$$$$$$$$$$$$$$$$$$$$#OOO@$$$$$$$$$$$@OOO#$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$#@OOO@$$$$$$#@@OO@#$$$$$$$$$$$$$$$$$$$$$$$$$@OOO@$$$$$$$@OOO@$$$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$#OOOOOO@@@OOO@#$$$$$$$$$$$$$$$$$$$$$$$$$$$$#OOOOOO@OOOOOO#$$$$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$#OOOOOOOOO#$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$@@OO@OOOOO#$$$$$$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$@#@##$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$###@#$$$$$$$$$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$'
      '$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$')
  end
  object grpKeyStroke: TGroupBox
    Left = 8
    Top = 370
    Width = 489
    Height = 121
    Caption = 'Key Stroke Simulation (Software Wedge) '
    TabOrder = 13
    object Label3: TLabel
      Left = 19
      Top = 29
      Width = 75
      Height = 13
      Caption = 'Received Data:'
    end
    object lbKeyStrData: TListBox
      Left = 240
      Top = 48
      Width = 233
      Height = 59
      ItemHeight = 13
      TabOrder = 0
    end
  end
  object GroupBox2: TGroupBox
    Left = 8
    Top = 140
    Width = 489
    Height = 108
    Caption = 'Read/Write (Synchronic Mode)'
    TabOrder = 8
    object Label1: TLabel
      Left = 382
      Top = 20
      Width = 41
      Height = 13
      Caption = 'Timeout:'
    end
    object btnWrite: TButton
      Left = 8
      Top = 62
      Width = 105
      Height = 33
      Caption = 'Write Data'
      TabOrder = 0
      OnClick = btnWriteClick
    end
    object lbDataRead: TListBox
      Left = 128
      Top = 22
      Width = 241
      Height = 47
      ItemHeight = 13
      TabOrder = 1
    end
    object lbTimeout: TListBox
      Left = 381
      Top = 38
      Width = 97
      Height = 57
      ItemHeight = 13
      Items.Strings = (
        '1000 ms'
        '2000 ms'
        '3000 ms'
        '4000 ms'
        '5000 ms')
      TabOrder = 2
    end
    object edDataToWrite: TEdit
      Left = 128
      Top = 74
      Width = 241
      Height = 21
      TabOrder = 3
      Text = 'Enter your data to write...'
    end
  end
  object GroupBox1: TGroupBox
    Left = 8
    Top = 260
    Width = 489
    Height = 97
    Caption = 'Listen Mode (Asynchronic)'
    Color = clBtnFace
    ParentColor = False
    TabOrder = 7
  end
  object btnSettings: TButton
    Left = 16
    Top = 66
    Width = 217
    Height = 25
    Caption = 'Communication Settings'
    TabOrder = 0
    OnClick = btnSettingsClick
  end
  object btnOpen: TButton
    Left = 16
    Top = 100
    Width = 105
    Height = 25
    Caption = 'Open Device'
    TabOrder = 1
    OnClick = btnOpenClick
  end
  object btnRead: TButton
    Left = 16
    Top = 163
    Width = 105
    Height = 32
    Caption = 'Read Data'
    TabOrder = 2
    OnClick = btnReadClick
  end
  object btnStartListen: TButton
    Left = 16
    Top = 286
    Width = 217
    Height = 25
    Caption = 'Enable OnData Event'
    TabOrder = 3
    OnClick = btnStartListenClick
  end
  object btnStopListen: TButton
    Left = 16
    Top = 318
    Width = 217
    Height = 25
    Caption = 'Disable OnData Event'
    TabOrder = 4
    OnClick = btnStopListenClick
  end
  object btnClose: TButton
    Left = 128
    Top = 100
    Width = 105
    Height = 25
    Caption = 'Close Device'
    TabOrder = 5
    OnClick = btnCloseClick
  end
  object lbData: TListBox
    Left = 248
    Top = 286
    Width = 233
    Height = 57
    ItemHeight = 13
    TabOrder = 6
  end
  object editKeyStroke: TEdit
    Left = 24
    Top = 420
    Width = 209
    Height = 21
    TabOrder = 9
  end
  object btnReturn: TButton
    Left = 24
    Top = 452
    Width = 209
    Height = 25
    Caption = 'Add Data to List Box [Return]'
    Default = True
    TabOrder = 10
    OnClick = btnReturnClick
  end
  object chkKeyStroke: TCheckBox
    Left = 248
    Top = 388
    Width = 217
    Height = 17
    Caption = 'Enable Key Stroke Simulation'
    TabOrder = 11
    OnClick = chkKeyStrokeOnClick
  end
  object Memo1: TMemo
    Left = 248
    Top = 79
    Width = 249
    Height = 49
    Lines.Strings = (
      'To add the Porvane2 control to your'
      'own C++ program on Linux:'
      '1. Build and install the library:'
      '   cmake --build build'
      '   cmake --install build'
      '2. Find it in your CMakeLists.txt:'
      '   find_package(Porvane2 REQUIRED)'
      '   target_link_libraries(app'
      '     PRIVATE Porvane2::porvane2)'
      '3. Place a TPorvane2 on a form'
      '   (#include "device/porvane2.h").'
      'This sample needs version 2.2'
      'of the Porvane2 control.')
    ReadOnly = True
    ScrollBars = ssVertical
    TabOrder = 12
  end
  object PV2: TPorvane2
    Left = 248
    Top = 32
    Width = 32
    Height = 32
    OnData = PorvaneOnData
    ControlData = {
      0003000003000300000008000A00000043004F004D003100000008000A000000
      3900360030003000000008000400000038000000080004000000310000000800
      040000004E000000080002000000000008000200000000000B0000000B000000
      0B0000000300640000000300E80300000B0000000800120000005C0078003000
      64005C0078003000610000000B0000000B0000000B0000000800020000000000
      08000200000000000B000000}
  end
end
