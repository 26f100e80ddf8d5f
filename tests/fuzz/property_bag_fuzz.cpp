// The persisted settings loader: any bytes either load whole or leave every value as it was,
// with an error; what loads saves to a form that loads back to the same values.
#include <string>
#include <vector>

#include "device/property_bag.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"

int FuzzPropertyBag(const std::uint8_t* data, std::size_t size) {
  PropertyBag bag;
  const std::vector<std::uint8_t> before = bag.Save();
  std::string error;
  if (!bag.Load({data, size}, &error)) {
    FUZZ_CHECK(!error.empty(), "a refused form comes with an error");
    FUZZ_CHECK(bag.Save() == before, "a refused form changes nothing");
    return 0;
  }
  const std::vector<std::uint8_t> saved = bag.Save();
  PropertyBag again;
  error.clear();
  FUZZ_CHECK(again.Load(saved, &error), "what was saved loads");
  FUZZ_CHECK(again.Save() == saved, "save, load, save gives the same bytes");
  for (const PropertyBag::Descriptor& d : PropertyBag::All()) {
    VARIANT v;
    VariantInit(&v);
    FUZZ_CHECK(SUCCEEDED(bag.Get(d.id, &v)), "every property reads after a load");
    VariantClear(&v);
  }
  return 0;
}
