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

LoadedPhotograph unloadable(std::string problem) {
  LoadedPhotograph result;
  result.problem = std::move(problem);
  return result;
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
  const auto withWarnings = [&warnings](LoadedPhotograph result) {
    result.warnings = warnings.messages();
    return result;
  };
  try {
    // Whatever the header reader did not recognise still cannot make the
    // image library allocate an image above the limit.
    const DecodeLimit limit(maxPixels);
    const cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8UC1,
                          const_cast<char*>(bytes.data()));
    LoadedPhotograph result;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // The image library's readers of a file and of memory differ on damaged
    // data (a cut-off JPEG among others), so a file is read as a file.
    if (!bytes.empty() && !decodeJpegDirectly(data, bytes.size(), result.image))
      result.image = path != nullptr ? imageCodecs().read(*path) : imageCodecs().decode(encoded);
    result.warnings = warnings.messages();
    if (result.image.empty()) result.problem = "not an image that can be decoded";
    return result;
  } catch (const cv::Exception& error) {
    return withWarnings(unloadable("the image library failed to decode it: " + error.err));
  } catch (const std::bad_alloc&) {
    return withWarnings(unloadable("out of memory while decoding it"));
  } catch (const ModuleUnavailable& error) {
    return withWarnings(unloadable(error.what()));
  }
}

std::uint64_t claimedPixels(const std::string& path, std::uint64_t maxPixels,
                            std::uint64_t& fileBytes, bool& toldByHeader) {
  fileBytes = 0;
  toldByHeader = false;
  const FileRead start = readRegularFileStart(path, kHeaderBytesRead, fileBytes);
  if (start.status != FileReadStatus::Read) return 0;  // the reading says why
  const ImageHeader header =
      readImageHeader(reinterpret_cast<const unsigned char*>(start.bytes.data()), start.bytes.size());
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
    std::string refusal = admit(photographWorkBytes(fileBytes, pixels), toldByHeader);
    if (!refusal.empty()) return unloadable(std::move(refusal));
  }
  const std::uint64_t maxBytes =
      maxPixels > (UINT64_MAX - kEncodedMetadataAllowance) / kMaxEncodedBytesPerPixel
          ? UINT64_MAX
          : maxPixels * kMaxEncodedBytesPerPixel + kEncodedMetadataAllowance;
  FileRead file;
  try {
    file = readRegularFile(path, maxBytes);
  } catch (const std::bad_alloc&) {
    return unloadable("out of memory while reading it");
  }
  if (file.status != FileReadStatus::Read) return unloadable(file.problem);
  return decodePhotograph(file.bytes, maxPixels, &path);
}

}  // namespace tl
