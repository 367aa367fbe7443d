/*
 * Scatters up to four trees along the top edge of the road, or none in about two scenes out of
 * five. Each tree is painted back to front: a trunk rectangle first, then a crown built from 60 to
 * 180 small tilted ellipses laid over its top. Dull leaves may land anywhere, while signal-like
 * colours are used only where the keep-out area allows them. Every choice comes from the one
 * random generator, so adding, removing or reordering a draw changes all that is drawn after it.
 */
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "palette.h"
#include "scenery.h"

namespace tl::synth {

void drawTrees(cv::Mat& image, Random& random, const StreetLayout& layout, const KeepOut& keepOut) {
  const int trees = random.chance(0.4) ? 0 : random.uniformInt(1, 4);
  // Leaf sizes are given in pixels of a 720-row image; at 1440 rows the scale is 2 and a leaf
  // doubles with the picture.
  const double scale = image.rows / 720.0;
  for (int t = 0; t < trees; ++t) {
    const int radius = std::max(8, static_cast<int>(image.rows * random.uniform(0.05, 0.18)));
    const int baseX = random.uniformInt(0, image.cols - 1);
    // The inner maximum keeps the range from shrinking to nothing in images under 40 rows, where
    // the division gives 0.
    const int baseY = layout.roadTop + random.uniformInt(0, std::max(1, image.rows / 40));
    const int trunkHeight = static_cast<int>(radius * random.uniform(0.8, 2.0));
    const int trunkWidth = std::max(2, radius / 6);
    const cv::Scalar bark = quietColour(random, cv::Scalar(65, 75, 85), cv::Scalar(20, 20, 20));
    cv::rectangle(image,
                  cv::Rect(baseX - trunkWidth / 2, baseY - trunkHeight, trunkWidth, trunkHeight),
                  bark, cv::FILLED);

    // Dull leaves everywhere, and a share of sunlit green or autumn red ones.
    const cv::Point crown(baseX, baseY - trunkHeight - radius / 2);
    // Drawn once per tree, so its leaves vary around a shared tone.
    const cv::Scalar dull = quietColour(random, cv::Scalar(45, 75, 70), cv::Scalar(20, 25, 20));
    const double brightShare = random.uniform(0.0, 0.25);
    const bool autumn = random.chance(0.2);
    const int leaves = random.uniformInt(60, 180);
    for (int i = 0; i < leaves; ++i) {
      const double angle = random.uniform(0.0, 6.283185307179586);
      // The square root spreads leaves evenly over the disc's area; a plain uniform distance would
      // crowd them at the centre.
      const double distance = radius * std::sqrt(random.uniform(0.0, 1.0));
      const cv::Point centre(crown.x + static_cast<int>(distance * std::cos(angle)),
                             crown.y + static_cast<int>(distance * std::sin(angle)));
      const int halfHeight = std::max(1, static_cast<int>(random.uniform(2.0, 6.0) * scale));
      const int halfWidth = std::max(1, static_cast<int>(random.uniform(2.0, 8.0) * scale));
      const cv::Size axes(halfWidth, halfHeight);
      const double tilt = random.uniform(0.0, 180.0);
      cv::Scalar colour = quietColour(random, dull, cv::Scalar(12, 12, 12));
      // The longer half-axis bounds the ellipse at any tilt: half-axes 6 and 4 give a reach of 7
      // and a 15 by 15 box.
      const int reach = std::max(axes.width, axes.height) + 1;  // with the smoothed edge
      const cv::Rect extent(centre.x - reach, centre.y - reach, 2 * reach + 1, 2 * reach + 1);
      // A leaf refused by the keep-out area keeps its dull colour and is still drawn, so crowns
      // have no holes there.
      if (random.chance(brightShare) && keepOut.clear(extent)) {
        colour = autumn ? (random.chance(0.5) ? distractorRed(random) : amberPaint(random))
                        : distractorGreen(random);
      }
      cv::ellipse(image, centre, axes, tilt, 0, 360, colour, cv::FILLED, cv::LINE_AA);
    }
  }
}

}  // namespace tl::synth
