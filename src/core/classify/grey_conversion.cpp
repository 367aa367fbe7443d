#include "tl/core/grey_conversion.h"

#include <opencv2/imgproc.hpp>

namespace tl {

void convertToGrey(const cv::Mat& colour, cv::Mat& grey) {
  // Each grey pixel depends on its own colour alone, so a patch without gaps
  // between its rows can be converted as one long row. The library converts
  // most of a row in vector steps and the rest pixel by pixel; the patches'
  // rows are short, so row by row most pixels would take the slow way.
  if (colour.isContinuous() && colour.rows > 1 && colour.type() == CV_8UC3) {
    grey.create(colour.size(), CV_8UC1);
    cv::Mat greyRow = grey.reshape(1, 1);
    cv::cvtColor(colour.reshape(0, 1), greyRow, cv::COLOR_RGB2GRAY);
    return;
  }
  cv::cvtColor(colour, grey, cv::COLOR_RGB2GRAY);
}

}  // namespace tl
