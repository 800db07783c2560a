/*
 * Tests the BMP reader and writer against fixture files that all hold one 5 x 3 picture. Every
 * supported depth and row order must decode to the same pixels, both from bytes with decodeBmp and
 * from a path with loadBmp. Single header fields are overwritten with bad values to pin which
 * LoadError each one yields, and an encodeBmp/saveBmp round trip is read back. Random byte strings
 * and mutated fixtures go through expectSane, which only asks for an allowed picture or an error
 * without one. A last test checks that loadPicture picks the decoder from the file's content.
 */
#include "shared/pictures/bmp.h"

#include <gtest/gtest.h>

#include "shared/pictures/tests/load_checks.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace pictures {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole fixture. A missing file gives an empty vector rather than an error, so callers
// that need bytes check for emptiness.
Bytes readFixture(const std::string& name) {
  std::ifstream in(std::string(SUIBAN_TEST_DATA) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The picture every BMP fixture holds (see tests/data/make_bmp_fixtures.py):
// 5 x 3, pixel (x, y) coloured kColours[(x + 2y) % k].
const Rgb kColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {200, 100, 50}};

// ASSERT failures return only from this helper, so the calling loop goes on to the next file.
// Index 5 takes sixth instead of kColours[5]: for example (3, 1) gives (3 + 2) % 6 = 5. With k = 2
// only red and green occur.
void expectFixturePicture(const LoadResult& r, int k, Rgb sixth, const std::string& name) {
  ASSERT_TRUE(r.ok()) << name << ": " << errorName(r.error) << " " << r.detail;
  ASSERT_EQ(r.image.width(), 5) << name;
  ASSERT_EQ(r.image.height(), 3) << name;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const int i = (x + 2 * y) % k;
      EXPECT_EQ(r.image.pixel(x, y), (i == 5 ? sixth : kColours[i])) << name << " at " << x << "," << y;
    }
}

TEST(Bmp, ReadsEveryDepthAndRowOrder) {
  struct Case {
    const char* file;
    int colours;
    Rgb sixth;  // 16-bit files hold (200, 100, 50) as 5-6-5 bits
  };
  const Case cases[] = {
      {"bmp24.bmp", 6, kColours[5]},         {"bmp24_topdown.bmp", 6, kColours[5]},
      {"bmp32.bmp", 6, kColours[5]},         {"bmp32_bitfields.bmp", 6, kColours[5]},
      {"bmp16_565.bmp", 6, {197, 97, 49}},   {"bmp8.bmp", 6, kColours[5]},
      {"bmp4.bmp", 6, kColours[5]},          {"bmp1.bmp", 2, kColours[5]},
      {"bmp8_core.bmp", 6, kColours[5]},
  };
  // Each file goes through both entry points, so the path loader must agree with decoding the same
  // bytes.
  for (const Case& c : cases) {
    const Bytes bytes = readFixture(c.file);
    expectFixturePicture(decodeBmp(bytes), c.colours, c.sixth, c.file);
    expectFixturePicture(loadBmp(std::string(SUIBAN_TEST_DATA) + "/" + c.file), c.colours, c.sixth, c.file);
  }
}

TEST(Bmp, RefusesWhatItCannotRead) {
  EXPECT_EQ(decodeBmp(readFixture("bmp8_rle.bmp")).error, LoadError::UnsupportedFormat);
  EXPECT_EQ(decodeBmp(readFixture("bmp24_truncated.bmp")).error, LoadError::Truncated);
  EXPECT_EQ(loadBmp(std::string(SUIBAN_TEST_DATA) + "/no such file.bmp").error, LoadError::FileUnreadable);
  EXPECT_EQ(loadBmp(SUIBAN_TEST_DATA).error, LoadError::FileUnreadable);  // a folder
  EXPECT_EQ(decodeBmp(readFixture("rgb.jpg")).error, LoadError::UnknownFormat);
  // A valid BM signature with only four bytes must give Truncated, not UnknownFormat, so the
  // signature is recognised before the header length is checked.
  EXPECT_EQ(decodeBmp(Bytes{'B', 'M', 0, 0}).error, LoadError::Truncated);
}

// One header field of bmp24.bmp (or bmp8.bmp) set to a bad value.
TEST(Bmp, ChecksEveryHeaderField) {
  struct Case {
    const char* what;
    const char* file;
    std::size_t offset;
    std::uint64_t value;
    int width;  // bytes
    LoadError expected;
  };
  // Offsets are those of the standard BMP headers: 10 pixel data offset, 14 info header size, 18
  // width, 22 height, 26 planes, 28 bits per pixel, 30 compression, 46 palette colour count. The
  // rows case writes eight bytes so that width 8192 and height 2800 land together: 8192 x 3 bytes
  // x 2800 rows = 68,812,800, just over 67,108,864. Height 0x80000000 is the most negative int32,
  // whose magnitude does not fit in an int32.
  const Case cases[] = {
      {"info header size 41", "bmp24.bmp", 14, 41, 4, LoadError::BadHeader},
      {"info header larger than the file", "bmp24.bmp", 14, 124, 4, LoadError::Truncated},
      {"width 0", "bmp24.bmp", 18, 0, 4, LoadError::BadHeader},
      {"negative width", "bmp24.bmp", 18, 0xFFFFFFFB, 4, LoadError::BadHeader},
      {"width over the limit", "bmp24.bmp", 18, 8193, 4, LoadError::TooLarge},
      {"height 0", "bmp24.bmp", 22, 0, 4, LoadError::BadHeader},
      {"most negative height", "bmp24.bmp", 22, 0x80000000, 4, LoadError::TooLarge},
      {"rows over 64 MiB", "bmp24.bmp", 18, 8192 | std::uint64_t{2800} << 32, 8, LoadError::TooLarge},
      {"planes 2", "bmp24.bmp", 26, 2, 2, LoadError::BadHeader},
      {"7 bits per pixel", "bmp24.bmp", 28, 7, 2, LoadError::BadHeader},
      {"JPEG compression", "bmp24.bmp", 30, 4, 4, LoadError::UnsupportedFormat},
      {"bit fields on 24 bits", "bmp24.bmp", 30, 3, 4, LoadError::BadHeader},
      {"pixels before the header", "bmp24.bmp", 10, 20, 4, LoadError::BadHeader},
      {"pixels after the end", "bmp24.bmp", 10, 5000, 4, LoadError::BadHeader},
      {"pixel rows run past the end", "bmp24.bmp", 10, 60, 4, LoadError::Truncated},
      {"300 palette colours", "bmp8.bmp", 46, 300, 4, LoadError::BadHeader},
      {"palette over the pixels", "bmp8.bmp", 10, 56, 4, LoadError::BadHeader},
  };
  for (const Case& c : cases) {
    Bytes bytes = readFixture(c.file);
    // Stores the value little-endian over width bytes. For example, 0xFFFFFFFB becomes FB FF FF
    // FF, which a signed 32-bit read sees as -5.
    for (int i = 0; i < c.width; ++i) bytes[c.offset + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
    const LoadResult r = decodeBmp(bytes);
    EXPECT_EQ(r.error, c.expected) << c.what << ": " << errorName(r.error) << " " << r.detail;
    // Every refusal must come without a picture.
    EXPECT_TRUE(r.image.isNull()) << c.what;
  }
}

TEST(Bmp, WritesWhatItReads) {
  Image24 img(7, 3);  // odd width: rows padded
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x)
      img.setPixel(x, y, {static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 80), 200});
  const Bytes bytes = encodeBmp(img.view());
  // A row of 7 x 3 = 21 bytes is padded to a multiple of four, 24. The three rows take 72 bytes
  // after the 54 bytes of headers.
  ASSERT_EQ(bytes.size(), 54u + 24u * 3);
  // Offset 28 is the bits-per-pixel field.
  EXPECT_EQ(bytes[28], 24);
  // Bottom-up, blue first: the first pixel in the file is (0, 2).
  EXPECT_EQ(bytes[54], 200);
  EXPECT_EQ(bytes[55], 160);
  EXPECT_EQ(bytes[56], 0);
  const LoadResult back = decodeBmp(bytes);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.image, img);

  // The output folder may not exist yet, and saveBmp below needs it to succeed.
  std::filesystem::create_directories(SUIBAN_TEST_OUTPUT);
  const std::string path = std::string(SUIBAN_TEST_OUTPUT) + "/pictures_roundtrip.bmp";
  // Saves only a sub-view, so the writer must honour the view's offset and size rather than the
  // whole picture's.
  ASSERT_TRUE(saveBmp(path, img.view({2, 1, 4, 2})));
  const LoadResult file = loadBmp(path);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.image, Image24::copyOf(img.view({2, 1, 4, 2})));
  // Writing into a folder that does not exist must return false.
  EXPECT_FALSE(saveBmp(std::string(SUIBAN_TEST_OUTPUT) + "/no such folder/x.bmp", img.view()));
  // An empty view encodes to no bytes at all.
  EXPECT_TRUE(encodeBmp(ConstImageView{}).empty());
}

// Fixed seeds make each failure reproducible. Every other random string starts with BM, so it
// passes the signature check and reaches header parsing.
TEST(Bmp, SurvivesRandomBytesAndMutations) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    Bytes bytes(std::uniform_int_distribution<int>(0, 200)(rng));
    for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(rng));
    if (bytes.size() >= 2 && round % 2 == 0) {
      bytes[0] = 'B';
      bytes[1] = 'M';
    }
    expectSane(decodeBmp(bytes));
  }
  const char* files[] = {"bmp24.bmp", "bmp32_bitfields.bmp", "bmp16_565.bmp", "bmp8.bmp",
                         "bmp4.bmp",  "bmp1.bmp",            "bmp8_core.bmp", "bmp24_topdown.bmp"};
  for (const char* file : files) {
    const Bytes original = readFixture(file);
    ASSERT_FALSE(original.empty()) << file;
    for (int round = 0; round < 1000; ++round) {
      Bytes bytes = original;
      const int edits = std::uniform_int_distribution<int>(1, 4)(rng);
      for (int e = 0; e < edits; ++e) {
        // bytes is never empty here: the fixture was checked non-empty, and resizing happens only
        // after the edits.
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(rng);
        bytes[at] = static_cast<std::uint8_t>(byte(rng));
      }
      // Every fifth round also cuts the file at a random length, zero included.
      if (round % 5 == 0) bytes.resize(std::uniform_int_distribution<std::size_t>(0, bytes.size())(rng));
      expectSane(decodeBmp(bytes));
    }
  }
}

// The decoder is chosen from the bytes. The Python script is no picture, while a missing file
// fails before any format is known.
TEST(Pictures, LoadPictureChoosesByContent) {
  const std::string dir = SUIBAN_TEST_DATA;
  EXPECT_EQ(loadPicture(dir + "/bmp24.bmp").image.width(), 5);
  EXPECT_EQ(loadPicture(dir + "/rgb.jpg").image.width(), 32);
  EXPECT_EQ(loadPicture(dir + "/make_bmp_fixtures.py").error, LoadError::UnknownFormat);
  EXPECT_EQ(loadPicture(dir + "/missing.jpg").error, LoadError::FileUnreadable);
}

}  // namespace
}  // namespace pictures
