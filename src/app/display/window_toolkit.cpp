/*
 * Gets the window toolkit through a plugin module's entry point; the module object is made on the
 * first call and reused afterwards.
 */
#include "tl/app/display/window_toolkit.h"

#include "tl/app/loading/plugin_module.h"

namespace tl {

const char* const kWindowToolkitModuleFile = TL_WINDOW_TOOLKIT_MODULE_FILE;

const WindowToolkit& windowToolkit() {
  static PluginModule module("window toolkit module", kWindowToolkitModuleFile,
                             "tl_window_toolkit");
  return *reinterpret_cast<decltype(&tl_window_toolkit)>(module.entry())();
}

}  // namespace tl
