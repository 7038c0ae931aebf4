// The products' windows opened from the main window's menu.
#include "ui/products/form5.h"
#include "ui/products/form8.h"
#include "ui/shell/form1.h"

namespace quorv::shell {

void Form1::ConnectProductHandlers() {
  Connect("Open_Stereo_window", &Form1::Open_Stereo_window_Click);
  Connect("Open_Map_Window", &Form1::Open_Map_Window_Click);
}

Form5* Form1::StereoWindow() const { return form5_; }

Form8* Form1::MapWindow() const { return form8_; }

void Form1::Open_Stereo_window_Click() {
  if (!form5_) form5_ = new Form5(runner_, this);
  form5_->show();
  form5_->raise();
}

void Form1::Open_Map_Window_Click() {
  if (!form8_) form8_ = new Form8(runner_, this);
  form8_->show();
  form8_->raise();
}

}  // namespace quorv::shell
