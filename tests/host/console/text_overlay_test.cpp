/*
 * Tests how UTF-8 text is laid out in screen cells and how long such text stays over the cells
 * beneath it. LayOutText turns a string and a width limit into cells, each holding its characters
 * and its width of one or two columns. TextOverlays keeps at most one text for a row, and
 * DropStale removes it and reports its span once the buffer under it has changed. The fixture sets
 * a UTF-8 character locale for each test and puts the previous one back.
 */
#include "host/console/text_overlay.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

class TextLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name is copied before the next call because setlocale may reuse the storage its result
    // points to. The locale belongs to the whole process, so it has to be restored for other
    // tests.
    before_ = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  }
  void TearDown() override { std::setlocale(LC_CTYPE, before_.c_str()); }

 private:
  std::string before_;
};

// The layout as text: each cell's characters, and "|" after a wide one.
std::wstring Shown(const std::vector<host::TextCell>& cells) {
  std::wstring out;
  for (const host::TextCell& cell : cells) out += cell.chars + (cell.width == 2 ? L"|" : L"");
  return out;
}

// Counts columns, not elements: three CJK characters are three cells but use 6.
int Cells(const std::vector<host::TextCell>& cells) {
  int used = 0;
  for (const host::TextCell& cell : cells) used += cell.width;
  return used;
}

struct LayoutCase {
  const char* what;
  const char* utf8;
  int width;
  const wchar_t* shown;
  int cells;
};

TEST_F(TextLayout, WideTakeTwoMarksJoinTheirLetterAndCutsFallBetweenCharacters) {
  // With a limit of 5, two CJK characters use 4 columns and a third would need 6, so one column
  // stays empty. A combining mark takes no column, which is why it still joins the b when both
  // columns are full.
  const LayoutCase cases[] = {
      {"ASCII cut at the width", "Blue Train", 4, L"Blue", 4},
      {"Cyrillic, a cell each", "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE", 10, L"\u041A\u0438\u043D\u043E", 4},
      {"Greek with its accent precomposed", "\xCE\x91\xCE\xB8\xCE\xAE", 10, L"\u0391\u03B8\u03AE", 3},
      {"CJK, two cells each", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 6, L"\u65E5|\u672C|\u8A9E|", 6},
      {"a wide character that would be cut is left out", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 5, L"\u65E5|\u672C|",
       4},
      {"a combining mark joins its letter", "Cafe\xCC\x81!", 10, L"Cafe\u0301!", 5},
      {"a mark with nothing before it is dropped",
       "\xCC\x81"
       "a",
       10, L"a", 1},
      {"the marks of the last letter that fits stay with it",
       "ab\xCC\x81"
       "c",
       2, L"ab\u0301", 2},
      {"bytes that are not UTF-8",
       "a\xFF"
       "b",
       10, L"a?b", 3},
      {"nothing fits", "abc", 0, L"", 0},
  };
  for (const LayoutCase& c : cases) {
    const std::vector<host::TextCell> cells = host::LayOutText(c.utf8, c.width);
    EXPECT_EQ(Shown(cells), c.shown) << c.what;
    EXPECT_EQ(Cells(cells), c.cells) << c.what;
    EXPECT_LE(Cells(cells), c.width) << c.what;
  }
}

TEST_F(TextLayout, AnOverlayGoesWhenTheCellsUnderItChange) {
  constexpr int kColumns = 10;
  constexpr int kRows = 3;
  std::vector<os2::Cell> buffer(kColumns * kRows);
  host::TextOverlays overlays;
  int oldColumn = -1, oldWidth = -1;
  // The overlay covers columns 2 to 6 of row 1, though its text fills only two of them. An old
  // width of 0 means the row had no overlay before.
  overlays.Set(1, 2, 5, "\xD0\x9A\xD0\xB8", 0x1E, 0x17, &buffer[1 * kColumns + 2], oldColumn, oldWidth);
  EXPECT_EQ(oldWidth, 0);
  std::vector<int> redrawn;
  const auto redraw = [&](int row, int column, int width) { redrawn.insert(redrawn.end(), {row, column, width}); };
  overlays.DropStale(buffer.data(), kColumns, kRows, redraw);
  EXPECT_TRUE(redrawn.empty()) << "the cells are as they were";
  ASSERT_EQ(overlays.rows().count(1), 1u);
  EXPECT_EQ(overlays.rows().at(1).text.size(), 2u);
  // Column 6 lies beyond the two letters, yet a change there must still drop the overlay. The
  // buffer is changed in place, so the overlay has to remember what the cells held, not just where
  // they are.
  buffer[1 * kColumns + 6].ch = 'x';  // the last cell it covers
  overlays.DropStale(buffer.data(), kColumns, kRows, redraw);
  EXPECT_EQ(redrawn, (std::vector<int>{1, 2, 5}));
  EXPECT_TRUE(overlays.rows().empty());
  // Setting a row again hands back the span the last one covered.
  overlays.Set(2, 0, 4, "ab", 0x1E, 0x17, &buffer[2 * kColumns], oldColumn, oldWidth);
  overlays.Set(2, 1, 3, "", 0x1E, 0x17, &buffer[2 * kColumns + 1], oldColumn, oldWidth);
  EXPECT_EQ(oldColumn, 0);
  EXPECT_EQ(oldWidth, 4);
  EXPECT_TRUE(overlays.rows().empty()) << "empty text takes it away";
}

}  // namespace
