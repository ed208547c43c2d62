// The three readers behind ReadDiscImage, and their parsers of bytes already
// in memory (what the tests and fuzzers drive). Names in a sheet are looked
// up in directory; name is the sheet's own name, used in reasons.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/image/disc_image.h"

namespace host {

// Cue sheets and .toc files larger than this are refused.
inline constexpr std::uint64_t kMaxSheetBytes = 1 << 20;

std::optional<DiscImage> ReadCueSheet(const std::string& path, std::string& reason);
std::optional<DiscImage> ParseCueSheet(const std::string& text, const std::string& directory, const std::string& name,
                                       std::string& reason);

std::optional<DiscImage> ReadTocFile(const std::string& path, std::string& reason);
std::optional<DiscImage> ParseTocFile(const std::string& text, const std::string& directory, const std::string& name,
                                      std::string& reason);

std::optional<DiscImage> ReadNrgImage(const std::string& path, std::string& reason);
// tail: the last bytes of the image (all of it when it is small), size: the
// whole image's length. The layout names path for the audio.
std::optional<DiscImage> ParseNrgImage(std::string_view tail, std::uint64_t size, const std::string& path,
                                       std::string& reason);
// How much of an image's end ParseNrgImage is given at most: the footer
// and the chunks that describe the disc.
inline constexpr std::uint64_t kMaxNrgChunkBytes = 1 << 20;

}  // namespace host
