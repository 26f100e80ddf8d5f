// The sample's window, shown, in key-stroke mode on the slave of `link`, as the typing
// benchmarks start it: "Enable Key Stroke Simulation" checked.
#pragma once

#include "common/pty_link.h"
#include "device/porvane2.h"
#include "ui/PorvaneSample.h"

inline TForm1& StartKeyStrokeWindow(const PtyLink& link) {
  Application->Initialize();
  Application->CreateForm(Form1);
  TForm1& form = *Form1;
  form.Show();
  Application->WaitUntil([] { return false; }, 300);
  form.PV2->SetIOType(3);
  form.PV2->SetDevice(link.Device());
  form.chkKeyStroke->SetChecked(true);
  form.chkKeyStrokeOnClick(form.chkKeyStroke);
  if (!form.PV2->IsOpen()) Die("key-stroke mode did not start");
  return form;
}
