// The window toolkit module (tl-window-toolkit): the image library's window
// calls behind tl::WindowToolkit. Only this module links them.
#include <opencv2/highgui.hpp>

#include "tl/app/display/window_toolkit.h"

namespace {

void openWindow(const std::string& title) { cv::namedWindow(title, cv::WINDOW_NORMAL); }

void showPicture(const std::string& title, const cv::Mat& picture) { cv::imshow(title, picture); }

void resizeWindow(const std::string& title, const cv::Size& size) { cv::resizeWindow(title, size); }

double windowVisibility(const std::string& title) {
  return cv::getWindowProperty(title, cv::WND_PROP_VISIBLE);
}

int waitForKey(int milliseconds) { return cv::waitKey(milliseconds); }

void closeAllWindows() { cv::destroyAllWindows(); }

const tl::WindowToolkit kToolkit = {openWindow,       showPicture, resizeWindow,
                                    windowVisibility, waitForKey,  closeAllWindows};

}  // namespace

extern "C" const tl::WindowToolkit* tl_window_toolkit() { return &kToolkit; }
