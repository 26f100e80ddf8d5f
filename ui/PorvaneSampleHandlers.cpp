// The window's command handlers.
#include "device/porvane2.h"
#include "ui/PorvaneSample.h"

void TForm1::btnSettingsClick(TObject* /*Sender*/) {}

void TForm1::btnOpenClick(TObject* /*Sender*/) {}

void TForm1::btnCloseClick(TObject* /*Sender*/) {}

void TForm1::btnStartListenClick(TObject* /*Sender*/) {}

void TForm1::btnStopListenClick(TObject* /*Sender*/) {}

void TForm1::PorvaneOnData(TObject* /*Sender*/, BSTR /*Data*/) {}

void TForm1::btnReadClick(TObject* /*Sender*/) {}

void TForm1::chkKeyStrokeOnClick(TObject* /*Sender*/) {}

void TForm1::btnReturnClick(TObject* /*Sender*/) {}

void TForm1::btnWriteClick(TObject* /*Sender*/) {}
