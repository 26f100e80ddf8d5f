// Standard controls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/vcl/controls.h"

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);
  bool Default() const { return default_; }
  void SetDefault(bool isDefault);
  void Click();  // runs OnClick when enabled
  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;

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
  const std::string& Text() const;  // current text, 8-bit
  void SetText(const std::string& text);
  void Clear() { SetText(""); }
  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;

 private:
  mutable std::string text_;
};

// List entries kept compactly: one buffer of text and one offset per entry, so that a list of a
// million short entries stays small and appending stays constant-time.
class TStrings {
 public:
  int Count() const { return static_cast<int>(ends_.size()); }
  std::string Strings(int index) const;
  std::string operator[](int index) const { return Strings(index); }
  std::string_view View(int index) const;
  int Add(std::string_view text);  // returns the new entry's index
  void Clear();
  void Assign(const std::vector<std::string>& items);

  std::function<void()> OnChange;  // set by the owning control

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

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
  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;

 private:
  friend class ListBoxWidget;
  TStrings items_;
  int itemIndex_ = -1;
  int itemHeight_ = 13;
  int topIndex_ = 0;
};

class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* owner);
  std::vector<std::string>& Lines() { return lines_; }
  void SetLines(const std::vector<std::string>& lines);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  bool VerticalScrollBar() const { return vscroll_; }
  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;

 private:
  std::vector<std::string> lines_;
  bool readOnly_ = false;
  bool vscroll_ = false;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
};

class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* owner);
};

class TImage : public TControl {
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;
  // Picture as XPM lines, or as a stored bitmap.
  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;
};
