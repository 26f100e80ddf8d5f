// The sample's only window: the control PV2 and the buttons, lists and fields that drive it.
#pragma once

#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/oleauto.h"

class TPorvane2;

class TForm1 : public TForm {
 public:  // published: filled in and bound by the stored description
  TButton* btnSettings = nullptr;
  TButton* btnOpen = nullptr;
  TButton* btnRead = nullptr;
  TButton* btnStartListen = nullptr;
  TButton* btnStopListen = nullptr;
  TButton* btnClose = nullptr;
  TListBox* lbData = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TGroupBox* GroupBox2 = nullptr;
  TButton* btnWrite = nullptr;
  TListBox* lbDataRead = nullptr;
  TListBox* lbTimeout = nullptr;
  TLabel* Label1 = nullptr;
  TEdit* edDataToWrite = nullptr;
  TEdit* editKeyStroke = nullptr;
  TButton* btnReturn = nullptr;
  TCheckBox* chkKeyStroke = nullptr;
  TLabel* Label2 = nullptr;
  TGroupBox* grpKeyStroke = nullptr;
  TListBox* lbKeyStrData = nullptr;
  TLabel* Label3 = nullptr;
  TImage* Image1 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label6 = nullptr;
  TMemo* Memo1 = nullptr;
  TPorvane2* PV2 = nullptr;

  void btnSettingsClick(TObject* Sender);
  void btnOpenClick(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  void btnStartListenClick(TObject* Sender);
  void btnStopListenClick(TObject* Sender);
  void PorvaneOnData(TObject* Sender, BSTR Data);
  void btnReadClick(TObject* Sender);
  void InitForm(TObject* Sender);
  void chkKeyStrokeOnClick(TObject* Sender);
  void btnReturnClick(TObject* Sender);
  void btnWriteClick(TObject* Sender);

 public:
  // Builds the window from its stored description.
  explicit TForm1(TComponent* owner);

 private:
  // Shows the control's text for an error number under "Error".
  void ShowControlError(LONG errorNo);
  // The timeout in milliseconds from the lbTimeout selection: 1000 to 5000, none gives 0.
  int TimeoutFromSelection();
  void PublishFields();
  void PublishMethods();
};

extern TForm1* Form1;

// The window's stored description, compiled in from PorvaneSample.dfm.
extern const char kPorvaneSampleDescription[];
