/*
 * Picks a code page by trial: ChooseNameCodePage decodes the names under each candidate, counts
 * the files found, and returns a SheetNames holding the winner. Find and Shown then decode with
 * that page, and take an empty result from Decoded as nothing further to try.
 */
#include "host/image/sheet_names.h"

#include "host/image/image_files.h"

namespace host {
namespace {

bool IsAscii(const std::string& text) {
  // Where char is signed, bytes from 0x80 up are negative, so without the cast they would pass as
  // ASCII.
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The name in UTF-8 by the code page, or empty when it is not text in it
// (or reads the same).
std::string Decoded(const std::string& name, const std::string& codePage) {
  std::string utf8;
  if (codePage.empty() || IsAscii(name) || !CodePageToUtf8(name, codePage, utf8) || utf8 == name) return {};
  return utf8;
}

}  // namespace

std::string SheetNames::Find(const std::string& name, std::vector<std::string>& notes) const {
  std::string path = FindImageFile(directory_, name, notes);
  if (!path.empty()) return path;
  const std::string utf8 = Decoded(name, codePage_);
  return utf8.empty() ? std::string() : FindImageFile(directory_, utf8, notes);
}

std::string SheetNames::Shown(const std::string& name) const {
  const std::string utf8 = Decoded(name, codePage_);
  return utf8.empty() ? name : utf8;
}

SheetNames ChooseNameCodePage(const std::vector<std::string>& names, const std::string& directory,
                              const std::string& sheetName, SheetText& text, std::vector<std::string>& notes) {
  // An empty code page makes Decoded return empty, so Find stops after the name as written.
  if (text.encoding() == "UTF-8") return SheetNames(directory, {});
  // Only names beyond ASCII, and not there as written, can tell code pages apart.
  std::vector<std::string> telling;
  for (const std::string& name : names) {
    // Notes from trial lookups are dropped; only the final choice is reported.
    std::vector<std::string> ignored;
    if (!IsAscii(name) && FindImageFile(directory, name, ignored).empty()) telling.push_back(name);
  }
  if (telling.empty()) return SheetNames(directory, text.encoding());
  std::vector<std::string> candidates{text.encoding()};
  for (const char* page : kNameCodePages)
    if (page != candidates.front()) candidates.emplace_back(page);
  std::string best;
  int bestFound = 0;
  for (const std::string& page : candidates) {
    int found = 0;
    for (const std::string& name : telling) {
      const std::string utf8 = Decoded(name, page);
      std::vector<std::string> ignored;
      if (!utf8.empty() && !FindImageFile(directory, utf8, ignored).empty()) ++found;
    }
    // A tie keeps the earlier candidate: if the detected page finds 2 names, another must find 3
    // to replace it.
    if (found > bestFound) {
      best = page;
      bestFound = found;
    }
  }
  // No candidate found a file, so the detected encoding stays and no note is added.
  if (best.empty()) return SheetNames(directory, text.encoding());
  if (best != text.encoding()) text.SetEncoding(best);
  notes.push_back(
      Verdict("FILE names and titles read as " + best + ", the code page its FILE names are found in", sheetName));
  return SheetNames(directory, best);
}

}  // namespace host
