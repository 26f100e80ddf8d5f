// Text in a script the window's font lacks is drawn with an installed font that has it (the
// test packages install a CJK font). Characters no installed font has show as the window font's
// missing-glyph box, which is the same for every such character: Japanese that were drawn as
// boxes would look exactly like them.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/combobox.h"
#include "platform/vcl/stdctrls.h"
#include "ui/PorvaneSample.h"
#include "ui_pointer/screen.h"

namespace {

const std::string kJapanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";       // "日本語" in UTF-8
const std::string kJapaneseEucJp = "\xc6\xfc\xcb\xdc\xb8\xec";              // the same in EUC-JP
const std::string kNoFontHasThem = "\xee\x80\x80\xee\x80\x81\xee\x80\x82";  // U+E000-E002

// Sets LC_CTYPE for the scope; the code page follows the locale.
class Locale {
 public:
  explicit Locale(const char* name) : previous_(std::setlocale(LC_CTYPE, nullptr)) {
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~Locale() { std::setlocale(LC_CTYPE, previous_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

// Whether an installed font has the character (the test packages bring a CJK font).
bool SomeFontHas(FcChar32 c) {
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* set = FcCharSetCreate();
  FcCharSetAddChar(set, c);
  FcPatternAddCharSet(pattern, FC_CHARSET, set);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  const bool found = fonts && fonts->nfont > 0;
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcCharSetDestroy(set);
  FcPatternDestroy(pattern);
  return found;
}

class TextInEveryScript : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    if (!SomeFontHas(0x65E5)) {
      GTEST_SKIP() << "no installed font has Japanese (install fonts-droid-fallback)";
    }
  }
};

std::vector<unsigned char> SnapshotOf(const TControl& control) {
  Application->WaitUntil([] { return false; }, 150);
  const Fl_Widget& w = *control.Widget();
  return Snapshot(*w.window(), w.x(), w.y(), w.w(), w.h());
}

struct Kind {
  const char* name;
  std::function<TControl*(TForm&)> make;
  std::function<void(TControl&, const std::string&)> show;
};

template <typename T>
TControl* Make(TForm& form) {
  auto* control = new T(&form);
  control->SetParent(&form);
  return control;
}

void ShowCaption(TControl& c, const std::string& text) {
  c.SetCaption(text + " ab");
}

TEST_F(TextInEveryScript, EachKindOfControlDrawsJapaneseWithGlyphsNotBoxes) {
  Locale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  const std::vector<Kind> kinds = {
      {"edit", Make<TEdit>, [](TControl& c, const std::string& t) { c.SetText(t + " ab"); }},
      {"label", Make<TLabel>, ShowCaption},
      {"button", Make<TButton>, ShowCaption},
      {"check box", Make<TCheckBox>, ShowCaption},
      {"group box", Make<TGroupBox>, ShowCaption},
      {"list box", Make<TListBox>,
       [](TControl& c, const std::string& t) {
         auto& list = static_cast<TListBox&>(c);
         list.Items().Clear();
         list.Items().Add(t + " ab");
       }},
      {"memo", Make<TMemo>,
       [](TControl& c, const std::string& t) {
         static_cast<TMemo&>(c).SetLines({t, "ab"});
       }},
      {"combo box", Make<TComboBox>, [](TControl& c, const std::string& t) { c.SetText(t); }},
  };
  TForm form(nullptr);
  form.SetBounds(0, 0, 260, 40 + 50 * static_cast<int>(kinds.size()));
  std::vector<TControl*> controls;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    TControl* control = kinds[i].make(form);
    control->SetBounds(8, 8 + 50 * static_cast<int>(i), 200, 44);
    controls.push_back(control);
  }
  form.Show();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i].name);
    kinds[i].show(*controls[i], kNoFontHasThem);
    const std::vector<unsigned char> boxes = SnapshotOf(*controls[i]);
    kinds[i].show(*controls[i], kJapanese);
    const std::vector<unsigned char> japanese = SnapshotOf(*controls[i]);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(japanese, boxes);
  }
}

// The message box, a window of its own: its pixels while it is open.
std::vector<unsigned char> MessageBoxPixels(const std::string& text) {
  static std::vector<unsigned char> pixels;
  pixels.clear();
  Fl::add_timeout(0.3, [](void*) {
    if (Fl_Window* box = Fl::modal()) {
      pixels = Snapshot(*box, 0, 0, box->w(), box->h());
      box->hide();
    }
  });
  Application->MessageBox(text, "Scripts", 0);
  return pixels;
}

TEST_F(TextInEveryScript, MessageBoxesDrawJapaneseWithGlyphsNotBoxes) {
  Locale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  const std::vector<unsigned char> boxes = MessageBoxPixels(kNoFontHasThem);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(MessageBoxPixels(kJapanese), boxes);
}

// Under a Japanese locale the window's text is EUC-JP: it shows as the same glyphs as the UTF-8
// text does, in the main window's edit and lists.
TEST_F(TextInEveryScript, TheMainWindowShowsEucJpTextWithTheSameGlyphsAsUtf8) {
  auto form = std::make_unique<TForm1>(nullptr);
  form->Show();
  Application->WaitUntil([] { return false; }, 300);
  auto show = [&](const std::string& text) {
    form->edDataToWrite->SetText(text);
    form->lbData->Items().Clear();
    form->lbData->Items().Add(text);
    return std::vector{SnapshotOf(*form->edDataToWrite), SnapshotOf(*form->lbData)};
  };
  std::vector<std::vector<unsigned char>> utf8Pixels, boxPixels;
  {
    Locale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    utf8Pixels = show(kJapanese);
    boxPixels = show(kNoFontHasThem);
  }
  Locale eucJp("ja_JP.EUC-JP");
  if (!eucJp.ok()) GTEST_SKIP() << "the locale ja_JP.EUC-JP is not generated";
  const auto eucJpPixels = show(kJapaneseEucJp);
  for (std::size_t i = 0; i < eucJpPixels.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "edit" : "list");
    EXPECT_EQ(eucJpPixels[i], utf8Pixels[i]);
    EXPECT_NE(eucJpPixels[i], boxPixels[i]);
  }
}

}  // namespace
