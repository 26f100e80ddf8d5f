#include "platform/vcl/font_fallback.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/fl_utf8.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>

namespace {

// The toolkit names its fonts by a style letter (' ' plain, 'B' bold, 'I' italic, 'P' both)
// followed by the fontconfig family.
struct FaceName {
  char style = ' ';
  std::string family;
};

FaceName NameOf(Fl_Font face) {
  const char* name = Fl::get_font(face);
  if (!name || !*name) return {' ', "sans"};
  if (std::string_view(" BIP").find(name[0]) != std::string_view::npos) return {name[0], name + 1};
  return {' ', name};
}

FcPattern* PatternOf(const FaceName& name) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.family.c_str()));
  const bool bold = name.style == 'B' || name.style == 'P';
  const bool italic = name.style == 'I' || name.style == 'P';
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

// What fontconfig says of one toolkit font: the characters of the font it stands for, and the
// installed fonts in the order it would fall back to them. Both are asked for only once the
// face is to draw a character outside ASCII.
class Face {
 public:
  explicit Face(Fl_Font face) : name_(NameOf(face)) {
    FcPattern* pattern = PatternOf(name_);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      FcCharSet* charset = nullptr;
      if (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch) {
        charset_ = FcCharSetCopy(charset);
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  ~Face() {
    if (charset_) FcCharSetDestroy(charset_);
    if (sorted_) FcFontSetDestroy(sorted_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  bool Has(unsigned codepoint) const {
    return codepoint < 0x80 || (charset_ && FcCharSetHasChar(charset_, codepoint));
  }

  // The family of the first font in fallback order that has the character; empty for none.
  std::string FamilyFor(unsigned codepoint) {
    if (!sorted_) {
      FcPattern* pattern = PatternOf(name_);
      FcResult result;
      sorted_ = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
      FcPatternDestroy(pattern);
      if (!sorted_) return {};
    }
    for (int i = 0; i < sorted_->nfont; ++i) {
      FcCharSet* charset = nullptr;
      FcChar8* family = nullptr;
      if (FcPatternGetCharSet(sorted_->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch &&
          FcCharSetHasChar(charset, codepoint) &&
          FcPatternGetString(sorted_->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
        return reinterpret_cast<const char*>(family);
      }
    }
    return {};
  }

  char Style() const { return name_.style; }

 private:
  FaceName name_;
  FcCharSet* charset_ = nullptr;
  FcFontSet* sorted_ = nullptr;
};

class Fallbacks {
 public:
  Fl_Font For(Fl_Font face, unsigned codepoint) {
    Entry& entry = entries_.try_emplace(face, face).first->second;
    if (entry.face.Has(codepoint)) return face;
    const auto known = entry.chosen.find(codepoint);
    if (known != entry.chosen.end()) return known->second;
    const std::string family = entry.face.FamilyFor(codepoint);
    const Fl_Font chosen = family.empty() ? face : Register(entry.face.Style() + family);
    entry.chosen.emplace(codepoint, chosen);
    return chosen;
  }

 private:
  // A toolkit font number for a named font, the same for each use of the name.
  Fl_Font Register(const std::string& name) {
    const auto known = registered_.find(name);
    if (known != registered_.end()) return known->second;
    names_.push_back(name);  // the toolkit keeps the pointer
    const Fl_Font number = FL_FREE_FONT + static_cast<Fl_Font>(registered_.size());
    Fl::set_font(number, names_.back().c_str());
    registered_.emplace(name, number);
    return number;
  }

  struct Entry {
    explicit Entry(Fl_Font f) : face(f) {}
    Face face;
    std::unordered_map<unsigned, Fl_Font> chosen;
  };
  std::map<Fl_Font, Entry> entries_;
  std::map<std::string, Fl_Font> registered_;
  std::deque<std::string> names_;
};

Fallbacks& TheFallbacks() {
  static Fallbacks fallbacks;
  return fallbacks;
}

bool Ascii(const char* text, int n) {
  return std::all_of(text, text + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The display's driver, drawing and measuring each run of text in a font that has its characters.
class FallbackDriver : public Fl_Xlib_Graphics_Driver {
 public:
  void draw(const char* text, int n, int x, int y) override {
    if (Ascii(text, n)) return Fl_Xlib_Graphics_Driver::draw(text, n, x, y);
    double at = x;
    ForEachRun(text, n, [&](const char* run, int length) {
      Fl_Xlib_Graphics_Driver::draw(run, length, static_cast<int>(at + 0.5), y);
      at += Fl_Xlib_Graphics_Driver::width(run, length);
    });
  }

  double width(const char* text, int n) override {
    if (Ascii(text, n)) return Fl_Xlib_Graphics_Driver::width(text, n);
    double total = 0;
    ForEachRun(text, n, [&](const char* run, int length) {
      total += Fl_Xlib_Graphics_Driver::width(run, length);
    });
    return total;
  }

  double width(unsigned int c) override {
    if (c < 0x80) return Fl_Xlib_Graphics_Driver::width(c);
    const Fl_Fontsize size = CurrentSize();
    const Fl_Font face = CurrentFace();
    Fl_Xlib_Graphics_Driver::font(TheFallbacks().For(face, c), size);
    const double w = Fl_Xlib_Graphics_Driver::width(c);
    Fl_Xlib_Graphics_Driver::font(face, size);
    return w;
  }

  void text_extents(const char* text, int n, int& dx, int& dy, int& w, int& h) override {
    if (Ascii(text, n)) return Fl_Xlib_Graphics_Driver::text_extents(text, n, dx, dy, w, h);
    // The union of the runs' ink, each placed where draw() puts it.
    int left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    double at = 0;
    ForEachRun(text, n, [&](const char* run, int length) {
      int rdx, rdy, rw, rh;
      Fl_Xlib_Graphics_Driver::text_extents(run, length, rdx, rdy, rw, rh);
      const int rx = static_cast<int>(at + 0.5) + rdx;
      if (rw > 0 && rh > 0) {
        left = any ? std::min(left, rx) : rx;
        top = any ? std::min(top, rdy) : rdy;
        right = any ? std::max(right, rx + rw) : rx + rw;
        bottom = any ? std::max(bottom, rdy + rh) : rdy + rh;
        any = true;
      }
      at += Fl_Xlib_Graphics_Driver::width(run, length);
    });
    dx = left;
    dy = top;
    w = right - left;
    h = bottom - top;
  }

 private:
  Fl_Font CurrentFace() { return Fl_Graphics_Driver::font(); }
  Fl_Fontsize CurrentSize() {
    if (Fl_Graphics_Driver::size() <= 0)
      Fl_Xlib_Graphics_Driver::font(FL_HELVETICA, FL_NORMAL_SIZE);
    return Fl_Graphics_Driver::size();
  }

  // Calls `each(run, length)` with the text's runs in order, the driver's font set to the run's;
  // the caller's font is set again afterwards.
  template <typename Each>
  void ForEachRun(const char* text, int n, Each each) {
    const Fl_Fontsize size = CurrentSize();
    const Fl_Font face = CurrentFace();
    const char* end = text + n;
    const char* start = text;
    Fl_Font current = face;
    for (const char* p = text; p < end;) {
      int length = 1;
      const unsigned c = fl_utf8decode(p, end, &length);
      const Fl_Font wanted = TheFallbacks().For(face, c);
      if (wanted != current && p > start) {
        Fl_Xlib_Graphics_Driver::font(current, size);
        each(start, static_cast<int>(p - start));
        start = p;
      }
      current = wanted;
      p += std::max(1, length);
    }
    if (start < end) {
      Fl_Xlib_Graphics_Driver::font(current, size);
      each(start, static_cast<int>(end - start));
    }
    Fl_Xlib_Graphics_Driver::font(face, size);
  }
};

}  // namespace

void InstallFontFallback() {
  static FallbackDriver* driver = nullptr;
  if (driver) return;
  driver = new FallbackDriver;  // lives as long as the display
  Fl_Display_Device* display = Fl_Display_Device::display_device();
  display->driver(driver);
  display->set_current();
}

Fl_Font FallbackFontFor(Fl_Font face, unsigned codepoint) {
  return TheFallbacks().For(face, codepoint);
}
