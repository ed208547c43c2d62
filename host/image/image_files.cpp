#include "host/image/image_files.h"

#include <sys/stat.h>

namespace host {

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

bool HasSuffix(const std::string& s, const std::string& lowerSuffix) {
  if (s.size() < lowerSuffix.size()) return false;
  for (std::size_t i = 0; i < lowerSuffix.size(); ++i) {
    const char a = s[s.size() - lowerSuffix.size() + i];
    if ((a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) != lowerSuffix[i]) return false;
  }
  return true;
}

long RegularFileBytes(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long>(st.st_size);
}

}  // namespace host
