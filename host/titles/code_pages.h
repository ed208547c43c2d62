// Legacy single-byte code pages into UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Windows-1252 (Latin-1 with letters and punctuation in 0x80-0x9F: € ‘ ’
// “ ” – — …); its five unassigned bytes become the C1 controls they are in
// Latin-1, which cleaning drops.
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace host
