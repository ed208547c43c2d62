// Texts from discs, cue sheets and CDDB servers come in whatever encoding
// the tool that wrote them liked: UTF-8 (with or without a byte-order mark)
// or, mostly, Windows-1252 (which Latin-1 text reads the same as). Valid
// UTF-8 is almost never Windows-1252 text by accident, so UTF-8 wins
// whenever the bytes are valid UTF-8.
#include <string>
#include <string_view>

#include "host/image/utf8.h"
#include "host/titles/code_pages.h"
#include "host/titles/disc_titles.h"

namespace host {

std::string TextAsUtf8(std::string_view raw) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (raw.substr(0, kByteOrderMark.size()) == kByteOrderMark) raw.remove_prefix(kByteOrderMark.size());
  if (IsUtf8(raw)) return std::string(raw);
  return Windows1252ToUtf8(raw);
}

std::string CleanTitle(std::string_view raw) {
  const std::string text = TextAsUtf8(raw);
  std::string out;
  // Blanks are kept as written (a title may space its words so on
  // purpose), but not at either end: those pending are written before the
  // next letter.
  std::size_t blanks = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    char32_t code = 0;
    NextCodePoint(text, pos, code);  // valid by now
    const bool control =
        code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029 || code == 0xFEFF;
    const bool space = code == ' ' || code == 0xA0 || code == '\t';
    if (space) {
      if (!out.empty()) ++blanks;
      continue;
    }
    if (control) continue;
    const std::size_t length = pos - start + blanks;
    if (out.size() + length > kMaxTitleBytes) break;
    out.append(blanks, ' ');
    blanks = 0;
    out.append(text, start, pos - start);
  }
  return out;
}

bool DiscTitles::Empty() const {
  if (!title.empty() || !performer.empty()) return false;
  for (const auto& [number, track] : tracks) {
    if (!track.title.empty() || !track.performer.empty()) return false;
  }
  return true;
}

TrackTitle DiscTitles::Track(int number) const {
  const auto found = tracks.find(number);
  return found == tracks.end() ? TrackTitle{} : found->second;
}

}  // namespace host
