/*
 * Paints a row of building facades from left to right, each with a grid of windows and some with a
 * shop front. Colours that could pass for a lamp are used only where KeepOut says the spot is
 * clear; elsewhere a duller colour is painted or the shape is left out. All sizes, colours and
 * choices come from one Random passed along, so adding, dropping or moving a draw changes
 * everything painted after it.
 */
#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "palette.h"
#include "scenery.h"

namespace tl::synth {
namespace {

cv::Scalar facadeColour(Random& random) {
  const cv::Scalar bases[] = {cv::Scalar(140, 140, 140), cv::Scalar(155, 162, 170),
                              cv::Scalar(80, 82, 85), cv::Scalar(175, 175, 170),
                              cv::Scalar(115, 120, 120)};
  // The index range has to follow the number of bases.
  return quietColour(random, bases[random.uniformInt(0, 4)], cv::Scalar(25, 25, 25));
}

// An awning of coloured and white stripes over a shop window, and a sign
// with glowing letters above it.
void drawShopFront(cv::Mat& image, Random& random, const cv::Rect& facade, const KeepOut& keepOut) {
  const int awningHeight = std::max(4, facade.height / 10);
  const int awningTop = facade.y + facade.height - awningHeight * 4;
  // The front takes the lowest four awning heights of the facade. At a height of 200 the awning is
  // 20 high and starts 120 below the top, with the window in the 60 pixels under it. At 16 or less
  // the awning would start at the top or above, so nothing is drawn.
  if (awningTop <= facade.y) return;
  const cv::Rect window(facade.x + facade.width / 10, awningTop + awningHeight,
                        facade.width * 8 / 10, facade.y + facade.height - awningTop - awningHeight);
  cv::rectangle(image, window, quietColour(random, cv::Scalar(60, 55, 50), cv::Scalar(20, 20, 20)),
                cv::FILLED);

  const bool redAwning = random.chance(0.5);
  // A stripe of at least 3 pixels also makes sure that the loop below moves on.
  const int stripe = std::max(3, random.uniformInt(facade.width / 20, facade.width / 8 + 1));
  const cv::Scalar white = quietColour(random, cv::Scalar(230, 230, 230), cv::Scalar(15, 15, 15));
  for (int x = window.x, k = 0; x < window.x + window.width; x += stripe, ++k) {
    const cv::Rect band(x, awningTop, std::min(stripe, window.x + window.width - x), awningHeight);
    cv::Scalar colour = white;
    if (k % 2 == 0) {
      colour = quietColour(random, cv::Scalar(90, 90, 95), cv::Scalar(20, 20, 20));
      // Even stripes start out grey and turn red or green only where the band is clear, so an
      // awning can be coloured in one part and grey in another.
      if (keepOut.clear(band)) colour = redAwning ? distractorRed(random) : distractorGreen(random);
    }
    cv::rectangle(image, band, colour, cv::FILLED);
  }

  // Letters: small squarish blocks of one glowing colour on a dark board.
  const int letterSize = std::max(5, awningHeight);
  const cv::Rect board(window.x, awningTop - letterSize * 2, window.width, letterSize * 2);
  // The board is two letters high and must begin below the top of the facade. On a low facade the
  // awning stays without a sign.
  if (board.y <= facade.y) return;
  cv::rectangle(image, board, quietColour(random, cv::Scalar(35, 35, 35), cv::Scalar(15, 15, 15)),
                cv::FILLED);
  const bool redLetters = random.chance(0.5);
  const cv::Scalar glow = redLetters ? distractorRed(random) : distractorGreen(random);
  // Letters stand half a letter apart: at a size of 20 they start 10 pixels into the board and
  // then every 30, as long as a whole one fits.
  for (int x = board.x + letterSize / 2; x + letterSize < board.x + board.width;
       x += letterSize + letterSize / 2) {
    const cv::Rect letter(x, board.y + letterSize / 2, letterSize,
                          letterSize + random.uniformInt(-letterSize / 4, 0));
    if (!keepOut.clear(letter)) continue;
    if (random.chance(0.5)) {
      cv::rectangle(image, letter, glow, std::max(1, letterSize / 4));
    } else {
      cv::rectangle(image, letter, glow, cv::FILLED);
    }
  }
}

}  // namespace

void drawBuildings(cv::Mat& image, Random& random, const StreetLayout& layout,
                   const KeepOut& keepOut) {
  if (!random.chance(0.75)) return;
  const double scale = image.rows / 720.0;
  // Starting at or left of the border lets the image edge cut through the first facade. OpenCV
  // clips what lies outside.
  int x = -random.uniformInt(0, image.cols / 10);
  while (x < image.cols) {
    const int width = random.uniformInt(image.cols / 12 + 4, image.cols / 3 + 8);
    const int gapAbove = random.uniformInt(0, std::max(1, layout.horizon * 4 / 5));
    // The roof lies at most four fifths of the way up from the horizon to the top of the image:
    // with the horizon at 300, between 60 and 300.
    const int top = layout.horizon - gapAbove;
    const int bottom = layout.roadTop;
    // Too low to draw. `x` still moves on by the width, which leaves a gap in the row.
    if (bottom - top < 10) {
      x += width;
      continue;
    }
    const cv::Rect facade(x, top, width, bottom - top);
    cv::rectangle(image, facade, facadeColour(random), cv::FILLED);

    // A grid of windows, a few of them lit.
    const int windowWidth = std::max(3, static_cast<int>(random.uniformInt(6, 30) * scale));
    const int windowHeight = std::max(3, static_cast<int>(windowWidth * random.uniform(1.0, 1.8)));
    const int gap = std::max(2, static_cast<int>(windowWidth * random.uniform(0.4, 1.0)));
    cv::Scalar glass = quietColour(random, cv::Scalar(70, 62, 60), cv::Scalar(25, 25, 25));
    // Glass that mirrors a blue sky passes the green lamp test as the sky does.
    if (random.chance(0.25)) {
      const double brightness = random.uniform(0.7, 1.0);
      const double skyDepth = random.uniform(0.0, 1.0);
      glass = mix(cv::Scalar(215, 185, 165), cv::Scalar(220, 110, 70), skyDepth) * brightness;
    }
    const double litShare = random.uniform(0.0, 0.12);
    // Stops more than a window height above the foot of the facade, so the lowest strip stays
    // plain wall.
    for (int wy = top + gap; wy + windowHeight < bottom - windowHeight; wy += windowHeight + gap) {
      for (int wx = x + gap; wx + windowWidth < x + width - gap; wx += windowWidth + gap) {
        const cv::Rect window(wx, wy, windowWidth, windowHeight);
        cv::Scalar colour = glass;
        // The amber of a lit window needs a clear spot as well; otherwise the window keeps the
        // glass colour shared by the whole facade.
        if (random.chance(litShare) && keepOut.clear(window)) colour = amberPaint(random);
        cv::rectangle(image, window, colour, cv::FILLED);
      }
    }
    // Drawn after the windows, because it paints over the lower ones.
    if (random.chance(0.4)) drawShopFront(image, random, facade, keepOut);
    x += width + random.uniformInt(0, image.cols / 40 + 1);
  }
}

}  // namespace tl::synth
