/*
 * Builds the window from its stored text description. The constructor first registers the fields
 * and handlers under their names and only then reads the description, which fills in and binds
 * them by those names.
 */
#include "ui/PorvaneSample.h"

#include "device/porvane2.h"
#include "ui/window_icons.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* owner) : TForm(owner) {
  PublishFields();
  PublishMethods();
  ReadDescription(kPorvaneSampleDescription);
  SetIcons(kWindowIcons);
}

void TForm1::PublishFields() {
// The registered name is the identifier itself, so renaming a field here also changes the name the
// description has to use.
#define PUBLISH(field) PublishField(#field, field)
  PUBLISH(btnSettings);
  PUBLISH(btnOpen);
  PUBLISH(btnRead);
  PUBLISH(btnStartListen);
  PUBLISH(btnStopListen);
  PUBLISH(btnClose);
  PUBLISH(lbData);
  PUBLISH(GroupBox1);
  PUBLISH(GroupBox2);
  PUBLISH(btnWrite);
  PUBLISH(lbDataRead);
  PUBLISH(lbTimeout);
  PUBLISH(Label1);
  PUBLISH(edDataToWrite);
  PUBLISH(editKeyStroke);
  PUBLISH(btnReturn);
  PUBLISH(chkKeyStroke);
  PUBLISH(Label2);
  PUBLISH(grpKeyStroke);
  PUBLISH(lbKeyStrData);
  PUBLISH(Label3);
  PUBLISH(Image1);
  PUBLISH(Label5);
  PUBLISH(Label4);
  PUBLISH(Label6);
  PUBLISH(Memo1);
  PUBLISH(PV2);
#undef PUBLISH
}

void TForm1::PublishMethods() {
// Each handler captures the form's pointer, so it must not be called once the form is gone.
#define PUBLISH_CLICK(method) \
  PublishMethod(#method, TNotifyEvent([this](TObject* sender) { method(sender); }))
  PUBLISH_CLICK(btnSettingsClick);
  PUBLISH_CLICK(btnOpenClick);
  PUBLISH_CLICK(btnCloseClick);
  PUBLISH_CLICK(btnStartListenClick);
  PUBLISH_CLICK(btnStopListenClick);
  // Written out because this event also carries the received data, which the click macro has no
  // parameter for.
  PublishMethod("PorvaneOnData", TPorvaneDataEvent([this](TObject* sender, BSTR data) {
                  PorvaneOnData(sender, data);
                }));
  PUBLISH_CLICK(btnReadClick);
  PUBLISH_CLICK(InitForm);
  PUBLISH_CLICK(chkKeyStrokeOnClick);
  PUBLISH_CLICK(btnReturnClick);
  PUBLISH_CLICK(btnWriteClick);
#undef PUBLISH_CLICK
}

// Every activation starts the timeout choice afresh at 3000 ms.
void TForm1::InitForm(TObject* /*Sender*/) {
  // Index 2 is the third entry, which TimeoutFromSelection turns into (2 + 1) * 1000.
  lbTimeout->SetItemIndex(2);
}
