#include "device/setting_properties.h"

#include "device/dispids.h"

// Every setting is a property's field: a setting without a row leaves a case out of the switches
// below, which the compiler reports.
DISPID PropertyOf(Setting setting) {
  switch (setting) {
    case Setting::kNone:
      break;
#define PORVANE_SETTING_DISPID(name, id, stored, field) \
  case Setting::field:                                  \
    return dispid::name;
      PORVANE_PROPERTIES(PORVANE_SETTING_DISPID)
#undef PORVANE_SETTING_DISPID
  }
  return 0;
}

std::string PropertyName(Setting setting) {
  switch (setting) {
    case Setting::kNone:
      break;
#define PORVANE_SETTING_PROPERTY(name, id, stored, field) \
  case Setting::field:                                    \
    return "" #name;
      PORVANE_PROPERTIES(PORVANE_SETTING_PROPERTY)
#undef PORVANE_SETTING_PROPERTY
  }
  return {};
}
