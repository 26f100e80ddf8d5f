// The main window as the X server and a window manager see it: its client area inside the
// stored whole-window size, a size range that lets it be resized and maximised, the program's
// own class and the program's icon at each size; and resizing it leaves every component where it
// was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/PorvaneSample.h"

// After gtest: the X headers define None and Bool.
#include <FL/Fl.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

struct Geometry {
  int x, y, w, h;
  bool operator==(const Geometry&) const = default;
};

Geometry WidgetGeometry(const TControl& c) {
  const Fl_Widget& w = *c.Widget();
  return {w.x(), w.y(), w.w(), w.h()};
}

class MainWindowOnTheDesktop : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form_ = std::make_unique<TForm1>(nullptr);
    form_->Show();
    Application->WaitUntil([] { return false; }, 200);  // mapped and drawn
    xid_ = fl_xid(form_->Widget()->as_window());
    ASSERT_NE(xid_, 0u);
  }

  Geometry XGeometry() const {
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    XGetGeometry(fl_display, xid_, &root, &x, &y, &w, &h, &border, &depth);
    return {x, y, static_cast<int>(w), static_cast<int>(h)};
  }

  // The window's _NET_WM_ICON: width, height, then ARGB pixels.
  std::vector<unsigned long> Icon() const {
    const Atom atom = XInternAtom(fl_display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> icon;
    if (XGetWindowProperty(fl_display, xid_, atom, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      icon.assign(values, values + count);
    }
    if (data) XFree(data);
    return icon;
  }

  std::unique_ptr<TForm1> form_;
  Window xid_ = 0;
};

TEST_F(MainWindowOnTheDesktop, ClientAreaLiesInsideTheStoredWholeWindow) {
  EXPECT_EQ(form_->Width(), 515);
  EXPECT_EQ(form_->Height(), 529);
  const Geometry g = XGeometry();
  EXPECT_EQ(g.w, 507) << "515 less two 4-pixel borders";
  EXPECT_EQ(g.h, 502) << "529 less two 4-pixel borders and the 19-pixel caption";
  // The widest and lowest components: the group boxes, 8 + 489 across, 370 + 121 down.
  EXPECT_EQ(g.w - (8 + 489), 10) << "right margin";
  EXPECT_EQ(g.h - (370 + 121), 11) << "bottom margin";
}

TEST_F(MainWindowOnTheDesktop, CanBeResizedAndMaximised) {
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(fl_display, xid_, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_LT(hints.min_width, 507);
  EXPECT_LT(hints.min_height, 502);
  if (hints.flags & PMaxSize) {
    EXPECT_GT(hints.max_width, 507);
    EXPECT_GT(hints.max_height, 502);
  }
}

TEST_F(MainWindowOnTheDesktop, ResizingLeavesEveryComponentInPlace) {
  std::vector<std::pair<TControl*, Geometry>> before;
  for (int i = 0; i < form_->ComponentCount(); ++i) {
    auto* c = dynamic_cast<TControl*>(form_->Components(i));
    if (c && c->Widget()) before.emplace_back(c, WidgetGeometry(*c));
  }
  ASSERT_FALSE(before.empty());

  // As a window manager does when the user drags the border.
  XResizeWindow(fl_display, xid_, 700, 600);
  XFlush(fl_display);
  ASSERT_TRUE(Application->WaitUntil([&] { return form_->Width() == 708; }, 5000))
      << "the form did not follow the window: width " << form_->Width();
  EXPECT_EQ(form_->Height(), 627);
  EXPECT_EQ(form_->ClientWidth(), 700);
  for (const auto& [control, geometry] : before) {
    EXPECT_EQ(WidgetGeometry(*control), geometry) << control->Name();
  }
}

// The icon drawn for a size, from the package's file, as _NET_WM_ICON holds it: ARGB.
std::vector<unsigned long> DrawnIcon(int size) {
  const std::string path =
      PORVANE_SOURCE_DIR "/data/icons/porvane2-sample-" + std::to_string(size) + ".png";
  Fl_PNG_Image png(path.c_str());
  std::vector<unsigned long> argb;
  if (png.fail() || png.d() != 4) return argb;
  const auto* rgba = reinterpret_cast<const unsigned char*>(png.data()[0]);
  for (int i = 0; i < png.w() * png.h(); ++i) {
    const unsigned char* p = rgba + 4 * i;
    argb.push_back(static_cast<unsigned long>(p[3]) << 24 | static_cast<unsigned long>(p[0]) << 16 |
                   static_cast<unsigned long>(p[1]) << 8 | p[2]);
  }
  return argb;
}

TEST_F(MainWindowOnTheDesktop, HasTheProgramsClassAndItsIconAtEachSize) {
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(fl_display, xid_, &hint));
  const std::string name = hint.res_name ? hint.res_name : "";
  XFree(hint.res_name);
  XFree(hint.res_class);
  EXPECT_EQ(name, TApplication::ProgramName());
  EXPECT_EQ(name, "test_ui");

  // Width, height and pixels of each icon, one after the other.
  const std::vector<unsigned long> icons = Icon();
  std::vector<unsigned long> sizes;
  for (std::size_t at = 0; at + 2 <= icons.size();) {
    const unsigned long w = icons[at], h = icons[at + 1];
    ASSERT_EQ(w, h) << "a square icon";
    ASSERT_LE(at + 2 + w * h, icons.size());
    std::vector<unsigned long> pixels;
    for (unsigned long i = 0; i < w * h; ++i) pixels.push_back(icons[at + 2 + i] & 0xFFFFFFFFu);
    EXPECT_EQ(pixels, DrawnIcon(static_cast<int>(w))) << "the " << w << " px icon";
    sizes.push_back(w);
    at += 2 + w * h;
  }
  EXPECT_EQ(sizes, (std::vector<unsigned long>{16, 24, 32, 48}));
}

}  // namespace
