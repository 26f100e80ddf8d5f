/*
 * Keeps the control's properties as variants keyed by dispatch id and converts them to and from
 * ControlSettings and a binary stored form. One descriptor table, generated from the property
 * list, drives all of it: it gives each property's type, its settings field and whether it is
 * stored. Set checks a value against the table before the typed setters store it. Save and Load
 * walk the table in the same order, so the stored form carries type codes and values but no names
 * or ids.
 */
#include "device/property_bag.h"

#include <cstdio>
#include <cstring>

#include "device/dispids.h"

namespace {

using Type = PropertyBag::Type;

// The type of the member pointer selects the overload, which sets the matching Type and exactly
// one of the three field pointers. The constructor and Settings rely on the other two being null.
constexpr PropertyBag::Descriptor Describe(DISPID id, const char* name, bool stored,
                                           int ControlSettings::*field) {
  return {id, name, Type::Int, stored, field, nullptr, nullptr};
}
constexpr PropertyBag::Descriptor Describe(DISPID id, const char* name, bool stored,
                                           bool ControlSettings::*field) {
  return {id, name, Type::Bool, stored, nullptr, field, nullptr};
}
constexpr PropertyBag::Descriptor Describe(DISPID id, const char* name, bool stored,
                                           std::u16string ControlSettings::*field) {
  return {id, name, Type::Text, stored, nullptr, nullptr, field};
}

constexpr bool Stored = true;
constexpr bool NotStored = false;

#define PORVANE_DESCRIPTOR(name, id, stored, field) \
  Describe(dispid::name, #name, stored, &ControlSettings::field),
// The order of the stored rows is the order of the values in the saved data. Moving, adding or
// removing a stored row, or changing its type, makes data saved earlier unreadable or assigns its
// values to the wrong properties.
constexpr PropertyBag::Descriptor kDescriptors[] = {PORVANE_PROPERTIES(PORVANE_DESCRIPTOR)};
#undef PORVANE_DESCRIPTOR

// Load compares all four bytes, so data saved under a different header is refused.
constexpr std::uint8_t kHeader[4] = {0x00, 0x03, 0x00, 0x00};

// These codes are also written to the saved data in front of each value, so they are part of the
// format.
VARTYPE VarTypeOf(Type t) {
  switch (t) {
    case Type::Int:
      return VT_I4;
    case Type::Bool:
      return VT_BOOL;
    case Type::Text:
      return VT_BSTR;
  }
  return VT_EMPTY;
}

const char* TypeName(VARTYPE vt) {
  switch (vt) {
    case VT_I4:
      return "integer (type code 3)";
    case VT_BOOL:
      return "boolean (type code 11)";
    case VT_BSTR:
      return "text (type code 8)";
  }
  return "?";
}

// A little-endian cursor over the data. U16, U32 and Take do not check bounds themselves: the
// caller must first ask Has or compare with Left.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> d) : d_(d) {}
  // Subtracting keeps the test right for a huge n, where pos_ + n could wrap around. It relies on
  // pos_ never passing the end.
  bool Has(std::size_t n) const { return d_.size() - pos_ >= n; }
  std::size_t Pos() const { return pos_; }
  std::size_t Left() const { return d_.size() - pos_; }
  std::uint16_t U16() {
    std::uint16_t v = d_[pos_] | (d_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  std::uint32_t U32() {
    // Each byte is widened to unsigned before the shift; as an int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    std::uint32_t v = std::uint32_t(d_[pos_]) | (std::uint32_t(d_[pos_ + 1]) << 8) |
                      (std::uint32_t(d_[pos_ + 2]) << 16) | (std::uint32_t(d_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  // Returns a pointer into the caller's data, not a copy, so it is valid only as long as that data
  // is.
  const std::uint8_t* Take(std::size_t n) {
    const std::uint8_t* p = d_.data() + pos_;
    pos_ += n;
    return p;
  }

 private:
  std::span<const std::uint8_t> d_;
  std::size_t pos_ = 0;
};

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8);
}
// Lowest byte first: 258 is written as 02 01 00 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}

std::string At(const char* name, std::size_t offset) {
  return std::string(name) + " (byte " + std::to_string(offset) + ")";
}

}  // namespace

// Gives every property in the table a value, so a later lookup fails only for an id that is not in
// the table.
PropertyBag::PropertyBag(const ControlSettings& values) {
  for (const Descriptor& d : kDescriptors) {
    if (d.intField) SetInt(d.id, values.*d.intField);
    if (d.boolField) SetBool(d.id, values.*d.boolField);
    if (d.textField) SetText(d.id, values.*d.textField);
  }
}

ControlSettings PropertyBag::Settings() const {
  // Starts from the defaults, which remain in any field that has no row in the table.
  ControlSettings s;
  for (const Descriptor& d : kDescriptors) {
    if (d.intField) s.*d.intField = GetInt(d.id);
    if (d.boolField) s.*d.boolField = GetBool(d.id);
    if (d.textField) s.*d.textField = GetText(d.id);
  }
  return s;
}

const PropertyBag::Descriptor* PropertyBag::Find(DISPID id) {
  for (const auto& d : kDescriptors)
    if (d.id == id) return &d;
  return nullptr;
}

std::span<const PropertyBag::Descriptor> PropertyBag::All() {
  return kDescriptors;
}

HRESULT PropertyBag::Get(DISPID id, VARIANT* result) const {
  if (!result) return E_POINTER;
  auto it = values_.find(id);
  if (it == values_.end()) return DISP_E_MEMBERNOTFOUND;
  const VARIANT& value = it->second.Get();
  // Text needs a copy of its own: sharing the pointer would have both the bag and the caller free
  // the same string.
  if (value.vt == VT_BSTR) return VariantCopy(result, &value);
  // Numbers and flags are plain copies; the window reads one per received block.
  if (result->vt == VT_BSTR) VariantClear(result);
  *result = value;
  return S_OK;
}

HRESULT PropertyBag::Set(DISPID id, const VARIANT* value) {
  if (!value) return E_POINTER;
  const Descriptor* d = Find(id);
  if (!d) return DISP_E_MEMBERNOTFOUND;
  const bool numeric = value->vt == VT_I4 || value->vt == VT_BOOL;
  switch (d->type) {
    case Type::Int:
      if (!numeric) return DISP_E_TYPEMISMATCH;
      // A true flag arrives as VARIANT_TRUE, which is -1, so an integer property then holds -1 and
      // not 1.
      SetInt(id, value->vt == VT_I4 ? value->lVal : value->boolVal);
      return S_OK;
    case Type::Bool:
      if (!numeric) return DISP_E_TYPEMISMATCH;
      SetBool(id, value->vt == VT_I4 ? value->lVal != 0 : value->boolVal != 0);
      return S_OK;
    case Type::Text:
      if (value->vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
      // A null BSTR counts as empty text, and SysStringLen gives 0 for it. Taking the length from
      // the BSTR also keeps NUL characters inside the text.
      SetText(id, std::u16string_view(value->bstrVal ? value->bstrVal : u"",
                                      SysStringLen(value->bstrVal)));
      return S_OK;
  }
  return E_FAIL;
}

// The typed getters answer 0, false or empty text for an unknown id; only Get reports it as an
// error.
LONG PropertyBag::GetInt(DISPID id) const {
  auto it = values_.find(id);
  return it == values_.end() ? 0 : it->second.AsInt();
}
bool PropertyBag::GetBool(DISPID id) const {
  auto it = values_.find(id);
  return it != values_.end() && it->second.AsBool();
}
std::u16string PropertyBag::GetText(DISPID id) const {
  auto it = values_.find(id);
  return it == values_.end() ? std::u16string() : it->second.AsText();
}
// The typed setters check neither the id nor the property's type, so callers must pass an id of
// the matching kind; Set does that check for outside values.
void PropertyBag::SetInt(DISPID id, LONG value) {
  values_[id] = OleVariant(value);
}
void PropertyBag::SetBool(DISPID id, bool value) {
  values_[id] = OleVariant(value);
}
void PropertyBag::SetText(DISPID id, std::u16string_view value) {
  values_[id] = OleVariant(value);
}

// Takes over either all stored values or none. Each value is a 2-byte type code followed by 4
// bytes for an integer, 2 for a flag, or a 4-byte count and that many bytes for text.
bool PropertyBag::Load(std::span<const std::uint8_t> data, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error)
      *error = "The stored control settings cannot be read: " + why +
               ". The control keeps its default settings.";
    return false;
  };
  Reader r(data);
  if (!r.Has(4))
    return fail("they are " + std::to_string(data.size()) +
                " bytes long, shorter than their 4-byte header");
  if (std::memcmp(r.Take(4), kHeader, 4) != 0) {
    char hex[40];
    std::snprintf(hex, sizeof hex, "%02X %02X %02X %02X", data[0], data[1], data[2], data[3]);
    return fail(std::string("the header is ") + hex +
                ", expected 00 03 00 00 (format version 3.0)");
  }
  // Values are read into a copy, so a failure halfway leaves this bag unchanged. Starting from the
  // current values lets properties that are not stored keep theirs.
  PropertyBag loaded = *this;
  for (const Descriptor& stored : kDescriptors) {
    if (!stored.stored) continue;
    const Descriptor* d = &stored;
    const DISPID id = d->id;
    // Taken before the type code is read, so that messages point to where the value begins.
    const std::size_t at = r.Pos();
    if (!r.Has(2)) return fail("the value of " + At(d->name, at) + " is missing");
    const VARTYPE vt = r.U16();
    const VARTYPE expected = VarTypeOf(d->type);
    if (vt != expected)
      return fail("the value of " + At(d->name, at) + " has type code " + std::to_string(vt) +
                  ", expected " + TypeName(expected));
    if (vt == VT_I4) {
      if (!r.Has(4)) return fail("the value of " + At(d->name, at) + " is cut short");
      loaded.SetInt(id, static_cast<LONG>(r.U32()));
    } else if (vt == VT_BOOL) {
      if (!r.Has(2)) return fail("the value of " + At(d->name, at) + " is cut short");
      loaded.SetBool(id, r.U16() != 0);
    } else {
      if (!r.Has(4)) return fail("the length of " + At(d->name, at) + " is cut short");
      const std::uint32_t bytes = r.U32();
      // Must come before Take, which would otherwise run past the end on a false count.
      if (bytes > r.Left())
        return fail("the text of " + At(d->name, at) + " claims " + std::to_string(bytes) +
                    " bytes, but only " + std::to_string(r.Left()) + " remain");
      // Even empty text has its 2-byte NUL. A count below 2 would make the length computed below
      // wrap around to a huge number.
      if (bytes < 2 || bytes % 2 != 0)
        return fail("the text of " + At(d->name, at) + " has a byte count of " +
                    std::to_string(bytes) + ", not an even count of at least 2");
      const std::uint8_t* p = r.Take(bytes);
      // The count includes the NUL: "AB" is stored in 6 bytes, and 6 / 2 - 1 gives 2 characters.
      std::u16string text(bytes / 2 - 1, u'\0');
      for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
      if (p[bytes - 2] != 0 || p[bytes - 1] != 0)
        return fail("the text of " + At(d->name, at) + " does not end in NUL");
      loaded.SetText(id, text);
    }
  }
  // Leftover bytes mean the data does not match the table's stored rows, so the values read so far
  // are not used either.
  if (r.Left() != 0)
    return fail(std::to_string(r.Left()) + " unexpected bytes follow the last value");
  *this = std::move(loaded);
  return true;
}

// Writes what Load expects, row by row; a change to one needs the same change in the other.
std::vector<std::uint8_t> PropertyBag::Save() const {
  std::vector<std::uint8_t> out(std::begin(kHeader), std::end(kHeader));
  for (const Descriptor& stored : kDescriptors) {
    if (!stored.stored) continue;
    const Descriptor* d = &stored;
    const DISPID id = d->id;
    PutU16(out, VarTypeOf(d->type));
    switch (d->type) {
      case Type::Int:
        PutU32(out, static_cast<std::uint32_t>(GetInt(id)));
        break;
      case Type::Bool:
        // 0xFFFF is the 16-bit pattern of VARIANT_TRUE; Load accepts any value other than 0 as
        // true.
        PutU16(out, GetBool(id) ? 0xFFFF : 0);
        break;
      case Type::Text: {
        const std::u16string text = GetText(id);
        // Counts bytes and includes the NUL, so empty text is written with a count of 2.
        PutU32(out, static_cast<std::uint32_t>((text.size() + 1) * 2));
        for (char16_t c : text) PutU16(out, c);
        PutU16(out, 0);
        break;
      }
    }
  }
  return out;
}
