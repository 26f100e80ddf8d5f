// The window's command handlers: connection, synchronous read and write, listen mode and the
// key-stroke simulation. Each control call fetches the default interface, calls it and releases
// it at the end of the statement.
#include <cstdio>
#include <string>
#include <vector>

#include "device/porvane2.h"
#include "platform/win/codepage.h"
#include "platform/win/oleauto.h"
#include "ui/PorvaneSample.h"

namespace {

// Keeps a button disabled for the duration of a call; enables it again on every outcome.
class DisabledDuring {
 public:
  explicit DisabledDuring(TButton* button) : button_(button) { button_->SetEnabled(false); }
  ~DisabledDuring() { button_->SetEnabled(true); }
  DisabledDuring(const DisabledDuring&) = delete;
  DisabledDuring& operator=(const DisabledDuring&) = delete;

 private:
  TButton* button_;
};

template <class... Args>
std::string Format(const char* format, Args... args) {
  char text[128];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

void AppendAndSelect(TListBox* list, const std::string& entry) {
  list->SetItemIndex(list->Items().Add(entry));
}

// The same for the control's wide text, converted as WideToAnsi does (up to its first NUL),
// straight into the list. The BSTR's own length spares a pass looking for its end.
void AppendAndSelect(TListBox* list, BSTR entry) {
  list->SetItemIndex(list->Items().AddWide(std::u16string_view(entry, SysStringLen(entry))));
}

constexpr int kMessageBoxFlags = 0;  // one OK button, no icon

}  // namespace

void TForm1::ShowControlError(LONG errorNo) {
  BstrHolder text(PV2->TranslateErrorNo(errorNo));
  Application->MessageBox(WideToAnsi(text.Get()), "Error", kMessageBoxFlags);
}

int TForm1::TimeoutFromSelection() {
  return (lbTimeout->ItemIndex() + 1) * 1000;
}

void TForm1::btnSettingsClick(TObject* /*Sender*/) {
  if (PV2->IsOpen()) {
    Application->MessageBox("Close connection first!", "", kMessageBoxFlags);
    return;
  }
  PV2->PropertyDialog();
}

void TForm1::btnOpenClick(TObject* /*Sender*/) {
  const LONG errorNo = PV2->ControlInterface()->Open();
  if (errorNo == 0)
    btnOpen->SetEnabled(false);
  else
    ShowControlError(errorNo);
}

void TForm1::btnCloseClick(TObject* /*Sender*/) {
  PV2->ControlInterface()->Close();  // its result is not reported
  btnOpen->SetEnabled(true);
  btnStartListen->SetEnabled(true);
}

void TForm1::btnReadClick(TObject* /*Sender*/) {
  BstrHolder data;
  const int timeout = TimeoutFromSelection();
  DisabledDuring busy(btnRead);
  const LONG errorNo = PV2->ControlInterface()->Read(100, timeout, data.Put());
  const LONG bytesRead = PV2->GetNoOfBytesRead();
  if (errorNo != 0) {
    ShowControlError(errorNo);
  } else {
    Application->MessageBox(Format("%d Bytes read", static_cast<int>(bytesRead)), "Success",
                            kMessageBoxFlags);
    AppendAndSelect(lbDataRead, WideToAnsi(data.Get()));
  }
  data.Free();  // then `busy` enables the button as it goes
}

void TForm1::btnWriteClick(TObject* /*Sender*/) {
  const int timeout = TimeoutFromSelection();
  LONG written = 0;
  const std::string text = edDataToWrite->Text();
  const int wideCount = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  const LONG count = static_cast<LONG>(text.size());
  // Each byte gives at most one UTF-16 unit, so count + 1 always holds the conversion.
  std::vector<WCHAR> buffer(text.size() + 1, u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, buffer.data(), wideCount);
  DisabledDuring busy(btnWrite);
  const LONG errorNo = PV2->ControlInterface()->Write(count, timeout, buffer.data(), &written);
  if (errorNo == 0)
    Application->MessageBox(Format("%d of %d Bytes written (Timeout=%d ms)",
                                   static_cast<int>(written), static_cast<int>(count), timeout),
                            "Success", kMessageBoxFlags);
  else
    ShowControlError(errorNo);
  std::vector<WCHAR>().swap(buffer);  // then `busy` enables the button as it goes
}

void TForm1::btnStartListenClick(TObject* /*Sender*/) {
  if (!PV2->IsOpen()) {
    Application->MessageBox("Device not open!", "Error...", kMessageBoxFlags);
    return;
  }
  PV2->SetTimeout_Infinite(false);
  PV2->SetNoOfBytes(30);
  const LONG errorNo = PV2->ControlInterface()->StartListen();
  if (errorNo == 0)
    btnStartListen->SetEnabled(false);
  else
    ShowControlError(errorNo);
}

void TForm1::btnStopListenClick(TObject* /*Sender*/) {
  const LONG errorNo = PV2->ControlInterface()->StopListen();
  if (errorNo == 0)
    btnStartListen->SetEnabled(true);
  else
    ShowControlError(errorNo);
}

void TForm1::PorvaneOnData(TObject* /*Sender*/, BSTR Data) {
  if (PV2->SendKeyStrokes()) return;  // the control types the data instead
  AppendAndSelect(lbData, Data);
}

void TForm1::chkKeyStrokeOnClick(TObject* /*Sender*/) {
  if (chkKeyStroke->Checked()) {
    PV2->SetSendKeyStrokes(true);
    PV2->SetIncludeDelimiter(true);
    PV2->SetDelimiter(u"\\x0d");  // the control reads it as one carriage return
    PV2->SetUseDelimiter(true);
    if (PV2->IsOpen()) PV2->Close();  // result ignored; no button changes
    btnOpenClick(this);
    btnStartListenClick(this);
    editKeyStroke->SetFocus();
  } else {
    PV2->SetSendKeyStrokes(false);
    PV2->SetUseDelimiter(false);
    btnStopListenClick(this);
    btnCloseClick(this);
  }
}

void TForm1::btnReturnClick(TObject* /*Sender*/) {
  const std::string text = editKeyStroke->Text();
  Application->MessageBox("Now adding data to the list box...", "CR hit the button",
                          kMessageBoxFlags);
  AppendAndSelect(lbKeyStrData, text);
  editKeyStroke->SetText("");
}
