// List entry storage: entries of every size read back whole, also where they fall across the
// points where the storage starts a new chunk, and after Clear and Assign.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/stdctrls.h"
#include "platform/win/codepage.h"
#include "win/locale_scope.h"

namespace {

std::string Entry(std::size_t i, std::size_t size) {
  std::string s(size, static_cast<char>('a' + i % 26));
  if (size > 0) s[0] = static_cast<char>('0' + i % 10);
  return s;
}

TEST(TStringsStorage, EntriesOfEverySizeReadBackAcrossChunkEnds) {
  // Sizes that land exactly on, just under and just over chunk ends, empty ones among them, and
  // entries bigger than any chunk.
  const std::size_t sizes[] = {0, 1, 30, 255, 256, 257, 4095, 0, 70000, (1u << 20) + 1, 0, 30};
  TStrings items;
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < 240; ++i) {
    expected.push_back(Entry(i, sizes[i % std::size(sizes)] + (i / std::size(sizes)) % 3));
    ASSERT_EQ(items.Add(expected.back()), static_cast<int>(i));
  }
  ASSERT_EQ(items.Count(), static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(items.View(static_cast<int>(i)), expected[i]) << "entry " << i;
  }
}

// Wide entries are converted straight into the chunks: in each code page, entries whose text
// grows when converted (three bytes a character in UTF-8, two in EUC-JP) read back whole where
// they fall across chunk ends, NULs ending them as WideToAnsi does, and no chunk moves (room is
// made before the conversion writes).
TEST(TStringsStorage, WideEntriesInEveryCodePageReadBackAcrossChunkEnds) {
  const std::u16string pieces[] = {u"x", u"\u00fc", u"\u20ac", u"\u65e5", u"\U0001F600"};
  for (const char* locale : {kUtf8Locale, kLatin1Locale, kEucJpLocale}) {
    LocaleScope scope(locale);
    if (!scope.ok()) continue;
    SCOPED_TRACE(locale);
    TStrings items;
    std::vector<std::string> expected;
    std::vector<const char*> where;
    for (std::size_t i = 0; i < 600; ++i) {
      std::u16string wide;
      for (std::size_t k = 0; k < i % 97; ++k) wide += pieces[(i + k) % std::size(pieces)];
      if (i % 10 == 0) wide += std::u16string(u"a\0b", 3);
      expected.push_back(WideToAnsi(wide));
      ASSERT_EQ(items.AddWide(wide), static_cast<int>(i));
      where.push_back(items.View(static_cast<int>(i)).data());
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(items.View(static_cast<int>(i)), expected[i]) << "entry " << i;
      ASSERT_EQ(items.View(static_cast<int>(i)).data(), where[i]) << "entry " << i << " moved";
    }
  }
}

TEST(TStringsStorage, ClearAndAssignStartOver) {
  TStrings items;
  for (int i = 0; i < 100000; ++i) items.Add(Entry(i, 30));
  items.Clear();
  EXPECT_EQ(items.Count(), 0);
  items.Add("after clear");
  EXPECT_EQ(items.Strings(0), "after clear");
  items.Assign({"x", "", std::string(300, 'y')});
  ASSERT_EQ(items.Count(), 3);
  EXPECT_EQ(items.Strings(0), "x");
  EXPECT_EQ(items.Strings(1), "");
  EXPECT_EQ(items.Strings(2), std::string(300, 'y'));
}

}  // namespace
