/*
 * Tests the JPEG decoder on the files written by make_jpeg_fixtures.cpp. Colour, progressive, grey
 * and Adobe CMYK pictures must decode to their two half colours within a small tolerance. Frame
 * header fields of rgb.jpg are overwritten to check the size and format limits, and its scan data
 * is cut or given a stray marker. Random or mutated bytes must always pass expectSane.
 * jpegFrameSize is tested separately on short hand-built byte heads: it must read width and height
 * from the first frame header, or give nothing.
 */
#include "shared/pictures/jpeg.h"

#include <gtest/gtest.h>

#include "shared/pictures/tests/load_checks.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace pictures {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readFixture(const std::string& name) {
  std::ifstream in(std::string(SUIBAN_TEST_DATA) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// JPEG is lossy: colours come back within a few levels.
void expectNear(Rgb got, Rgb want, const std::string& where) {
  // The channels are promoted to int before subtracting, so the difference may be negative and
  // std::abs gives its size.
  EXPECT_LE(std::abs(got.r - want.r), 6) << where;
  EXPECT_LE(std::abs(got.g - want.g), 6) << where;
  EXPECT_LE(std::abs(got.b - want.b), 6) << where;
}

TEST(Jpeg, DecodesColourGreyAndCmykFiles) {
  struct Case {
    const char* file;
    int width, height;
    Rgb left, right;  // the colours of the left and the right half
  };
  const Case cases[] = {
      {"rgb.jpg", 32, 16, {200, 30, 40}, {20, 180, 220}},
      {"progressive.jpg", 32, 16, {200, 30, 40}, {20, 180, 220}},
      {"gray.jpg", 16, 8, {60, 60, 60}, {190, 190, 190}},
      {"cmyk.jpg", 8, 8, {255, 128, 0}, {255, 128, 0}},
  };
  // Grey files must come back with equal channels, and CMYK ones converted to RGB. The CMYK
  // fixture is uniform, so both samples expect the same colour.
  for (const Case& c : cases) {
    const LoadResult r = loadJpeg(std::string(SUIBAN_TEST_DATA) + "/" + c.file);
    ASSERT_TRUE(r.ok()) << c.file << ": " << errorName(r.error) << " " << r.detail;
    ASSERT_EQ(r.image.width(), c.width) << c.file;
    ASSERT_EQ(r.image.height(), c.height) << c.file;
    // Away from the seam between the halves.
    for (int y = 0; y < c.height; ++y) {
      // Columns 1 and width - 2 stay clear of the seam at the middle and of the outermost column.
      expectNear(r.image.pixel(1, y), c.left, std::string(c.file) + " left");
      expectNear(r.image.pixel(c.width - 2, y), c.right, std::string(c.file) + " right");
    }
  }
}

// Position of the first byte after the marker FF code, or 0.
std::size_t findMarker(const Bytes& b, std::uint8_t code) {
  // Starts past the two SOI bytes. A found position is at least 4, so 0 can mean absent. For an
  // SOF or SOS the result points at the segment's two length bytes.
  for (std::size_t i = 2; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == code) return i + 2;
  return 0;
}

TEST(Jpeg, RefusesDamagedFilesCleanly) {
  // truncated.jpg is the first half of pattern.jpg, which itself loads, so the refusal comes from
  // the cut alone.
  EXPECT_EQ(loadJpeg(std::string(SUIBAN_TEST_DATA) + "/truncated.jpg").error, LoadError::Truncated);
  EXPECT_TRUE(loadJpeg(std::string(SUIBAN_TEST_DATA) + "/pattern.jpg").ok());
  EXPECT_EQ(loadJpeg(std::string(SUIBAN_TEST_DATA) + "/none.jpg").error, LoadError::FileUnreadable);
  EXPECT_EQ(decodeJpeg(readFixture("bmp24.bmp")).error, LoadError::UnknownFormat);
  // SOI and one more marker byte, with nothing after them, must give Truncated.
  EXPECT_EQ(decodeJpeg(Bytes{0xFF, 0xD8, 0xFF}).error, LoadError::Truncated);

  const Bytes original = readFixture("rgb.jpg");
  const std::size_t sof = findMarker(original, 0xC0);
  ASSERT_NE(sof, 0u);
  struct Case {
    const char* what;
    std::size_t offset;  // from the SOF segment's length field
    std::vector<std::uint8_t> bytes;
    LoadError expected;
  };
  // After the two length bytes come precision at 2, height at 3, width at 5 and component count at
  // 7, all big-endian. So {0x00, 0x10, 0x20, 0x01} at 3 is height 16 and width 0x2001 = 8193.
  // Likewise 0x17D7 by 0x4000 is 6103 high by 16384 wide, and 8192 x 8192 is already 64 Mi pixels.
  const Case cases[] = {
      {"height 0", 3, {0, 0}, LoadError::BadHeader},
      {"height 60000 x width 60000", 3, {0xEA, 0x60, 0xEA, 0x60}, LoadError::TooLarge},
      {"8192 x 8192 is over 64 MiB", 3, {0x20, 0x00, 0x20, 0x00}, LoadError::TooLarge},
      {"16384 wide, 6103 high: a bomb of a few hundred bytes", 3, {0x17, 0xD7, 0x40, 0x00}, LoadError::TooLarge},
      {"8193 wide", 3, {0x00, 0x10, 0x20, 0x01}, LoadError::TooLarge},
      {"12-bit samples", 2, {12}, LoadError::BadHeader},
      {"two components", 7, {2}, LoadError::BadHeader},
  };
  for (const Case& c : cases) {
    Bytes bytes = original;
    // Overwrites the bytes in place; the file length stays the same.
    for (std::size_t i = 0; i < c.bytes.size(); ++i) bytes[sof + c.offset + i] = c.bytes[i];
    const LoadResult r = decodeJpeg(bytes);
    EXPECT_EQ(r.error, c.expected) << c.what << ": " << errorName(r.error) << " " << r.detail;
    // Refusals never carry a picture.
    EXPECT_TRUE(r.image.isNull());
  }

  // Scan data cut off or overwritten with a marker: refused, never grey blocks.
  const std::size_t sos = findMarker(original, 0xDA);
  ASSERT_NE(sos, 0u);
  // Keeps the length field, the scan header and a few bytes of entropy-coded data.
  Bytes cut(original.begin(), original.begin() + static_cast<long>(sos + 20));
  EXPECT_EQ(decodeJpeg(cut).error, LoadError::Truncated);
  Bytes marked = original;
  marked[sos + 30] = 0xFF;
  marked[sos + 31] = 0xD0;  // a restart marker where none belongs
  // Only failure without a picture is required; the kind of error is left open.
  const LoadResult r = decodeJpeg(marked);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.image.isNull());
}

TEST(Jpeg, SurvivesRandomBytesAndMutations) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> byte(0, 255);
  // FF D8 FF passes the signature test, so the random rest reaches marker parsing.
  for (int round = 0; round < 1000; ++round) {
    Bytes bytes(std::uniform_int_distribution<int>(3, 400)(rng));
    for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(rng));
    bytes[0] = 0xFF;
    bytes[1] = 0xD8;
    bytes[2] = 0xFF;
    expectSane(decodeJpeg(bytes));
  }
  for (const char* file : {"rgb.jpg", "progressive.jpg", "gray.jpg", "cmyk.jpg", "pattern.jpg"}) {
    const Bytes original = readFixture(file);
    ASSERT_FALSE(original.empty()) << file;
    for (int round = 0; round < 1500; ++round) {
      Bytes bytes = original;
      const int edits = std::uniform_int_distribution<int>(1, 6)(rng);
      for (int e = 0; e < edits; ++e) {
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(rng);
        bytes[at] = static_cast<std::uint8_t>(byte(rng));
      }
      // Every seventh round also cuts the file, possibly to zero bytes.
      if (round % 7 == 0) bytes.resize(std::uniform_int_distribution<std::size_t>(0, bytes.size())(rng));
      expectSane(decodeJpeg(bytes));
    }
  }
}

// Keeps the low eight bits of each int, so the table below can mix chars and numbers in one list.
std::vector<std::uint8_t> headBytes(std::initializer_list<int> list) {
  std::vector<std::uint8_t> out;
  for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

TEST(JpegFrameSize, ReadsTheFrameHeaderAndRefusesWhatIsNotOne) {
  // Markers are FF followed by a code, and lengths are big-endian and count themselves. In the
  // first case height is 0, 100 = 100 and width is 1, 144 = 400. The second case skips an APP0 of
  // length 4 and two fill bytes before SOF2. The third skips a DHT of length 7 and stops at SOF1.
  // A height of 0 must give nothing.
  const struct {
    const char* what;
    std::vector<std::uint8_t> head;
    std::optional<PictureSize> size;
  } cases[] = {
    {"baseline frame first", headBytes({0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 100, 1, 144, 3, 1, 0x22, 0}),
    PictureSize{400, 100}},
    {"an application segment and fill bytes before a progressive frame",
    headBytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xFF, 0xFF, 0xC2, 0, 11, 8, 0, 48, 0, 160, 3}),
    PictureSize{160, 48}},
    {"a Huffman table is not a frame",
    headBytes({0xFF, 0xD8, 0xFF, 0xC4, 0, 7, 0, 0, 9, 0, 9, 0xFF, 0xC1, 0, 11, 8, 0, 2, 0, 3, 1}),
    PictureSize{3, 2}},
    {"height given later in the data", headBytes({0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 0, 1, 144, 3}), std::nullopt},
    {"scan before any frame", headBytes({0xFF, 0xD8, 0xFF, 0xDA, 0, 8, 1, 2, 3, 4, 5, 6}), std::nullopt},
    {"frame header cut short", headBytes({0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0}), std::nullopt},
    {"segment longer than the bytes", headBytes({0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 1, 2, 3}), std::nullopt},
    {"a length below two", headBytes({0xFF, 0xD8, 0xFF, 0xE1, 0, 1, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1}),
    std::nullopt},
    {"garbage where a marker belongs", headBytes({0xFF, 0xD8, 0x12, 0xC0, 0, 11, 8, 0, 1, 0, 1}), std::nullopt},
    {"a PNG", headBytes({0x89, 'P', 'N', 'G', 13, 10, 26, 10}), std::nullopt},
    {"nothing", {}, std::nullopt},
  };
  // Two optionals compare equal only when both are empty or both hold equal sizes, so a wrong size
  // and a missing one both fail.
  for (const auto& c : cases) EXPECT_EQ(jpegFrameSize(c.head), c.size) << c.what;
}

}  // namespace
}  // namespace pictures
