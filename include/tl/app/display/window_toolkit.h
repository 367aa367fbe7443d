// The image library's window calls that the result window uses. They live
// in the window toolkit module, loaded when the first window opens
// (plugin_module.h).
#pragma once

#include <opencv2/core.hpp>
#include <string>

namespace tl {

struct WindowToolkit {
  void (*open)(const std::string& title);  // cv::namedWindow(title, cv::WINDOW_NORMAL)
  void (*show)(const std::string& title, const cv::Mat& picture);  // cv::imshow
  void (*resize)(const std::string& title, const cv::Size& size);  // cv::resizeWindow
  // cv::getWindowProperty(title, cv::WND_PROP_VISIBLE)
  double (*visibility)(const std::string& title);
  int (*waitKey)(int milliseconds);  // cv::waitKey
  void (*closeAll)();                // cv::destroyAllWindows
};

// The module's file in the modules folder.
extern const char* const kWindowToolkitModuleFile;

// The window calls, loading the module on the first call (thread-safe).
// Throws ModuleUnavailable when the module cannot be loaded; the image
// library's own exceptions pass through the calls unchanged.
const WindowToolkit& windowToolkit();

}  // namespace tl

// The module's entry: its window calls, for as long as the process runs.
extern "C" const tl::WindowToolkit* tl_window_toolkit();
