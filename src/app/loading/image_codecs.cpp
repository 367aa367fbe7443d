/*
 * Gets the image codecs through a plugin module's entry point, with one module object shared by
 * all calls.
 */
#include "tl/app/loading/image_codecs.h"

#include "tl/app/loading/plugin_module.h"

namespace tl {

const char* const kImageCodecsModuleFile = TL_IMAGE_CODECS_MODULE_FILE;

const ImageCodecs& imageCodecs() {
  static PluginModule module("image codec module", kImageCodecsModuleFile, "tl_image_codecs");
  return *reinterpret_cast<decltype(&tl_image_codecs)>(module.entry())();
}

}  // namespace tl
