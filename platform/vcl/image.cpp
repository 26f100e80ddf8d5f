#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_Widget.H>

#include "platform/vcl/dispatch.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stored_values.h"
#include "platform/vcl/xpm_rows.h"
#include "platform/vcl/toolkit_widget.h"

struct TImage::Picture {
  std::vector<std::string> rows;
  std::vector<const char*> data;  // the toolkit reads the rows in place
  std::unique_ptr<Fl_Pixmap> pixmap;
};

namespace {

// Draws the picture at its top left corner, clipped to the bounds.
class ImageWidget : public Fl_Widget {
 public:
  ImageWidget() : Fl_Widget(0, 0, 0, 0) { box(FL_NO_BOX); }
  Fl_Pixmap* pixmap = nullptr;

  void draw() override {
    if (pixmap) pixmap->draw(x(), y(), w(), h(), 0, 0);
  }

  int handle(int event) override {
    auto* image = dynamic_cast<TImage*>(TControl::ControlOf(this));
    if (!image || !image->OnClick) return 0;
    if (event == FL_PUSH) return 1;
    if (event == FL_RELEASE && Fl::event_inside(this)) {
      Guarded([image] { image->OnClick(image); });
      return 1;
    }
    return 0;
  }
};

}  // namespace

TImage::TImage(TComponent* owner) : TControl(owner), picture_(std::make_unique<Picture>()) {
  AttachWidget(NewWidget<ImageWidget>());
  SetBounds(0, 0, 105, 105);
}

TImage::~TImage() {
  if (auto* widget = static_cast<ImageWidget*>(Widget())) widget->pixmap = nullptr;
}

void TImage::SetXpm(const std::vector<std::string>& rows) {
  if (rows.empty()) {
    static_cast<ImageWidget*>(Widget())->pixmap = nullptr;
    picture_ = std::make_unique<Picture>();
    Repaint();
    return;
  }
  const std::string problem = XpmProblem(rows, nullptr, nullptr);
  if (!problem.empty()) throw EReadError("the XPM picture is malformed: " + problem);
  auto picture = std::make_unique<Picture>();
  picture->rows = rows;
  for (const std::string& row : picture->rows) picture->data.push_back(row.c_str());
  picture->pixmap = std::make_unique<Fl_Pixmap>(picture->data.data());
  if (picture->pixmap->w() <= 0 || picture->pixmap->h() <= 0) {
    throw EReadError("the XPM picture could not be read");
  }
  static_cast<ImageWidget*>(Widget())->pixmap = picture->pixmap.get();
  picture_ = std::move(picture);
  Repaint();
}

const std::vector<std::string>& TImage::Xpm() const {
  return picture_->rows;
}

int TImage::PictureWidth() const {
  return picture_->pixmap ? picture_->pixmap->w() : 0;
}
int TImage::PictureHeight() const {
  return picture_->pixmap ? picture_->pixmap->h() : 0;
}

void TImage::SetStoredProperty(const std::string& name, const TStoredValue& value) {
  if (name == "Picture.Xpm") {
    SetXpm(StoredStrings(value, name));
  } else if (name == "Picture.Data") {
    throw EReadError(
        "property Picture.Data: stored bitmaps are not supported; give the picture "
        "as Picture.Xpm rows");
  } else {
    TControl::SetStoredProperty(name, value);
  }
}
