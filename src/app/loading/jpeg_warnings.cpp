#include "tl/app/loading/jpeg_warnings.h"

#include <dlfcn.h>

#include <cstdio>
#include <jpeglib.h>

namespace tl {
namespace {

thread_local std::vector<std::string>* capturedMessages = nullptr;

// The library's own printer writes "MESSAGE\n" on standard error.
void keepOrPrintMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  if (capturedMessages != nullptr) {
    capturedMessages->emplace_back(text);
  } else {
    std::fprintf(stderr, "%s\n", text);
  }
}

using StandardErrorSetUp = jpeg_error_mgr* (*)(jpeg_error_mgr*);

StandardErrorSetUp libraryStandardErrorSetUp() {
  static const auto setUp =
      reinterpret_cast<StandardErrorSetUp>(dlsym(RTLD_NEXT, "jpeg_std_error"));
  return setUp;
}

}  // namespace

JpegWarningCapture::JpegWarningCapture() : outer_(capturedMessages) {
  capturedMessages = &messages_;
}

JpegWarningCapture::~JpegWarningCapture() { capturedMessages = outer_; }

}  // namespace tl

// Exported from the program (see CMakeLists.txt), so the image library's
// JPEG reader, loaded later, binds to it as the program's own code does.
extern "C" jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err) {
  const auto setUp = tl::libraryStandardErrorSetUp();
  if (setUp == nullptr) return err;  // unreachable: the program links the library
  jpeg_error_mgr* const manager = setUp(err);
  manager->output_message = tl::keepOrPrintMessage;
  return manager;
}
