// How the FILE names of a sheet are found. A sheet written on Windows in a
// legacy code page names its files in that code page's bytes, while the
// files on Linux carry the same names in UTF-8: a name not found as written
// is looked for again decoded. The code page is the one under which the
// most of the sheet's names are found beside it, uchardet's guess first.
#pragma once

#include <string>
#include <vector>

#include "host/image/sheet_text.h"

namespace host {

class SheetNames {
 public:
  // codePage empty: names are looked for as written only.
  SheetNames(std::string directory, std::string codePage)
      : directory_(std::move(directory)), codePage_(std::move(codePage)) {}
  // The file a name stands for (FindImageFile's ways, then each of them
  // with the name decoded), or empty; notes say how it was found.
  std::string Find(const std::string& name, std::vector<std::string>& notes) const;
  // The name as a reason shows it: decoded when it is not UTF-8.
  std::string Shown(const std::string& name) const;

 private:
  std::string directory_;
  std::string codePage_;
};

// The code pages tried for a sheet's names when it is not UTF-8, after
// uchardet's guess.
inline constexpr const char* kNameCodePages[] = {"WINDOWS-1252", "WINDOWS-1251", "WINDOWS-1250", "GBK",
                                                 "BIG5",         "CP932",        "EUC-KR"};

// Chooses how the names of a sheet (named sheetName, in directory) are
// decoded. When a code page finds names the bytes as written do not, the
// sheet's text takes that code page (its titles follow) and a note says so.
SheetNames ChooseNameCodePage(const std::vector<std::string>& names, const std::string& directory,
                              const std::string& sheetName, SheetText& text, std::vector<std::string>& notes);

}  // namespace host
