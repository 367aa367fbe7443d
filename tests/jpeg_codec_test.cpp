// The direct JPEG path against the image library: the same pixels for every
// file it accepts, the same bytes for every image it writes, and the image
// library's own answer for every file it declines.
#include "tl/app/loading/jpeg_codec.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "street_scene.h"
#include "temp_dir.h"
#include "tl/app/loading/image_limits.h"
#include "tl/app/loading/photograph_loading.h"
#include "tl/core/types.h"

namespace tl {
namespace {

using Bytes = std::vector<unsigned char>;
using testing::TempDir;

// A copy written as the batch writes it: encoded, then written whole.
bool writeCopy(const std::string& path, const cv::Mat& image) {
  // The path goes to the encoder as well as the writer: the tests below expect JPEG bytes for
  // direct.JPG and PNG bytes for colour.png.
  return writeEncodedImage(path, encodeImage(path, image)).ok();
}

const char* const kRealPhotographs = TL_SOURCE_DIR "/../shared/realdev/lisa-day";

bool samePixels(const cv::Mat& a, const cv::Mat& b) {
  // Equal size and type make the row lengths equal, which the memcmp below depends on. Rows are
  // compared one by one because a view's rows need not be adjacent in memory. Two empty images
  // count as the same, which the tests use for files that cannot be read.
  if (a.size() != b.size() || a.type() != b.type()) return false;
  for (int y = 0; y < a.rows; ++y)
    if (std::memcmp(a.ptr(y), b.ptr(y), a.cols * a.elemSize()) != 0) return false;
  return true;
}

Bytes fileBytes(const std::string& path) {
  const std::string text = testing::readFile(path);
  return Bytes(text.begin(), text.end());
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  testing::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// A colourful image with fine detail, so that chroma and edges matter.
cv::Mat madeImage(cv::Size size, uint64_t seed) {
  cv::Mat image(size, CV_8UC3);
  // A fixed seed gives the same pixels on every run. Three tenths of the raw noise survive the
  // blend below as fine detail.
  cv::RNG random(seed);
  random.fill(image, cv::RNG::UNIFORM, 0, 256);
  cv::Mat smooth;
  cv::GaussianBlur(image, smooth, {5, 5}, 0);
  cv::addWeighted(image, 0.3, smooth, 0.7, 0, image);
  return image;
}

Bytes encodedByLibrary(const cv::Mat& image, const std::vector<int>& parameters = {}) {
  Bytes bytes;
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
  // void.
  EXPECT_TRUE(cv::imencode(".jpg", image, bytes, parameters));
  return bytes;
}

// JPEG data the image library cannot write: other colour spaces and
// arithmetic coding, straight from libjpeg.
Bytes encodedByLibjpeg(const cv::Mat& image, J_COLOR_SPACE inputSpace, J_COLOR_SPACE fileSpace,
                       bool arithmetic) {
  jpeg_compress_struct codec;
  jpeg_error_mgr errors;
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it.
  codec.err = jpeg_std_error(&errors);
  jpeg_create_compress(&codec);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&codec, &memory, &size);
  codec.image_width = image.cols;
  codec.image_height = image.rows;
  codec.input_components = image.channels();
  codec.in_color_space = inputSpace;
  // The defaults depend on in_color_space, so that is set first. They also choose a file colour
  // space and the entropy coding, so both overrides must come afterwards: RGB input, for example,
  // would otherwise be stored as YCbCr.
  jpeg_set_defaults(&codec);
  jpeg_set_colorspace(&codec, fileSpace);
  codec.arith_code = arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&codec, TRUE);
  // jpeg_write_scanlines advances next_scanline itself, which is what ends this loop.
  while (codec.next_scanline < codec.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.ptr<JSAMPLE>(codec.next_scanline));
    jpeg_write_scanlines(&codec, &row, 1);
  }
  jpeg_finish_compress(&codec);
  jpeg_destroy_compress(&codec);
  // memory and size hold their final values only after jpeg_finish_compress. Destroying the codec
  // does not release this buffer, so it is copied and then freed here.
  Bytes bytes(memory, memory + size);
  std::free(memory);
  return bytes;
}

// An APP1 segment holding one TIFF directory with an orientation entry.
Bytes exifSegment(unsigned orientation, bool bigEndian, uint32_t directoryOffset = 8) {
  // The two zeros after the marker hold the place of the segment length, filled in at the end.
  Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  // Writes 0x0112 as 12 01 in little-endian order and as 01 12 in big-endian order.
  auto u16 = [&](unsigned v) {
    segment.push_back(static_cast<uint8_t>(bigEndian ? v >> 8 : v));
    segment.push_back(static_cast<uint8_t>(bigEndian ? v : v >> 8));
  };
  // The halves follow the same order as the bytes within them, so 8 becomes 08 00 00 00 or 00 00
  // 00 08.
  auto u32 = [&](uint32_t v) {
    u16(bigEndian ? v >> 16 : v & 0xFFFF);
    u16(bigEndian ? v & 0xFFFF : v >> 16);
  };
  segment.push_back(bigEndian ? 'M' : 'I');
  segment.push_back(bigEndian ? 'M' : 'I');
  u16(0x2A);
  // The offset counts from the byte-order mark, so 8 points just behind this header. Any other
  // value leaves the directory where it is and only makes the offset disagree with it.
  u32(directoryOffset);
  u16(1);       // entries
  u16(0x0112);  // orientation, SHORT, one value
  u16(3);
  u32(1);
  // A SHORT fills the first two bytes of the four-byte value field in either byte order, so the
  // padding follows it; a single u32 would misplace it in big-endian data.
  u16(orientation);
  u16(0);
  u32(0);  // no next directory
  // The length counts its own two bytes but not the marker: 36 bytes in all give 34. JPEG stores
  // it high byte first, whatever the byte order of the TIFF data.
  const std::size_t length = segment.size() - 2;
  segment[2] = static_cast<uint8_t>(length >> 8);
  segment[3] = static_cast<uint8_t>(length);
  return segment;
}

Bytes insertedAfterStart(Bytes jpeg, const Bytes& segment) {
  // The first two bytes are the start-of-image marker, which must stay in front.
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

// The same data with every DHT segment removed, as motion-JPEG frames come.
Bytes withoutHuffmanTables(const Bytes& jpeg) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  std::size_t at = 2;
  // Walks the segments up to start-of-scan (0xDA). The coded data behind it has no lengths to step
  // by, so the rest is copied unchanged after the loop.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    // The length includes its own two bytes but not the marker, so a length of 31 means a segment
    // of 33 bytes.
    const std::size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
    if (jpeg[at + 1] != 0xC4)
      out.insert(out.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + length);
    at += 2 + length;
  }
  out.insert(out.end(), jpeg.begin() + at, jpeg.end());
  return out;
}

// One input for the decode test, with a name that is shown when it fails.
struct DecodeCase {
  std::string name;
  Bytes bytes;
  bool direct;  // whether the direct path takes it
};

std::vector<DecodeCase> madeDecodeCases() {
  // Neither 61 nor 37 is a multiple of 8, so the blocks at the right and bottom edges are only
  // partly filled.
  const cv::Mat colour = madeImage({61, 37}, 7);
  cv::Mat grey, cmyk(colour.size(), CV_8UC4);
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  cv::RNG(3).fill(cmyk, cv::RNG::UNIFORM, 0, 256);
  cv::Mat rgb;
  // libjpeg's JCS_RGB expects red first, while OpenCV keeps blue first.
  cv::cvtColor(colour, rgb, cv::COLOR_BGR2RGB);

  const Bytes baseline = encodedByLibrary(colour);
  Bytes damaged = baseline;
  // In scan data 0xFF announces a marker unless a zero byte follows, so this run cannot pass for
  // ordinary coded pixels.
  for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 40; ++i) damaged[i] = 0xFF;
  cv::Mat pngImage;
  Bytes png;
  cv::imencode(".png", colour, png);

  // imread with IMREAD_COLOR applies the EXIF orientation, so pixels returned as stored match it
  // only for orientation 1; orientations 3 and 6 call for a turn and are expected to be declined.
  std::vector<DecodeCase> cases = {
      {"baseline", baseline, true},
      {"quality 40", encodedByLibrary(colour, {cv::IMWRITE_JPEG_QUALITY, 40}), true},
      {"optimised tables", encodedByLibrary(colour, {cv::IMWRITE_JPEG_OPTIMIZE, 1}), true},
      {"restart markers", encodedByLibrary(colour, {cv::IMWRITE_JPEG_RST_INTERVAL, 2}), true},
      {"4:4:4 by separate chroma quality",
       encodedByLibrary(colour,
                        {cv::IMWRITE_JPEG_LUMA_QUALITY, 90, cv::IMWRITE_JPEG_CHROMA_QUALITY, 80}),
       true},
      {"one pixel", encodedByLibrary(madeImage({1, 1}, 1)), true},
      {"odd size", encodedByLibrary(madeImage({17, 9}, 2)), true},
      {"exif orientation 1", insertedAfterStart(baseline, exifSegment(1, false)), true},
      {"exif orientation 1 big-endian", insertedAfterStart(baseline, exifSegment(1, true)), true},
      {"exif orientation 6", insertedAfterStart(baseline, exifSegment(6, false)), false},
      {"exif orientation 3 big-endian", insertedAfterStart(baseline, exifSegment(3, true)), false},
      {"exif at an unusual offset", insertedAfterStart(baseline, exifSegment(1, false, 9)), false},
      {"greyscale", encodedByLibrary(grey), false},
      {"CMYK", encodedByLibjpeg(cmyk, JCS_CMYK, JCS_CMYK, false), false},
      {"YCCK", encodedByLibjpeg(cmyk, JCS_CMYK, JCS_YCCK, false), false},
      {"RGB-coded", encodedByLibjpeg(rgb, JCS_RGB, JCS_RGB, false), false},
      {"progressive", encodedByLibrary(colour, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}), false},
      {"arithmetic coding", encodedByLibjpeg(rgb, JCS_RGB, JCS_YCbCr, true), false},
      {"no Huffman tables", withoutHuffmanTables(baseline), false},
      {"truncated", Bytes(baseline.begin(), baseline.begin() + baseline.size() / 2), false},
      {"damaged", damaged, false},
      {"header only", Bytes(baseline.begin(), baseline.begin() + 200), false},
      {"PNG", png, false},
      {"empty", Bytes{}, false},
  };
  return cases;
}

TEST(JpegCodec, DecodesAsTheImageLibraryDoesOrDeclines) {
  TempDir folder;
  for (const DecodeCase& c : madeDecodeCases()) {
    SCOPED_TRACE(c.name);
    cv::Mat direct;
    EXPECT_EQ(decodeJpegDirectly(c.bytes.data(), c.bytes.size(), direct), c.direct);
    // The image is new for each case, so this also shows that a declined file leaves no partial
    // pixels behind.
    EXPECT_EQ(direct.empty(), !c.direct);

    const std::string path = folder / "photograph.jpg";
    writeBytes(path, c.bytes);
    // The library recognises formats by content, so the PNG case is read properly despite its .jpg
    // name. A file it cannot read gives an empty image.
    const cv::Mat expected = cv::imread(path, cv::IMREAD_COLOR);
    if (c.direct) {
      EXPECT_TRUE(samePixels(direct, expected));
    }
    // Compared for declined files too, so loading has to arrive at the library's answer by another
    // way. For the empty file, both sides are empty images.
    const LoadedPhotograph loaded = loadPhotograph(path, kDefaultMaxImagePixels);
    EXPECT_TRUE(samePixels(loaded.image ? *loaded.image : cv::Mat(), expected));
  }
}

TEST(JpegCodec, ReadsWhatIsNoFileAsEmpty) {
  TempDir folder;
  // A folder with a JPEG name exists as a path but has no bytes to read.
  std::filesystem::create_directory(folder / "folder.jpg");
  EXPECT_FALSE(loadPhotograph(folder / "absent.jpg", kDefaultMaxImagePixels).image);
  EXPECT_FALSE(loadPhotograph(folder / "folder.jpg", kDefaultMaxImagePixels).image);
}

TEST(JpegCodec, EncodesAsTheImageLibraryWrites) {
  TempDir folder;
  const cv::Mat wide = madeImage({200, 120}, 11);
  const std::vector<std::pair<std::string, cv::Mat>> images = {
      {"one pixel", madeImage({1, 1}, 4)},
      {"odd size", madeImage({33, 65}, 5)},
      {"part of a wider image", wide(cv::Rect(13, 7, 101, 77))},
      {"street scene", testing::drawStreetScene({320, 240}, {{LampColour::Red, {100, 40}, 12},
                                                             {LampColour::Green, {220, 60}, 9}})},
  };
  for (const auto& [name, image] : images) {
    SCOPED_TRACE(name);
    // The library's own file, written with its default parameters, is the reference for both
    // routes below.
    ASSERT_TRUE(cv::imwrite(folder / "library.jpg", image));
    const Bytes expected = fileBytes(folder / "library.jpg");
    Bytes direct;
    ASSERT_TRUE(encodeJpegDirectly(image, direct));
    EXPECT_TRUE(direct == expected);

    // The upper-case extension must still lead to JPEG output with the same bytes.
    ASSERT_TRUE(writeCopy(folder / "direct.JPG", image));
    EXPECT_TRUE(fileBytes(folder / "direct.JPG") == expected);
  }
}

TEST(JpegCodec, LeavesOtherImagesAndFormatsToTheImageLibrary) {
  TempDir folder;
  const cv::Mat colour = madeImage({40, 30}, 9);
  cv::Mat grey;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  Bytes bytes;
  EXPECT_FALSE(encodeJpegDirectly(grey, bytes));
  EXPECT_FALSE(encodeJpegDirectly(cv::Mat(), bytes));

  // Neither image suits the direct encoder's test above, yet writing a copy must still give
  // exactly what imwrite gives.
  for (const auto& [name, image] : {std::pair{"grey.jpg", grey}, std::pair{"colour.png", colour}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(cv::imwrite(folder / (std::string("library-") + name), image));
    ASSERT_TRUE(writeCopy(folder / name, image));
    EXPECT_TRUE(fileBytes(folder / name) == fileBytes(folder / (std::string("library-") + name)));
  }
  // A missing parent folder must come back as a failed write; it is not created on the way.
  EXPECT_FALSE(writeCopy(folder / "missing folder/copy.jpg", colour));
}

// Letter case does not matter, and only the end of the last path component counts: "dir.jpg/e" has
// its dot in the folder name, and "jpg" has no dot at all.
TEST(JpegCodec, HasJpegExtension) {
  for (const char* path : {"a.jpg", "b.JPG", "c.Jpeg", "d.jpe", "dir.png/e.jpg"})
    EXPECT_TRUE(hasJpegExtension(path)) << path;
  for (const char* path : {"a.png", "jpg", "dir.jpg/e", "f.jpgx"})
    EXPECT_FALSE(hasJpegExtension(path)) << path;
}

// Every photograph of `folder`: the direct decoder takes it, its pixels are
// the image library's, and its re-encoding has the image library's bytes.
void expectTheImageLibrarysResultsOn(const std::string& folder) {
  TempDir scratch;
  int photographs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // The comparison is case-sensitive, so files ending in .JPG or .jpeg are passed over and not
    // counted.
    if (entry.path().extension() != ".jpg") continue;
    ++photographs;
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    const Bytes bytes = fileBytes(path);
    cv::Mat direct;
    ASSERT_TRUE(decodeJpegDirectly(bytes.data(), bytes.size(), direct));
    const cv::Mat expected = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_TRUE(samePixels(direct, expected));

    Bytes encoded;
    ASSERT_TRUE(encodeJpegDirectly(direct, encoded));
    // The pixels were just shown to be equal, so a difference in the bytes can only come from the
    // encoding.
    ASSERT_TRUE(cv::imwrite(scratch / "library.jpg", expected));
    ASSERT_TRUE(encoded == fileBytes(scratch / "library.jpg"));
  }
  // Without this, a folder holding no .jpg files would pass with nothing checked.
  EXPECT_GT(photographs, 0);
}

TEST(JpegCodec, MatchesTheImageLibraryOnTheGoldenPhotographs) {
  expectTheImageLibrarysResultsOn(TL_SOURCE_DIR "/tests/golden/photographs");
}

TEST(JpegCodec, MatchesTheImageLibraryOnRealPhotographs) {
  // The directory iterator throws when the folder does not exist, so its absence is turned into a
  // skip first. The golden photographs get no such check, and their absence fails the test.
  if (!std::filesystem::is_directory(kRealPhotographs))
    GTEST_SKIP() << "no real photographs at " << kRealPhotographs;
  expectTheImageLibrarysResultsOn(kRealPhotographs);
}

}  // namespace
}  // namespace tl
