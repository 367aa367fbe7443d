#include "tl/app/loading/image_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

namespace tl {
namespace {

ImageHeader headerOf(const std::vector<uchar>& bytes, std::size_t size) {
  return readImageHeader(bytes.data(), size);
}

struct Encoding {
  const char* extension;
  const char* format;
  int depth;      // CV_8U or CV_32F, as the encoder takes it
  int channels;
};

// Every format the image library decodes, encoded by the image library
// itself at a size no format rounds.
TEST(ImageHeader, ReadsTheSizeOfEveryFormatTheImageLibraryWrites) {
  const std::vector<Encoding> encodings = {
      {".jpg", "JPEG", CV_8U, 3},  {".png", "PNG", CV_8U, 3},        {".bmp", "BMP", CV_8U, 3},
      {".webp", "WebP", CV_8U, 3}, {".tiff", "TIFF", CV_8U, 3},      {".pbm", "PNM", CV_8U, 1},
      {".pgm", "PNM", CV_8U, 1},   {".ppm", "PNM", CV_8U, 3},        {".pam", "PAM", CV_8U, 3},
      {".pfm", "PFM", CV_32F, 3},  {".sr", "Sun raster", CV_8U, 3},  {".hdr", "Radiance HDR", CV_32F, 3},
      {".jp2", "JPEG 2000", CV_8U, 3}, {".exr", "OpenEXR", CV_32F, 3},
  };
  const int width = 67, height = 45;
  for (const Encoding& encoding : encodings) {
    SCOPED_TRACE(encoding.extension);
    cv::Mat image(height, width, CV_MAKETYPE(encoding.depth, encoding.channels));
    cv::randu(image, 0, encoding.depth == CV_8U ? 255 : 1);
    std::vector<uchar> bytes;
    bool encoded = false;
    try {
      encoded = cv::imencode(encoding.extension, image, bytes);
    } catch (const cv::Exception&) {
    }
    if (!encoded) {
      // Some encoders are optional in the image library's build.
      std::printf("no %s encoder: skipped\n", encoding.extension);
      continue;
    }
    const ImageHeader header = headerOf(bytes, bytes.size());
    ASSERT_NE(header.format, nullptr);
    EXPECT_STREQ(header.format, encoding.format);
    EXPECT_EQ(header.width, static_cast<std::uint64_t>(width));
    EXPECT_EQ(header.height, static_cast<std::uint64_t>(height));

    // Cut anywhere, the reader stays inside the bytes (the sanitizer build
    // checks each read) and never claims more than the whole header did.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
      const std::vector<uchar> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
      const ImageHeader partial = headerOf(cut, cut.size());
      // (A text header cut inside a number claims its first digits.)
      EXPECT_LE(partial.width, header.width) << size;
      EXPECT_LE(partial.height, header.height) << size;
    }
  }
}

std::vector<uchar> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A claim with more digits than any size: read as at least 2^40.
constexpr std::uint64_t kHuge = ~std::uint64_t{0};

TEST(ImageHeader, ReadsHandMadeHeadersOfClaimedSizes) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* format;
    std::uint64_t width, height;
  };
  const std::string jpegStart("\xFF\xD8", 2);
  // SOF2 (progressive) after an APP0 segment and fill bytes; 32767 high, 32768 wide.
  const std::string app0("\xFF\xE0\x00\x04\x00\x00", 6);
  const std::string sof2("\xFF\xFF\xC2\x00\x0B\x08\x7F\xFF\x80\x00\x01\x01\x11\x00", 14);
  // Before it, a DHT segment (0xC4), whose marker lies among the frame markers.
  const std::string dht("\xFF\xC4\x00\x03\x00", 5);
  const std::string png = std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16) +
                          std::string("\x00\x00\x75\x30\x00\x00\x75\x30", 8);
  std::string bmp = "BM" + std::string(12, '\0') + std::string("\x28\x00\x00\x00", 4) +
                    std::string("\x10\x27\x00\x00\x18\xFC\xFF\xFF", 8);  // 10000 x -1000
  const std::vector<Case> cases = {
      {"JPEG, progressive frame after other segments", jpegStart + app0 + dht + sof2, "JPEG",
       32768, 32767},
      {"JPEG, scan before any frame", jpegStart + std::string("\xFF\xDA\x00\x02", 4), "JPEG", 0, 0},
      {"JPEG, frame leaving the height to a DNL marker",
       jpegStart + std::string("\xFF\xC0\x00\x0B\x08\x00\x00\x01\x00\x01\x01", 11), "JPEG", 256, 0},
      {"PNG 30000 x 30000", png, "PNG", 30000, 30000},
      {"BMP stored top down", bmp, "BMP", 10000, 1000},
      {"PGM with a comment", "P5\n# made by hand\n 40000\t50000\n255\n", "PNM", 40000, 50000},
      {"PPM with digits beyond any real size", "P6 99999999999999999999999 2 255\n", "PNM",
       kHuge, 2},
      {"JPEG, stray bytes between segments, skipped as the decoder skips them",
       jpegStart + app0 + "junk" + sof2, "JPEG", 32768, 32767},
      {"Radiance, X before Y", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n+X 300 -Y 200\n",
       "Radiance HDR", 300, 200},
      {"unrecognised", "GIF89a\x10\x00\x10\x00", nullptr, 0, 0},
      {"empty", "", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uchar> bytes = bytesOf(c.bytes);
    const ImageHeader header = headerOf(bytes, bytes.size());
    if (c.format == nullptr) {
      EXPECT_EQ(header.format, nullptr);
      continue;
    }
    ASSERT_NE(header.format, nullptr);
    EXPECT_STREQ(header.format, c.format);
    if (c.width == kHuge)
      EXPECT_GE(header.width, std::uint64_t{1} << 40);  // too large for any limit
    else
      EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
  }
}

}  // namespace
}  // namespace tl
