/*
 * Checks how encoded photographs become images: from a file through loadPhotograph, from bytes in
 * memory through decodePhotograph, and under a pixel limit in both. OpenCV's own reading of the
 * same file is the reference, so the tests compare pixels and refusals instead of fixed pictures.
 * Inputs are made on the spot from random images, then damaged, relabelled with a false size or
 * replaced by things that are not regular files. The last test covers where the limit comes from,
 * an environment variable shared by the whole process.
 */
#include "tl/app/loading/photograph_loading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tl/app/loading/decode_limit.h"
#include "tl/app/loading/image_limits.h"

namespace tl {
namespace {

// Returns the encoded bytes as a string, which may contain zeros and so must be used with its
// size. A failed encoding is reported with EXPECT, since gtest's ASSERT macros cannot be used in a
// function that returns a value.
std::string encode(const cv::Mat& image, const std::string& extension) {
  std::vector<uchar> bytes;
  EXPECT_TRUE(cv::imencode(extension, image, bytes));
  return {bytes.begin(), bytes.end()};
}

// cv::Mat takes rows before columns, hence height first. The upper bound of randu is exclusive, so
// channel values run from 0 to 255.
cv::Mat noise(int width, int height) {
  cv::Mat image(height, width, CV_8UC3);
  cv::randu(image, 0, 256);
  return image;
}

TEST(PhotographLoading, DecodesAsTheImageLibraryReadsTheFile) {
  testing::TempDir dir;
  for (const char* extension : {".jpg", ".png", ".bmp"}) {
    SCOPED_TRACE(extension);
    const std::string path = dir / (std::string("photo") + extension);
    testing::writeFile(path, encode(noise(61, 43), extension));
    // The limit equals the photograph's own pixel count, 61 * 43 = 2623, so this also shows that
    // the limit is inclusive.
    const LoadedPhotograph loaded = loadPhotograph(path, 61 * 43);
    ASSERT_TRUE(loaded.image) << loaded.image.reason();
    const cv::Mat expected = cv::imread(path, cv::IMREAD_COLOR);
    // Sizes are asserted first because cv::norm throws on images of different sizes.
    ASSERT_EQ(loaded.image->size(), expected.size());
    EXPECT_EQ(loaded.image->type(), expected.type());
    // The infinity norm is the largest difference in any channel, so 0 means that every pixel is
    // identical.
    EXPECT_EQ(cv::norm(*loaded.image, expected, cv::NORM_INF), 0.0);
  }
}

// JPEG files damaged in the ways files are (cut off, garbage after the
// end, a scan overwritten with zeros), baseline and progressive: whatever
// the direct decoder declines, the image library decodes as cv::imread
// decodes the file, pixel for pixel, or refuses as it does.
TEST(PhotographLoading, DamagedJpegsDecodeAsTheImageLibraryReadsTheFile) {
  cv::Mat image = noise(160, 120);
  cv::GaussianBlur(image, image, cv::Size(9, 9), 0);  // structure that survives 4:2:0
  struct Variant {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    std::string (*damage)(const std::string& whole);
  };
  const Variant variants[] = {
      {"whole", [](const std::string& whole) { return whole; }},
      {"cut at 30 %", [](const std::string& w) { return w.substr(0, w.size() * 3 / 10); }},
      {"cut at 60 %", [](const std::string& w) { return w.substr(0, w.size() * 6 / 10); }},
      {"cut at 95 %", [](const std::string& w) { return w.substr(0, w.size() * 95 / 100); }},
      {"cut 2 bytes short", [](const std::string& w) { return w.substr(0, w.size() - 2); }},
      {"garbage after the end",
       [](const std::string& w) { return w + std::string(700, '\x5A') + "\xFF\xD8\x01"; }},
      {"cut, then garbage",
       [](const std::string& w) { return w.substr(0, w.size() / 2) + std::string(300, '\x33'); }},
      {"zeroed scan",
       [](const std::string& w) {
         std::string damaged = w;
         // Equal counts are taken out and put in, so the file keeps its length and only the bytes
         // from the middle on change.
         damaged.replace(w.size() / 2, 400, std::string(400, '\0'));
         return damaged;
       }},
      {"scan of 0xFF bytes",
       [](const std::string& w) {
         std::string damaged = w;
         damaged.replace(w.size() / 2, 64, std::string(64, '\xFF'));
         return damaged;
       }},
  };
  testing::TempDir dir;
  for (const bool progressive : {false, true}) {
    std::vector<uchar> bytes;
    ASSERT_TRUE(cv::imencode(".jpg", image, bytes,
                             {cv::IMWRITE_JPEG_QUALITY, 90, cv::IMWRITE_JPEG_PROGRESSIVE,
                              progressive ? 1 : 0}));
    const std::string whole(bytes.begin(), bytes.end());
    for (const Variant& variant : variants) {
      SCOPED_TRACE(std::string(progressive ? "progressive, " : "baseline, ") + variant.name);
      const std::string path = dir / "damaged.jpg";
      // Each variant overwrites the same file, so both readers below must run before the next
      // round.
      testing::writeFile(path, variant.damage(whole));
      const LoadedPhotograph loaded = loadPhotograph(path, 100000000);
      const cv::Mat expected = cv::imread(path, cv::IMREAD_COLOR);
      // Either both readers give an image or both refuse; a damaged file that only one of them
      // accepts fails here.
      ASSERT_EQ(!loaded.image, expected.empty()) << loaded.image.reason();
      if (expected.empty()) continue;
      ASSERT_EQ(loaded.image->size(), expected.size());
      EXPECT_EQ(cv::norm(*loaded.image, expected, cv::NORM_INF), 0.0);
    }
  }
}

// A PNG is refused from its header when one pixel over the limit; a format
// the header reader does not know is still held to the limit while decoded.
TEST(PhotographLoading, RefusesImagesAboveThePixelLimit) {
  const std::string png = encode(noise(61, 43), ".png");
  // One below the pixel count: 2623 - 1 = 2622, the number the message must quote.
  const LoadedPhotograph refused = decodePhotograph(png, 61 * 43 - 1);
  ASSERT_FALSE(refused.image);
  EXPECT_EQ(refused.image.reason(),
            "PNG header claims 61 x 43 pixels, more than the limit of 2622 (TL_MAX_IMAGE_PIXELS)");

  // A 30000 x 30000 claim is refused before a byte of it is decoded.
  std::string huge = png;
  // In a PNG the 8-byte signature, the 4-byte chunk length and the 4-byte chunk type come first,
  // so width and height start at byte 16, each as 4 bytes with the highest first. 0x7530 is 30000,
  // which makes 900,000,000 pixels against a limit of 100,000,000. The length 8 keeps the zero
  // bytes in the string.
  huge.replace(16, 8, std::string("\x00\x00\x75\x30\x00\x00\x75\x30", 8));
  const LoadedPhotograph hugeClaim = decodePhotograph(huge, 100000000);
  ASSERT_FALSE(hugeClaim.image);
  EXPECT_NE(hugeClaim.image.reason().find("30000 x 30000"), std::string::npos);

  const LoadedPhotograph withinLimit = decodePhotograph(png, 61 * 43);
  EXPECT_TRUE(withinLimit.image);
}

// The bound behind the header reader, for whatever it does not recognise:
// the decoder's image itself cannot be allocated.
TEST(PhotographLoading, HoldsTheImageLibraryToTheLimitWhileDecoding) {
  const std::string png = encode(noise(61, 43), ".png");
  // The matrix points into the string's buffer without copying it, so png must outlive it. The
  // cast only satisfies the constructor, which takes a non-const pointer; decoding just reads.
  const cv::Mat encoded(1, static_cast<int>(png.size()), CV_8UC1, const_cast<char*>(png.data()));
  {
    // The limit holds for the lifetime of this object. The inner block ends it, and the same
    // decoding then succeeds below.
    const DecodeLimit limit(61 * 43 - 1);
    EXPECT_THROW(cv::imdecode(encoded, cv::IMREAD_COLOR), cv::Exception);
    const cv::Mat small(10, 10, CV_8UC3);  // within the limit
    EXPECT_FALSE(small.empty());
  }
  EXPECT_FALSE(cv::imdecode(encoded, cv::IMREAD_COLOR).empty());
}

TEST(PhotographLoading, OpensOnlyRegularFilesAndNeverWaits) {
  testing::TempDir dir;
  const std::string fifo = dir / "b.jpg";
  // A FIFO with no writer blocks an ordinary open for reading, so a loader that waited would hang
  // this test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir / "c.jpg";
  std::filesystem::create_directory(folder);
  const std::string link = dir / "d.jpg";
  // Links are judged by their target: this one leads to the FIFO and is refused, while the one to
  // the photograph loads.
  std::filesystem::create_symlink(fifo, link);
  const std::string photo = dir / "e.jpg";
  testing::writeFile(photo, encode(noise(20, 10), ".jpg"));
  const std::string linkToPhoto = dir / "f.jpg";
  std::filesystem::create_symlink(photo, linkToPhoto);

  struct Case {
    std::string path;
    std::string problem;
  };
  for (const Case& c : std::vector<Case>{
           {fifo, "not a regular file"},
           {folder, "not a regular file"},
           {link, "not a regular file"},
           {dir / "missing.jpg", "cannot be opened: No such file or directory"},
           {dir / "empty.jpg", "not an image that can be decoded"},
           {linkToPhoto, ""},
       }) {
    SCOPED_TRACE(c.path);
    // The empty file is created only when its turn comes. It is a regular file that opens, so the
    // refusal has to come from decoding, unlike the missing file, which fails on opening.
    if (c.path == dir / "empty.jpg") testing::writeFile(c.path, "");
    const LoadedPhotograph loaded = loadPhotograph(c.path, 100000000);
    EXPECT_EQ(loaded.image.reason(), c.problem);
    EXPECT_EQ(!loaded.image, !c.problem.empty());
  }
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

TEST(PixelLimit, ComesFromTheEnvironmentWhenItIsAPositiveNumber) {
  struct Case {
    const char* value;  // nullptr: unset
    std::uint64_t pixels;
    bool warned;
  };
  // An empty value counts as unset and gives no warning, while an unusable one falls back to the
  // default with a warning. The last value has 23 digits and exceeds what 64 bits can hold, about
  // 1.8e19, so it must be refused, not wrapped or clamped.
  for (const Case& c : std::vector<Case>{{nullptr, kDefaultMaxImagePixels, false},
                                         {"", kDefaultMaxImagePixels, false},
                                         {"6000", 6000, false},
                                         {"0", kDefaultMaxImagePixels, true},
                                         {"-5", kDefaultMaxImagePixels, true},
                                         {"12 pixels", kDefaultMaxImagePixels, true},
                                         {"99999999999999999999999", kDefaultMaxImagePixels, true}}) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    // setenv needs a real string, so the null case removes the variable instead, along with
    // anything inherited from the shell.
    if (c.value == nullptr)
      ::unsetenv(kMaxImagePixelsVariable);
    else
      ::setenv(kMaxImagePixelsVariable, c.value, 1);
    // Must come after the variable is changed, and has to read it afresh in each round for the
    // cases to differ.
    const PixelLimit limit = pixelLimitFromEnvironment();
    EXPECT_EQ(limit.pixels, c.pixels);
    EXPECT_EQ(!limit.warning.empty(), c.warned) << limit.warning;
  }
  ::unsetenv(kMaxImagePixelsVariable);
}

}  // namespace
}  // namespace tl
