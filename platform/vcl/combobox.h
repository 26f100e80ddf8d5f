// An edit field with a drop-down list of entries.
#pragma once

#include <memory>
#include <string>

#include "platform/vcl/stdctrls.h"

enum class TComboBoxStyle {
  csDropDown,      // the text may be edited, the list offers entries
  csDropDownList,  // only an entry of the list can be picked
};

class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* owner);
  ~TComboBox() override;

  // The current text, 8-bit.
  const std::string& Text() const override;
  void SetText(const std::string& text) override;  // does not run OnChange

  TStrings& Items() { return items_; }
  const TStrings& Items() const { return items_; }
  // The picked entry; -1 when the text is none of the entries.
  int ItemIndex() const;
  void SetItemIndex(int index);  // puts the entry's text into the field; -1 clears the field

  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);

  // As the user picking entry `index`: puts its text into the field, then runs OnSelect and
  // OnChange.
  void Pick(int index);
  // Opens the list, as the arrow button or the Down key does; returns once it is closed.
  void DropDown();

  // The user changed the text: typing, or picking an entry (after OnSelect).
  TNotifyEvent OnChange;
  // The user picked an entry; Text and ItemIndex already show it.
  TNotifyEvent OnSelect;

  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;
  void BindEvent(const std::string& event, const TPublishedMethod& method) override;

 protected:
  void FontOrColorChanged() override;
  void CaptionChanged() override;

 private:
  friend class ComboBoxWidget;
  void RebuildList();
  void Typed();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  TStrings items_;
  TComboBoxStyle style_ = TComboBoxStyle::csDropDown;
  mutable std::string text_;
};
