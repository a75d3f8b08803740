// The bit and byte-block helpers: exact results on chosen words and blocks, and the form the
// build uses (SSE2 on x86) against the scalar form on every offset of a mixed buffer.
#include "bits/bit_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <random>
#include <vector>

namespace quorbel {
namespace {

TEST(BitScan, LowestAndHighestBitOfAWord) {
  struct Case {
    uint64_t word;
    int lowest;
    int highest;
  };
  // Bits on both sides of the 32-bit halves, which 32-bit MSVC scans one at a time.
  const Case cases[] = {{1, 0, 0},
                        {uint64_t{1} << 63, 63, 63},
                        {uint64_t{1} << 32, 32, 32},
                        {0x80000000u, 31, 31},
                        {0x8000000000000001u, 0, 63},
                        {0x0000f00000000100u, 8, 47},
                        {~uint64_t{0}, 0, 63}};
  for (const Case& c : cases) {
    EXPECT_EQ(LowestBit(c.word), c.lowest) << std::hex << c.word;
    EXPECT_EQ(HighestBit(c.word), c.highest) << std::hex << c.word;
  }
}

TEST(BitScan, MasksOfSixteenBytes) {
  const std::array<uint8_t, 16> block = {0, 1, 0, 0x80, 0xff, 0,    0, 7,
                                         0, 0, 0, 0,    0x7f, 0x81, 0, 0};
  EXPECT_EQ(ZeroByteMask16(block.data()), 0xcf65u);
  EXPECT_EQ(NonZeroByteMask16(block.data()), 0x309au);
  EXPECT_EQ(SignBitMask16(block.data()), 0x2018u);
}

TEST(BitScan, BlocksOfSixtyFourBytesAllZeroOrNoneZero) {
  struct Case {
    uint8_t fill;
    int changed;  // the byte set to `to`, or -1
    uint8_t to;
    bool allZero;
    bool noneZero;
  };
  const Case cases[] = {
      {0, -1, 0, true, false},     {0, 0, 1, false, false},     {0, 15, 0x80, false, false},
      {0, 16, 1, false, false},    {0, 63, 0xff, false, false}, {0x80, -1, 0, false, true},
      {0xff, 63, 0, false, false}, {1, 0, 0, false, false},     {1, 47, 0, false, false}};
  for (const Case& c : cases) {
    std::array<uint8_t, 64> bytes{};
    bytes.fill(c.fill);
    if (c.changed >= 0) {
      bytes[static_cast<size_t>(c.changed)] = c.to;
    }
    EXPECT_EQ(AllZero64(bytes.data()), c.allZero) << int{c.fill} << " at " << c.changed;
    EXPECT_EQ(NoneZero64(bytes.data()), c.noneZero) << int{c.fill} << " at " << c.changed;
  }
}

TEST(BitScan, CountsNonZeroBytesOfEveryLength) {
  // Byte i is non-zero when i % 3 == 0, so the first n bytes hold (n + 2) / 3 of them.
  std::vector<uint8_t> bytes(200);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    bytes[i] = static_cast<uint8_t>(i % 2 == 0 ? 0xff : 1);
  }
  for (size_t count = 0; count <= bytes.size(); ++count) {
    EXPECT_EQ(CountNonZeroBytes(bytes.data(), count), static_cast<int64_t>((count + 2) / 3))
        << count;
  }
}

TEST(BitScan, BuildFormMatchesScalarFormAtEveryOffset) {
  std::mt19937 rng(11);
  std::vector<uint8_t> bytes(4096 + 64);
  for (uint8_t& byte : bytes) {
    // Mostly zero or mostly set stretches, so that whole blocks of each kind occur.
    const unsigned draw = rng() % 100;
    byte = static_cast<uint8_t>(draw < 45 ? 0 : (draw < 90 ? 0x80 + draw : draw));
  }
  for (size_t run = 0; run + 256 <= 4096; run += 512) {
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(run),
              bytes.begin() + static_cast<std::ptrdiff_t>(run + 128), 0);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(run + 256),
              bytes.begin() + static_cast<std::ptrdiff_t>(run + 384), 1);
  }
  for (size_t at = 0; at < 4096; ++at) {
    const uint8_t* block = bytes.data() + at;
    ASSERT_EQ(ZeroByteMask16(block), scalar::ZeroByteMask16(block)) << at;
    ASSERT_EQ(SignBitMask16(block), scalar::SignBitMask16(block)) << at;
    ASSERT_EQ(AllZero64(block), scalar::AllZero64(block)) << at;
    ASSERT_EQ(NoneZero64(block), scalar::NoneZero64(block)) << at;
    ASSERT_EQ(CountNonZeroBytes(block, at % 67), scalar::CountNonZeroBytes(block, at % 67)) << at;
  }
}

}  // namespace
}  // namespace quorbel
