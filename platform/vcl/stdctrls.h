// Standard controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/controls.h"

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);
  bool Default() const { return default_; }
  void SetDefault(bool isDefault);
  void Click();  // runs OnClick when enabled
  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;

 protected:
  void FontOrColorChanged() override;

 private:
  bool default_ = false;
};

class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* owner);
  bool Checked() const;
  void SetChecked(bool checked);  // does not run OnClick
  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;
};

class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner);
  const std::string& Text() const override;        // current text, 8-bit
  void SetText(const std::string& text) override;  // does not run OnChange
  void Clear() { SetText(""); }
  // The user changed the text.
  TNotifyEvent OnChange;
  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;
  void BindEvent(const std::string& event, const TPublishedMethod& method) override;

 protected:
  void CaptionChanged() override;
  void FontOrColorChanged() override;

 private:
  mutable std::string text_;
};

// List entries kept compactly: text back to back in chunks and one small position per entry, so
// that a list of a million short entries stays small. Chunks never grow past their first size
// and positions live in a deque, so an append never copies what the list already holds (a
// single buffer would stall the window for a copy of all of it each time it doubled).
class TStrings {
 public:
  int Count() const { return static_cast<int>(entries_.size()); }
  std::string Strings(int index) const;
  std::string operator[](int index) const { return Strings(index); }
  std::string_view View(int index) const;
  int Add(std::string_view text);  // returns the new entry's index
  // Adds wide text as WideToAnsi gives it (up to its first NUL), without a string of its own.
  int AddWide(std::u16string_view wide);
  void Clear();
  void Assign(const std::vector<std::string>& items);

  std::function<void()> OnChange;  // set by the owning control

 private:
  struct Entry {
    std::uint32_t chunk;
    std::uint32_t begin;  // the entry ends where the next one in its chunk begins
  };
  // Starts an entry at the end of a chunk with at least `room` bytes free; the caller appends
  // the entry's text to the chunk returned.
  std::string& NewEntry(std::size_t room);
  void Append(std::string_view text);

  std::vector<std::string> chunks_;  // each filled only up to the capacity it was made with
  std::deque<Entry> entries_;
};

class ListBoxWidget;

class TListBox : public TWinControl {
 public:
  explicit TListBox(TComponent* owner);
  ~TListBox() override;
  TStrings& Items() { return items_; }
  const TStrings& Items() const { return items_; }
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);  // -1 for none; a selected entry is scrolled into view
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int height);
  int TopIndex() const { return topIndex_; }
  void SetTopIndex(int index);
  // Entries shown whole at once: the client height divided by the item height, at least 1.
  int VisibleRows() const;
  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;

 protected:
  void FontOrColorChanged() override;
  void CaptionChanged() override {}

 private:
  friend class ListBoxWidget;
  void ItemsChanged();
  ListBoxWidget* list_ = nullptr;
  TStrings items_;
  int itemIndex_ = -1;
  int itemHeight_ = 13;
  int topIndex_ = 0;
};

class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* owner);
  // Changing the lines through Lines() shows once SetLines (or LinesChanged) is called.
  std::vector<std::string>& Lines() { return lines_; }
  void SetLines(const std::vector<std::string>& lines);
  void LinesChanged();
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  bool VerticalScrollBar() const { return vscroll_; }
  void SetVerticalScrollBar(bool shown);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool wrap);
  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;

 protected:
  void CaptionChanged() override {}
  void FontOrColorChanged() override;

 private:
  std::vector<std::string> lines_;
  bool readOnly_ = false;
  bool vscroll_ = false;
  bool wordWrap_ = true;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;
};

class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* owner);
};

class TImage : public TControl {
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;
  // The picture as XPM rows (header, colours, pixel rows). Throws EReadError saying what is
  // wrong with malformed rows; the previous picture stays.
  void SetXpm(const std::vector<std::string>& rows);
  const std::vector<std::string>& Xpm() const;
  int PictureWidth() const;  // 0 without a picture
  int PictureHeight() const;
  // Picture as XPM lines (Picture.Xpm).
  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;

 protected:
  void CaptionChanged() override {}

 private:
  struct Picture;
  std::unique_ptr<Picture> picture_;
};
