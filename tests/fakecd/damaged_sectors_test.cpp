// Sectors a scratch has damaged (c2=): READ CD gives them with a few wrong
// samples, and with the C2 error pointers asked for it flags exactly those;
// a drive told noc2 says it has no error pointers, refuses a read that asks
// for them, and gives the same wrong samples unflagged.
#include "fakecd/damaged_sectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fakecd/drive_model.h"
#include "fakecd/mmc_commands.h"
#include "tests/fakecd/fakecd_harness.h"

namespace fakecd {
namespace {

constexpr std::size_t kSector = 2352;

struct Drive {
  explicit Drive(const std::string& faults) {
    std::string reason;
    const auto plan = ParseFaultPlan(faults, reason);
    EXPECT_TRUE(plan) << reason;
    model.emplace(disc.cue(), plan.value_or(FaultPlan{}), Clock::now());
  }
  // READ CD of `count` audio sectors from `lba`, C2 field `c2` (0 to 2).
  Outcome ReadCd(std::int32_t lba, std::uint32_t count, std::uint8_t c2, std::vector<std::uint8_t>& data) {
    std::uint8_t cdb[12] = {0xBE, 0x04};  // audio sectors
    for (int i = 0; i < 4; ++i) cdb[2 + i] = static_cast<std::uint8_t>(lba >> (24 - 8 * i));
    cdb[8] = static_cast<std::uint8_t>(count);
    cdb[9] = static_cast<std::uint8_t>(0x10 | c2 << 1);
    data.assign(count * (kSector + 296), 0xEE);
    return RunCommand(*model, cdb, sizeof cdb, data.data(), data.size());
  }
  bool SaysErrorPointers() {
    const std::uint8_t cdb[10] = {0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 64, 0};
    std::uint8_t answer[64] = {};
    const Outcome o = RunCommand(*model, cdb, sizeof cdb, answer, sizeof answer);
    EXPECT_TRUE(o.sense.ok());
    EXPECT_EQ(answer[8], 0x2A);
    return (answer[8 + 5] & 0x10) != 0;
  }
  testing::PositionDisc disc;
  std::optional<DriveModel> model;
};

// Which values of a sector differ from the disc's own.
std::vector<bool> Differ(const std::uint8_t* sector, std::int32_t lba) {
  const std::vector<std::uint8_t> original = testing::PositionDisc::Expected(lba, 1);
  std::vector<bool> differ(kSector / 2);
  for (std::size_t v = 0; v < differ.size(); ++v)
    differ[v] = std::memcmp(sector + 2 * v, original.data() + 2 * v, 2) != 0;
  return differ;
}

std::vector<bool> Flagged(const std::uint8_t* pointers) {
  std::vector<bool> flagged(kSector / 2);
  for (std::size_t v = 0; v < flagged.size(); ++v) {
    const int hi = (pointers[(2 * v) / 8] >> (7 - (2 * v) % 8)) & 1;
    const int lo = (pointers[(2 * v + 1) / 8] >> (7 - (2 * v + 1) % 8)) & 1;
    EXPECT_EQ(hi, lo) << "a value's two bytes are flagged alike, value " << v;
    flagged[v] = hi != 0;
  }
  return flagged;
}

TEST(DamagedSectors, ErrorPointersFlagExactlyTheWrongSamples) {
  Drive drive("c2=200");
  EXPECT_TRUE(drive.SaysErrorPointers());
  for (const std::uint8_t c2 : {1, 2}) {
    SCOPED_TRACE("C2 field " + std::to_string(c2));
    std::vector<std::uint8_t> data;
    const Outcome o = drive.ReadCd(199, 3, c2, data);
    const std::size_t block = kSector + (c2 == 1 ? 294 : 296);
    ASSERT_TRUE(o.sense.ok());
    ASSERT_EQ(o.transferred, 3 * block);
    for (std::int32_t i = 0; i < 3; ++i) {
      const std::uint8_t* sector = data.data() + static_cast<std::size_t>(i) * block;
      const std::vector<bool> differ = Differ(sector, 199 + i);
      EXPECT_EQ(Flagged(sector + kSector), differ) << "sector " << 199 + i;
      const std::size_t wrong = static_cast<std::size_t>(std::count(differ.begin(), differ.end(), true));
      if (i == 1) {
        EXPECT_GE(wrong, 2 * (588 / kDamageSpacing)) << "one sample in 50 of each channel";
        EXPECT_LE(wrong, 2 * (588 / kDamageSpacing + 1));
      } else {
        EXPECT_EQ(wrong, 0u) << "sector " << 199 + i;
      }
      if (c2 == 2) {
        EXPECT_EQ(sector[kSector + 294], i == 1 ? 1 : 0) << "the block's own error byte";
      }
    }
  }
}

TEST(DamagedSectors, ADriveWithoutErrorPointersGivesTheWrongSamplesUnflagged) {
  Drive drive("c2=200,noc2");
  EXPECT_FALSE(drive.SaysErrorPointers());
  std::vector<std::uint8_t> data;
  EXPECT_EQ(drive.ReadCd(200, 1, 1, data).sense.asc, kInvalidField.asc);
  const Outcome plain = drive.ReadCd(200, 1, 0, data);
  ASSERT_TRUE(plain.sense.ok());
  ASSERT_EQ(plain.transferred, kSector);
  const std::vector<bool> differ = Differ(data.data(), 200);
  EXPECT_GE(std::count(differ.begin(), differ.end(), true), 2 * 11);
  // The same damage at every read, as a scratch gives it.
  std::vector<std::uint8_t> again;
  drive.ReadCd(200, 1, 0, again);
  EXPECT_EQ(again, data);
}

}  // namespace
}  // namespace fakecd
