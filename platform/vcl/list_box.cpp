#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <chrono>

#include "platform/vcl/dispatch.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stored_values.h"
#include "platform/vcl/toolkit_style.h"
#include "platform/vcl/toolkit_text.h"
#include "platform/vcl/toolkit_widget.h"

namespace {
constexpr int kFrame = 2;
constexpr int kScrollWidth = 16;

// A widget already marked for a full redraw needs no second mark: each mark merges its area into
// the window's damage region, which at a block per append is most of the cost of appending.
void RedrawOnce(Fl_Widget* w) {
  if (!(w->damage() & FL_DAMAGE_ALL)) w->redraw();
}
}  // namespace

// Draws only the rows in view from the fixed item height, so that appending or selecting costs
// the same at a million entries as at ten.
class ListBoxWidget : public Fl_Group {
 public:
  explicit ListBoxWidget(TListBox& list) : Fl_Group(0, 0, 0, 0), list_(list) {
    box(FL_DOWN_BOX);
    scroll_ = new Fl_Scrollbar(0, 0, kScrollWidth, 0);
    scroll_->type(FL_VERTICAL);
    scroll_->clear_visible_focus();
    scroll_->linesize(1);
    scroll_->callback(Scrolled, this);
    scroll_->hide();
    end();
    resizable(nullptr);
  }

  ~ListBoxWidget() override { Fl::remove_timeout(FrameDue, this); }

  void Detach() { detached_ = true; }

  // Entries or selection changed: drawn at once after a quiet spell, else with the next frame.
  // A device that sends a block every few microseconds would otherwise have the list drawn
  // between every two blocks, and each block wait for that drawing.
  void Changed() {
    if (detached_ || frameArmed_ || (damage() & FL_DAMAGE_ALL)) return;
    const double since = std::chrono::duration<double>(Clock::now() - lastDrawn_).count();
    if (since >= kFrameSeconds) {
      redraw();
    } else {
      frameArmed_ = true;
      Fl::add_timeout(kFrameSeconds - since, FrameDue, this);
    }
  }

  void resize(int x, int y, int w, int h) override {
    Fl_Widget::resize(x, y, w, h);
    ScrollBarChanged();
  }

  // Inner height, for whole rows.
  int ClientHeight() const { return std::max(0, h() - 2 * kFrame); }

  // The entries or the top row changed: the scroll bar follows when the list is next drawn or
  // handles an event, so that a burst of appends between two frames costs one update.
  void ScrollBarChanged() {
    if (detached_) return;
    scrollStale_ = true;
    Changed();
  }

  void SyncScrollBar() {
    if (detached_ || !scrollStale_) return;
    scrollStale_ = false;
    const int count = list_.Items().Count();
    const int rows = list_.VisibleRows();
    const bool needed = count > rows;
    scroll_->resize(x() + w() - kFrame - kScrollWidth, y() + kFrame, kScrollWidth, ClientHeight());
    if (needed) {
      scroll_->value(list_.TopIndex(), rows, 0, count);
      if (!scroll_->visible()) scroll_->show();
      RedrawOnce(scroll_);
    } else if (scroll_->visible()) {
      scroll_->hide();
    }
    RedrawOnce(this);
  }

  int handle(int event) override {
    if (detached_) return 0;
    SyncScrollBar();
    switch (event) {
      case FL_FOCUS:
      case FL_UNFOCUS:
        redraw();
        return 1;
      case FL_PUSH:
        if (scroll_->visible() && Fl::event_inside(scroll_)) return Fl_Group::handle(event);
        if (Fl::visible_focus()) take_focus();
        SelectAt(Fl::event_y());
        return 1;
      case FL_DRAG:
        if (Fl::pushed() == this) SelectAt(Fl::event_y());
        return 1;
      case FL_RELEASE:
        if (Fl::pushed() == this || Fl::event_inside(this)) return 1;
        return Fl_Group::handle(event);
      case FL_MOUSEWHEEL:
        list_.SetTopIndex(list_.TopIndex() + 3 * Fl::event_dy());
        return 1;
      case FL_KEYBOARD:
        return Key(Fl::event_key());
      default:
        return Fl_Group::handle(event);
    }
  }

  void draw() override {
    if (detached_) return;
    lastDrawn_ = Clock::now();
    SyncScrollBar();
    const TStrings& items = list_.Items();
    const int itemHeight = list_.ItemHeight();
    const int cx = x() + kFrame, cy = y() + kFrame;
    const int cw = w() - 2 * kFrame - (scroll_->visible() ? kScrollWidth : 0);
    const int ch = ClientHeight();
    if (damage() & ~FL_DAMAGE_CHILD) {
      draw_box(box(), x(), y(), w(), h(), color());
      fl_push_clip(cx, cy, cw, ch);
      fl_font(ToolkitFont(list_.Font()), ToolkitFontSize(list_.Font()));
      const bool focused = Fl::focus() == this;
      const int first = list_.TopIndex();
      const int last = std::min(items.Count(), first + ch / std::max(1, itemHeight) + 1);
      for (int i = first; i < last; ++i) {
        const int rowY = cy + (i - first) * itemHeight;
        const bool selected = i == list_.ItemIndex();
        if (selected) {
          fl_color(active_r() ? FL_SELECTION_COLOR : FL_INACTIVE_COLOR);
          fl_rectf(cx, rowY, cw, itemHeight);
        }
        fl_color(selected     ? FL_WHITE
                 : active_r() ? ToolkitColor(list_.Font().Color)
                              : FL_INACTIVE_COLOR);
        const std::string text = AnsiToUtf8(items.View(i));
        const int baseline = rowY + (itemHeight + fl_height()) / 2 - fl_descent();
        fl_draw(text.data(), static_cast<int>(text.size()), cx + 2, baseline);
        if (selected && focused) {
          fl_color(FL_WHITE);
          fl_line_style(FL_DOT);
          fl_rect(cx, rowY, cw, itemHeight);
          fl_line_style(0);
        }
      }
      if (focused && (list_.ItemIndex() < first || list_.ItemIndex() >= last)) {
        fl_color(FL_FOREGROUND_COLOR);
        fl_line_style(FL_DOT);
        fl_rect(cx, cy, cw, std::min(itemHeight, ch));
        fl_line_style(0);
      }
      fl_pop_clip();
      if (scroll_->visible()) draw_child(*scroll_);
    } else if (scroll_->visible()) {
      update_child(*scroll_);
    }
  }

 private:
  void SelectAt(int eventY) {
    const int count = list_.Items().Count();
    if (count == 0) return;
    int row = (eventY - (y() + kFrame)) / std::max(1, list_.ItemHeight());
    row = std::clamp(list_.TopIndex() + row, 0, count - 1);
    UserSelect(row);
  }

  int Key(int key) {
    const int count = list_.Items().Count();
    const int rows = list_.VisibleRows();
    int index = list_.ItemIndex();
    switch (key) {
      case FL_Up:
        index = index <= 0 ? 0 : index - 1;
        break;
      case FL_Down:
        index = index < 0 ? 0 : index + 1;
        break;
      case FL_Page_Up:
        index = std::max(0, index - rows + 1);
        break;
      case FL_Page_Down:
        index = (index < 0 ? 0 : index) + rows - 1;
        break;
      case FL_Home:
        index = 0;
        break;
      case FL_End:
        index = count - 1;
        break;
      default:
        return TypeAhead();  // Enter and the rest go on to the form
    }
    if (count > 0) UserSelect(std::clamp(index, 0, count - 1));
    return 1;
  }

  // A typed character selects the next entry that begins with it, after the selected one and
  // round the end; letters match either case.
  int TypeAhead() {
    if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return 0;
    const std::string typed = Utf8ToAnsi(std::string_view(Fl::event_text(), Fl::event_length()));
    if (typed.empty() || static_cast<unsigned char>(typed[0]) < 0x20 || typed[0] == 0x7f) return 0;
    const auto same = [](char a, char b) {
      const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      };
      return lower(a) == lower(b);
    };
    const int count = list_.Items().Count();
    for (int step = 1; step <= count; ++step) {
      const int i = (std::max(list_.ItemIndex(), -1) + step) % count;
      const std::string_view entry = list_.Items().View(i);
      if (entry.size() >= typed.size() &&
          std::equal(typed.begin(), typed.end(), entry.begin(), same)) {
        UserSelect(i);
        break;
      }
    }
    return 1;
  }

  void UserSelect(int index) {
    if (index == list_.ItemIndex()) return;
    list_.SetItemIndex(index);
    TListBox* list = &list_;
    if (list->OnClick) Guarded([list] { list->OnClick(list); });
  }

  static void Scrolled(Fl_Widget* bar, void* data) {
    auto* self = static_cast<ListBoxWidget*>(data);
    self->list_.SetTopIndex(static_cast<Fl_Scrollbar*>(bar)->value());
  }

  using Clock = std::chrono::steady_clock;
  static constexpr double kFrameSeconds = 1.0 / 60;
  static void FrameDue(void* data) {
    auto* self = static_cast<ListBoxWidget*>(data);
    self->frameArmed_ = false;
    if (!self->detached_) self->redraw();
  }

  TListBox& list_;
  Fl_Scrollbar* scroll_;
  Clock::time_point lastDrawn_{};
  bool frameArmed_ = false;
  bool detached_ = false;
  bool scrollStale_ = true;
};

TListBox::TListBox(TComponent* owner) : TWinControl(owner) {
  list_ = NewWidget<ListBoxWidget>(*this);
  items_.OnChange = [this] { ItemsChanged(); };
  AttachWidget(list_);
  SetParentColor(false);
  SetColor(clWindow);
  SetBounds(0, 0, 121, 97);
}

TListBox::~TListBox() {
  items_.OnChange = nullptr;
  // The widget goes later (deferred); it must not look at this list any more.
  list_->Detach();
}

int TListBox::VisibleRows() const {
  return std::max(1, list_->ClientHeight() / std::max(1, itemHeight_));
}

void TListBox::SetItemIndex(int index) {
  if (index < -1 || index >= items_.Count()) {
    throw EComponentError("list index out of bounds (" + std::to_string(index) + ") in " +
                          (Name().empty() ? std::string("list box") : Name()));
  }
  if (index == itemIndex_) return;
  itemIndex_ = index;
  if (index >= 0) {
    const int rows = VisibleRows();
    if (index < topIndex_) {
      SetTopIndex(index);
    } else if (index >= topIndex_ + rows) {
      SetTopIndex(index - rows + 1);
    }
  }
  list_->Changed();
}

void TListBox::SetTopIndex(int index) {
  const int maxTop = std::max(0, items_.Count() - VisibleRows());
  index = std::clamp(index, 0, maxTop);
  if (index == topIndex_) return;
  topIndex_ = index;
  list_->ScrollBarChanged();
}

void TListBox::SetItemHeight(int height) {
  if (height <= 0) {
    throw EComponentError("item height must be positive, not " + std::to_string(height));
  }
  itemHeight_ = height;
  ItemsChanged();
}

void TListBox::ItemsChanged() {
  const int count = items_.Count();
  if (itemIndex_ >= count) itemIndex_ = -1;
  const int maxTop = std::max(0, count - VisibleRows());
  if (topIndex_ > maxTop) topIndex_ = maxTop;
  list_->ScrollBarChanged();
}

void TListBox::FontOrColorChanged() {
  TWinControl::FontOrColorChanged();
  if (Widget()) Widget()->redraw();
}

void TListBox::SetStoredProperty(const std::string& name, const TStoredValue& value) {
  if (name == "Items.Strings") {
    items_.Assign(StoredStrings(value, name));
  } else if (name == "ItemHeight") {
    const int height = StoredInteger(value, name);
    if (height <= 0) throw EReadError("property ItemHeight must be positive");
    SetItemHeight(height);
  } else if (name == "ItemIndex") {
    SetItemIndex(StoredInteger(value, name));
  } else {
    TWinControl::SetStoredProperty(name, value);
  }
}
