// Small file helpers shared by the image readers.
#pragma once

#include <string>

namespace host {

// The folder of a path, "." when it has none.
std::string DirectoryOf(const std::string& path);
// Case-insensitive suffix test ("x.CUE" ends with ".cue").
bool HasSuffix(const std::string& s, const std::string& lowerSuffix);
// Size of a regular file, -1 when there is none.
long RegularFileBytes(const std::string& path);

}  // namespace host
