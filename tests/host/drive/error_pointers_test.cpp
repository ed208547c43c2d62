// What a drive says about C2 error pointers, read as untrusted answers:
// its capabilities page (any length, any block descriptors), and the
// pointers of a sector as a flag a sample value.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/drive/cdio_audio_source.h"

namespace {

using host::CdioAudioSource;

// A MODE SENSE (10) answer: the header, `descriptors` bytes of block
// descriptors, then the capabilities page with byte 5 as given.
std::vector<std::uint8_t> Answer(std::uint8_t byte5, std::size_t descriptors = 0, std::uint8_t pageLength = 0x14,
                                 std::uint8_t page = 0x2A) {
  std::vector<std::uint8_t> a(8 + descriptors, 0);
  a[7] = static_cast<std::uint8_t>(descriptors);
  std::vector<std::uint8_t> p(2 + pageLength, 0);
  p[0] = page;
  p[1] = pageLength;
  if (p.size() > 5) p[5] = byte5;
  a.insert(a.end(), p.begin(), p.end());
  a[1] = static_cast<std::uint8_t>(a.size() - 2);
  return a;
}

TEST(ErrorPointers, TheCapabilitiesPageAsTheDriveSentIt) {
  struct Row {
    const char* name;
    std::vector<std::uint8_t> answer;
    std::size_t length;  // what is read of it (0: all)
    bool says;
  };
  std::vector<std::uint8_t> saidShort = Answer(0x7F);
  saidShort[1] = 8 + 4 - 2;  // the drive says it sent less than the page
  const Row rows[] = {
      {"C2 pointers", Answer(0x7F), 0, true},
      {"no C2 pointers", Answer(0x6F), 0, false},
      {"after block descriptors", Answer(0x10, 8), 0, true},
      {"another page", Answer(0x10, 0, 0x14, 0x0E), 0, false},
      {"a page too short for byte 5", Answer(0x10, 0, 3), 0, false},
      {"cut before byte 5", Answer(0x10), 8 + 5, false},
      {"descriptors past the end", Answer(0x10, 200), 64, false},
      {"a length the drive says is short", saidShort, 0, false},
      {"only a header", Answer(0x10), 8, false},
      {"nothing", {}, 0, false},
  };
  for (const Row& row : rows) {
    const std::size_t length = row.length == 0 ? row.answer.size() : std::min(row.length, row.answer.size());
    EXPECT_EQ(CdioAudioSource::SaysErrorPointers(row.answer.data(), length), row.says) << row.name;
  }
}

TEST(ErrorPointers, ABitAByteAsAFlagAValue) {
  std::vector<std::uint8_t> pointers(294, 0);
  std::vector<std::uint8_t> bad(1176, 0xEE);
  EXPECT_FALSE(CdioAudioSource::MarksOfErrorPointers(pointers.data(), bad.data()));
  EXPECT_EQ(bad, std::vector<std::uint8_t>(1176, 0)) << "every flag written";
  pointers[0] = 0x80;    // the first byte of value 0
  pointers[1] = 0x01;    // the second byte of value 7
  pointers[293] = 0x30;  // both bytes of value 1173
  EXPECT_TRUE(CdioAudioSource::MarksOfErrorPointers(pointers.data(), bad.data()));
  for (std::size_t v = 0; v < bad.size(); ++v) EXPECT_EQ(bad[v] != 0, v == 0 || v == 7 || v == 1173) << "value " << v;
}

}  // namespace
