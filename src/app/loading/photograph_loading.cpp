#include "tl/app/loading/photograph_loading.h"

#include <new>

#include "tl/app/loading/decode_limit.h"
#include "tl/app/loading/image_codecs.h"
#include "tl/app/loading/image_header.h"
#include "tl/app/loading/image_limits.h"
#include "tl/app/loading/jpeg_codec.h"
#include "tl/app/loading/jpeg_warnings.h"
#include "tl/app/loading/plugin_module.h"
#include "tl/app/loading/regular_file.h"
#include "tl/app/run/memory_budget.h"

namespace tl {
namespace {

// Enough of a file for any header the header reader knows, behind the
// metadata cameras put first.
constexpr std::size_t kHeaderBytesRead = 1024 * 1024;

LoadedPhotograph unloadable(std::string reason) {
  return LoadedPhotograph{Problem{std::move(reason)}, {}};
}

}  // namespace

LoadedPhotograph decodePhotograph(const std::string& bytes, std::uint64_t maxPixels,
                                  const std::string* path) {
  const ImageHeader header =
      readImageHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  if (header.format != nullptr && header.width > 0 && header.height > 0 &&
      header.width > maxPixels / header.height) {
    return unloadable(std::string(header.format) + " header claims " +
                      std::to_string(header.width) + " x " + std::to_string(header.height) +
                      " pixels, more than the limit of " + std::to_string(maxPixels) + " (" +
                      kMaxImagePixelsVariable + ")");
  }
  // Kept for the photograph, whatever the decoding's outcome.
  const JpegWarningCapture warnings;
  const auto withWarnings = [&warnings](std::string reason) {
    return LoadedPhotograph{Problem{std::move(reason)}, warnings.messages()};
  };
  try {
    // Whatever the header reader did not recognise still cannot make the
    // image library allocate an image above the limit.
    const DecodeLimit limit(maxPixels);
    const cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8UC1,
                          const_cast<char*>(bytes.data()));
    cv::Mat image;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // The image library's readers of a file and of memory differ on damaged
    // data (a cut-off JPEG among others), so a file is read as a file.
    if (!bytes.empty() && !decodeJpegDirectly(data, bytes.size(), image))
      image = path != nullptr ? imageCodecs().read(*path) : imageCodecs().decode(encoded);
    if (image.empty()) return withWarnings("not an image that can be decoded");
    return LoadedPhotograph{std::move(image), warnings.messages()};
  } catch (const cv::Exception& error) {
    return withWarnings("the image library failed to decode it: " + error.err);
  } catch (const std::bad_alloc&) {
    return withWarnings("out of memory while decoding it");
  } catch (const ModuleUnavailable& error) {
    return withWarnings(error.what());
  }
}

Result<FileHeader> readFileHeader(const std::string& path) {
  Result<FileStart> start = readRegularFileStart(path, kHeaderBytesRead);
  if (!start) return std::move(start).problem();
  return FileHeader{readImageHeader(reinterpret_cast<const unsigned char*>(start->bytes.data()),
                                    start->bytes.size()),
                    start->fileSize};
}

std::uint64_t claimedPixels(const std::string& path, std::uint64_t maxPixels,
                            std::uint64_t& fileBytes, bool& toldByHeader) {
  fileBytes = 0;
  toldByHeader = false;
  const Result<FileHeader> read = readFileHeader(path);
  if (!read) return 0;  // the reading says why
  fileBytes = read->fileSize;
  const ImageHeader& header = read->header;
  // Whatever the header does not tell may still be decoded, up to the limit.
  if (header.format == nullptr || header.width == 0 || header.height == 0) return maxPixels;
  toldByHeader = true;
  if (header.width > maxPixels / header.height) return 0;  // refused unread by the decoding
  return header.width * header.height;
}

LoadedPhotograph loadPhotograph(const std::string& path, std::uint64_t maxPixels,
                                const AdmitFunction& admit) {
  if (admit) {
    std::uint64_t fileBytes = 0;
    bool toldByHeader = false;
    const std::uint64_t pixels = claimedPixels(path, maxPixels, fileBytes, toldByHeader);
    const Done admitted = admit(photographWorkBytes(fileBytes, pixels), toldByHeader);
    if (!admitted) return unloadable(admitted.reason());
  }
  const std::uint64_t maxBytes =
      maxPixels > (UINT64_MAX - kEncodedMetadataAllowance) / kMaxEncodedBytesPerPixel
          ? UINT64_MAX
          : maxPixels * kMaxEncodedBytesPerPixel + kEncodedMetadataAllowance;
  const Result<std::string> file = [&]() -> Result<std::string> {
    try {
      return readRegularFile(path, maxBytes);
    } catch (const std::bad_alloc&) {
      return Problem{"out of memory while reading it"};
    }
  }();
  if (!file) return unloadable(file.reason());
  return decodePhotograph(*file, maxPixels, &path);
}

}  // namespace tl
