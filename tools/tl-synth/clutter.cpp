// What crowds a street without traffic lights and still passes the lamp
// colour tests here and there: the false alarms of real photographs lie
// mostly on such things, so the background scenes draw many of them, at
// every size a lamp has.
#include "clutter.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "palette.h"

namespace tl::synth {
namespace {

constexpr double kTurn = 6.283185307179586;

cv::Vec3d toVec(const cv::Scalar& s) { return cv::Vec3d(s[0], s[1], s[2]); }

// A glowing spot: a disc of `colour` with a soft edge, a halo around it and
// now and then a washed-out white core, blended over what is there.
void drawGlowingSpot(cv::Mat& image, Random& random, cv::Point2d centre, double radius,
                     const cv::Scalar& colour) {
  const double haloWidth = std::max(0.5, radius * random.uniform(0.2, 1.2));
  const double haloStrength = random.uniform(0.0, 0.6);
  const double core = random.chance(0.5) ? random.uniform(0.2, 0.9) : 0.0;
  const double softness = random.uniform(0.5, 1.5);
  const int reach = static_cast<int>(std::ceil(radius + 3.0 * haloWidth + 2.0));
  const cv::Vec3d lit = toVec(colour);
  const cv::Vec3d white(245, 245, 245);
  const int cx = static_cast<int>(std::lround(centre.x));
  const int cy = static_cast<int>(std::lround(centre.y));
  for (int y = std::max(0, cy - reach); y <= std::min(image.rows - 1, cy + reach); ++y) {
    for (int x = std::max(0, cx - reach); x <= std::min(image.cols - 1, cx + reach); ++x) {
      const double d = std::hypot(x - centre.x, y - centre.y);
      cv::Vec3d pixel = cv::Vec3d(image.at<cv::Vec3b>(y, x));
      const double halo = haloStrength * std::exp(-std::max(0.0, d - radius) / haloWidth);
      pixel = pixel * (1.0 - halo) + lit * halo;
      const double cover = std::clamp((radius - d) / softness + 0.5, 0.0, 1.0);
      if (cover > 0.0) {
        const double whiteShare = core * std::clamp(1.0 - d / std::max(0.5, radius), 0.0, 1.0);
        const cv::Vec3d inner = lit * (1.0 - whiteShare) + white * whiteShare;
        pixel = pixel * (1.0 - cover) + inner * cover;
      }
      for (int c = 0; c < 3; ++c) {
        image.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uint8_t>(pixel[c]);
      }
    }
  }
}

// The radius of a lamp-sized spot: 1 to 20 pixels in a 960-row frame,
// evenly on a log scale.
double spotRadius(Random& random, const cv::Mat& image) {
  const double scale = image.rows / 960.0;
  const double t = random.uniform(0.0, 1.0);
  return std::max(0.8, scale * std::pow(20.0, t));
}

cv::Scalar redOrGreenGlow(Random& random) {
  const int pick = random.weighted({0.45, 0.35, 0.2});
  if (pick == 0) return random.chance(0.5) ? litRed(random) : distractorRed(random);
  if (pick == 1) return random.chance(0.5) ? litGreen(random) : distractorGreen(random);
  return amberPaint(random);
}

// A facade of many windows, dark, lit warm, or mirroring a deep blue sky,
// some with red or green curtains or a neon sign behind the glass.
void drawWindowedFacade(cv::Mat& image, Random& random, const StreetLayout& layout) {
  const double scale = image.rows / 720.0;
  const int width = random.uniformInt(image.cols / 6, image.cols / 2);
  const int left = random.uniformInt(-width / 4, image.cols - width * 3 / 4);
  const int top = random.uniformInt(0, std::max(1, layout.horizon * 3 / 4));
  const int bottom = std::max(top + 10, layout.roadTop);
  const cv::Rect facade(left, top, width, bottom - top);
  const int wallBlue = random.uniformInt(50, 180);
  const cv::Scalar wall =
      quietColour(random, cv::Scalar(wallBlue, 120, 120), cv::Scalar(40, 40, 40));
  cv::rectangle(image, facade, wall, cv::FILLED);
  const int windowWidth = std::max(2, static_cast<int>(random.uniform(3.0, 30.0) * scale));
  const int windowHeight = std::max(2, static_cast<int>(windowWidth * random.uniform(0.8, 2.0)));
  const int gap = std::max(1, static_cast<int>(windowWidth * random.uniform(0.3, 1.2)));
  const double litShare = random.uniform(0.05, 0.5);
  const double skyShare = random.uniform(0.0, 0.6);
  const double colouredShare = random.uniform(0.0, 0.08);
  const cv::Scalar dark = quietColour(random, cv::Scalar(55, 50, 48), cv::Scalar(25, 25, 25));
  const cv::Scalar mirrored =
      mix(cv::Scalar(220, 170, 140), cv::Scalar(230, 105, 60), random.uniform(0.3, 1.0));
  for (int wy = top + gap; wy + windowHeight < bottom - gap; wy += windowHeight + gap) {
    for (int wx = left + gap; wx + windowWidth < left + width - gap; wx += windowWidth + gap) {
      const cv::Rect window(wx, wy, windowWidth, windowHeight);
      const int kind = random.weighted({1.0, litShare, skyShare, colouredShare});
      cv::Scalar colour = dark;
      if (kind == 1) colour = amberPaint(random);
      if (kind == 2) colour = mirrored * random.uniform(0.75, 1.05);
      if (kind == 3) colour = redOrGreenGlow(random);
      cv::rectangle(image, window, colour, cv::FILLED);
      // A frame cross that splits the pane into lamp-sized squares.
      if (windowWidth >= 8 && random.chance(0.3)) {
        cv::line(image, cv::Point(wx + windowWidth / 2, wy),
                 cv::Point(wx + windowWidth / 2, wy + windowHeight - 1), wall,
                 std::max(1, windowWidth / 8));
      }
    }
  }
}

// Street lamps on poles: a warm or white glowing head, and sodium orange
// ones that pass the red test.
void drawStreetLamps(cv::Mat& image, Random& random, const StreetLayout& layout) {
  const int lamps = random.uniformInt(0, 4);
  const double scale = image.rows / 720.0;
  for (int i = 0; i < lamps; ++i) {
    const int x = random.uniformInt(0, image.cols - 1);
    const int top = random.uniformInt(0, std::max(1, layout.horizon));
    const int pole = std::max(1, static_cast<int>(random.uniform(2.0, 8.0) * scale));
    const cv::Scalar metal = quietColour(random, cv::Scalar(70, 72, 75), cv::Scalar(30, 30, 30));
    cv::rectangle(image, cv::Rect(x - pole / 2, top, pole, layout.roadTop - top), metal,
                  cv::FILLED);
    const int arm = static_cast<int>(random.uniform(10.0, 80.0) * scale);
    const int side = random.chance(0.5) ? -1 : 1;
    cv::line(image, cv::Point(x, top), cv::Point(x + side * arm, top), metal, pole);
    const cv::Scalar light =
        random.chance(0.5) ? amberPaint(random)
                           : quietColour(random, cv::Scalar(225, 235, 240), cv::Scalar(20, 20, 20));
    const double radius = spotRadius(random, image);
    drawGlowingSpot(image, random, cv::Point2d(x + side * arm, top + pole), radius, light);
  }
}

// Tail and brake lights of cars far and near, down to a pixel or two, and
// now and then a green or amber one. A lamp in a dark box is what a traffic
// light is, so the lights sit high on a painted car back, with the bumper
// and the road below them: negatives that look like a lit head would teach
// the classifiers to turn real ones away.
void drawCarLights(cv::Mat& image, Random& random, const StreetLayout& layout) {
  const int cars = random.uniformInt(1, 10);
  const int roadHeight = std::max(1, image.rows - layout.horizon);
  const cv::Scalar paints[] = {cv::Scalar(230, 230, 230), cv::Scalar(170, 170, 170),
                               cv::Scalar(110, 110, 110), cv::Scalar(150, 162, 170),
                               cv::Scalar(120, 60, 40),   cv::Scalar(60, 50, 55)};
  for (int i = 0; i < cars; ++i) {
    const double radius = spotRadius(random, image) * 0.7;
    const double spread = radius * random.uniform(5.0, 14.0);
    const int y = layout.horizon + random.uniformInt(-roadHeight / 8, roadHeight * 3 / 4);
    const int x = random.uniformInt(0, image.cols - 1);
    const int paintIndex = random.weighted({0.25, 0.25, 0.15, 0.15, 0.1, 0.1});
    const cv::Scalar body = quietColour(random, paints[paintIndex], cv::Scalar(25, 25, 25));
    const cv::Rect back(static_cast<int>(x - radius * 3), static_cast<int>(y - radius * 4),
                        static_cast<int>(spread + radius * 6), static_cast<int>(radius * 8));
    cv::rectangle(image, back, body, cv::FILLED);
    const cv::Scalar glass = quietColour(random, cv::Scalar(50, 45, 40), cv::Scalar(15, 15, 15));
    cv::rectangle(image,
                  cv::Rect(static_cast<int>(x + radius), back.y,
                           static_cast<int>(spread - 2 * radius), static_cast<int>(radius * 2.5)),
                  glass, cv::FILLED);
    const cv::Scalar tail = random.chance(0.9) ? litRed(random) : redOrGreenGlow(random);
    drawGlowingSpot(image, random, cv::Point2d(x, y), radius, tail);
    drawGlowingSpot(image, random, cv::Point2d(x + spread, y), radius, tail);
  }
}

// A car or van close by, its back or side partly out of the frame, with a
// tall tail-light cluster at its edge: red over amber over white behind a
// clear cover. Stacked, dark around and red on top, it is the nearest thing
// on a street to a lit head.
void drawTailCluster(cv::Mat& image, Random& random, const StreetLayout& layout) {
  const double scale = image.rows / 960.0;
  const int height = static_cast<int>(scale * std::pow(10.0, random.uniform(1.4, 2.4)));
  const int width = std::max(3, static_cast<int>(height * random.uniform(0.25, 0.5)));
  const int bodyWidth = static_cast<int>(height * random.uniform(2.0, 6.0));
  const int bodyHeight = static_cast<int>(height * random.uniform(1.6, 2.6));
  const int bottom =
      layout.roadTop + random.uniformInt(0, std::max(1, image.rows - layout.roadTop));
  const bool leftEdge = random.chance(0.5);
  const int x = random.uniformInt(-bodyWidth / 2, image.cols - bodyWidth / 2);
  const cv::Rect body(x, bottom - bodyHeight, bodyWidth, bodyHeight);
  const cv::Scalar paints[] = {cv::Scalar(30, 30, 32), cv::Scalar(90, 90, 92),
                               cv::Scalar(200, 200, 200), cv::Scalar(120, 60, 40)};
  const int paintIndex = random.weighted({0.4, 0.25, 0.25, 0.1});
  cv::rectangle(image, body, quietColour(random, paints[paintIndex], cv::Scalar(20, 20, 20)),
                cv::FILLED);
  const int top = body.y + static_cast<int>(bodyHeight * random.uniform(0.1, 0.35));
  const int lampX = leftEdge ? body.x + width / 4 : body.x + bodyWidth - width - width / 4;
  const double redShare = random.uniform(0.35, 0.6);
  const double amberShare = random.uniform(0.0, 0.3);
  const int redRows = static_cast<int>(height * redShare);
  const int amberRows = static_cast<int>(height * amberShare);
  const cv::Scalar red = random.chance(0.5) ? litRed(random) : distractorRed(random);
  cv::rectangle(image, cv::Rect(lampX, top, width, redRows), red * random.uniform(0.6, 1.0),
                cv::FILLED);
  cv::rectangle(image, cv::Rect(lampX, top + redRows, width, amberRows), amberPaint(random),
                cv::FILLED);
  cv::rectangle(image,
                cv::Rect(lampX, top + redRows + amberRows, width, height - redRows - amberRows),
                quietColour(random, cv::Scalar(170, 170, 175), cv::Scalar(40, 40, 40)), cv::FILLED);
  // A lit brake light: a glowing spot in the red.
  if (random.chance(0.4)) {
    const cv::Scalar glow = litRed(random);
    drawGlowingSpot(image, random, cv::Point2d(lampX + width / 2.0, top + redRows / 2.0),
                    width * 0.35, glow);
  }
}

// Construction barrier boards on feet: red and white diagonal stripes, now
// and then a warning lamp on top.
void drawBarrierBoards(cv::Mat& image, Random& random, const StreetLayout& layout) {
  if (!random.chance(0.4)) return;
  const double scale = image.rows / 960.0;
  const int boards = random.uniformInt(1, 6);
  const int width = std::max(4, static_cast<int>(scale * random.uniform(8.0, 45.0)));
  const int height = static_cast<int>(width * random.uniform(3.0, 5.0));
  const int bottom =
      layout.roadTop + random.uniformInt(0, std::max(1, (image.rows - layout.roadTop) / 2));
  const int firstX = random.uniformInt(0, image.cols - 1);
  const int step = static_cast<int>(width * random.uniform(1.5, 5.0));
  const cv::Scalar white = quietColour(random, cv::Scalar(220, 222, 225), cv::Scalar(25, 25, 25));
  const cv::Scalar red = distractorRed(random);
  const int stripe = std::max(2, width / 2);
  for (int b = 0; b < boards; ++b) {
    const cv::Rect board(firstX + b * step, bottom - height, width, height);
    const cv::Rect inside = board & cv::Rect(0, 0, image.cols, image.rows);
    if (inside.area() <= 0) continue;
    cv::Mat face = image(inside);
    for (int y = 0; y < inside.height; ++y) {
      for (int x = 0; x < inside.width; ++x) {
        const int u = (x + inside.x - board.x) + (y + inside.y - board.y);
        const cv::Scalar c = (u / stripe) % 2 == 0 ? red : white;
        face.at<cv::Vec3b>(y, x) =
            cv::Vec3b(cv::saturate_cast<uint8_t>(c[0]), cv::saturate_cast<uint8_t>(c[1]),
                      cv::saturate_cast<uint8_t>(c[2]));
      }
    }
    cv::rectangle(image,
                  cv::Rect(board.x - width / 4, bottom, width + width / 2, std::max(2, width / 4)),
                  cv::Scalar(30, 30, 30), cv::FILLED);
    if (random.chance(0.3)) {
      const cv::Scalar lamp = random.chance(0.5) ? amberPaint(random) : litRed(random);
      drawGlowingSpot(image, random, cv::Point2d(board.x + width / 2.0, board.y - width * 0.4),
                      width * 0.35, lamp);
    }
  }
}

// Sunlit specks in a dark crown: bright blobs of leaf green and white, with
// the sky's blue between them.
void drawSunSpecks(cv::Mat& image, Random& random, const StreetLayout& layout) {
  const int crowns = random.uniformInt(0, 3);
  const double scale = image.rows / 720.0;
  for (int i = 0; i < crowns; ++i) {
    const int centreX = random.uniformInt(0, image.cols - 1);
    const int centreY = random.uniformInt(0, std::max(1, layout.horizon));
    const cv::Point centre(centreX, centreY);
    const int halfWidth = static_cast<int>(image.rows * random.uniform(0.05, 0.25));
    const int halfHeight = static_cast<int>(image.rows * random.uniform(0.05, 0.2));
    cv::ellipse(image, centre, cv::Size(halfWidth, halfHeight), 0, 0, 360,
                quietColour(random, cv::Scalar(20, 35, 28), cv::Scalar(15, 20, 15)), cv::FILLED,
                cv::LINE_AA);
    const int specks = random.uniformInt(10, 120);
    for (int k = 0; k < specks; ++k) {
      const double angle = random.uniform(0.0, kTurn);
      const double distance = std::sqrt(random.uniform(0.0, 1.0));
      const cv::Point2d at(centre.x + distance * halfWidth * std::cos(angle),
                           centre.y + distance * halfHeight * std::sin(angle));
      // No red or amber here: a red spot in the dark is what a far red
      // lamp looks like.
      const int pick = random.weighted({0.4, 0.0, 0.3, 0.3});
      cv::Scalar colour;
      if (pick == 0) colour = distractorGreen(random);
      if (pick == 2)
        colour = quietColour(random, cv::Scalar(220, 235, 235), cv::Scalar(20, 20, 20));
      if (pick == 3)
        colour = mix(cv::Scalar(225, 190, 170), cv::Scalar(230, 110, 65), random.uniform(0.4, 1.0));
      const double radius = random.uniform(1.0, 7.0) * scale;
      drawGlowingSpot(image, random, at, radius, colour);
    }
  }
}

// Lit signs: a pharmacy's green cross, red and green LED panels and
// letters, glowing against a dark board.
void drawLitSigns(cv::Mat& image, Random& random, const StreetLayout& layout) {
  const int signs = random.uniformInt(0, 4);
  for (int i = 0; i < signs; ++i) {
    const double radius = spotRadius(random, image) * 1.5;
    const int atX = random.uniformInt(0, image.cols - 1);
    const int atY = random.uniformInt(0, std::max(1, layout.roadTop));
    const cv::Point2d at(atX, atY);
    const cv::Scalar glow = redOrGreenGlow(random);
    const int kind = random.uniformInt(0, 2);
    // Boards of mid and light greys and metal: a glow on a black board is
    // a lit head.
    const cv::Scalar board = quietColour(random, cv::Scalar(140, 140, 142), cv::Scalar(60, 60, 60));
    const int half = static_cast<int>(std::ceil(radius * 1.6));
    cv::rectangle(
        image,
        cv::Rect(static_cast<int>(at.x) - half, static_cast<int>(at.y) - half, 2 * half, 2 * half),
        board, cv::FILLED);
    if (kind == 0) {  // a cross
      const int arm = std::max(1, static_cast<int>(radius / 3));
      const int r = static_cast<int>(radius);
      const cv::Point c(static_cast<int>(at.x), static_cast<int>(at.y));
      cv::rectangle(image, cv::Rect(c.x - arm, c.y - r, 2 * arm, 2 * r), glow, cv::FILLED);
      cv::rectangle(image, cv::Rect(c.x - r, c.y - arm, 2 * r, 2 * arm), glow, cv::FILLED);
    } else if (kind == 1) {  // a row of LED letters
      const int letters = random.uniformInt(2, 6);
      for (int k = 0; k < letters; ++k) {
        drawGlowingSpot(image, random, cv::Point2d(at.x + k * radius * 1.2, at.y), radius * 0.45,
                        glow);
      }
    } else {  // one glowing disc: a "walk" signal, a lit button, a neon dot
      drawGlowingSpot(image, random, at, radius * 0.8, glow);
    }
  }
}

// The sun or a headlight in the lens: a large soft bloom and a line of
// coloured ghosts through the middle of the frame.
void drawGlare(cv::Mat& image, Random& random) {
  if (!random.chance(0.5)) return;
  const double sourceX = random.uniform(0.0, image.cols - 1.0);
  const double sourceY = random.uniform(0.0, image.rows * 0.5);
  const cv::Point2d source(sourceX, sourceY);
  const double bloom = image.rows * random.uniform(0.03, 0.12);
  const cv::Scalar sun = quietColour(random, cv::Scalar(240, 245, 248), cv::Scalar(10, 10, 10));
  drawGlowingSpot(image, random, source, bloom, sun);
  const cv::Point2d middle((image.cols - 1) / 2.0, (image.rows - 1) / 2.0);
  const int ghosts = random.uniformInt(2, 6);
  for (int k = 0; k < ghosts; ++k) {
    const double t = random.uniform(0.3, 2.0);
    const cv::Point2d at = source + (middle - source) * t;
    const double radius = spotRadius(random, image) * 1.2;
    const cv::Scalar colour = redOrGreenGlow(random);
    drawGlowingSpot(image, random, at, radius, colour);
  }
}

// A wet road or a shop window mirrors what is above it: a band of the view
// flipped upside down, dimmed and smeared.
void drawReflection(cv::Mat& image, Random& random, const StreetLayout& layout) {
  if (!random.chance(0.5) || layout.roadTop < 8) return;
  const int height = std::min(image.rows - layout.roadTop, layout.roadTop);
  if (height < 4) return;
  const int left = random.uniformInt(0, image.cols / 2);
  const int width = random.uniformInt(image.cols / 8, image.cols - left);
  const cv::Rect above(left, layout.roadTop - height, width, height);
  const cv::Rect below(left, layout.roadTop, width, height);
  cv::Mat flipped;
  cv::flip(image(above), flipped, 0);
  const double sigma = random.uniform(0.5, 4.0);
  cv::GaussianBlur(flipped, flipped, cv::Size(0, 0), sigma * 0.4, sigma);
  const double strength = random.uniform(0.2, 0.6);
  cv::addWeighted(image(below), 1.0 - strength, flipped, strength, 0.0, image(below));
}

}  // namespace

void drawBackgroundClutter(cv::Mat& image, Random& random, const StreetLayout& layout) {
  const int facades = random.uniformInt(0, 3);
  for (int i = 0; i < facades; ++i) drawWindowedFacade(image, random, layout);
  drawSunSpecks(image, random, layout);
  drawStreetLamps(image, random, layout);
  drawCarLights(image, random, layout);
  const int clusters = random.weighted({0.4, 0.35, 0.25});
  for (int i = 0; i < clusters; ++i) drawTailCluster(image, random, layout);
  drawBarrierBoards(image, random, layout);
  drawLitSigns(image, random, layout);
  drawReflection(image, random, layout);
  drawGlare(image, random);
}

void applyDashcam(cv::Mat& image, Random& random) {
  // Colour noise of a small sensor, stronger than a good camera's.
  if (random.chance(0.6)) {
    const double sigma = random.uniform(2.0, 9.0);
    cv::RNG noiseSource(random.seed64());
    cv::Mat noise(image.size(), CV_16SC3);
    noiseSource.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(sigma));
    cv::Mat noisy;
    cv::add(image, noise, noisy, cv::noArray(), CV_8UC3);
    image = noisy;
  }
  // Haze from a windscreen: everything lifted towards a pale veil.
  if (random.chance(0.3)) {
    const double veil = random.uniform(0.05, 0.25);
    const cv::Scalar pale = quietColour(random, cv::Scalar(200, 205, 210), cv::Scalar(20, 20, 20));
    cv::Mat haze(image.size(), image.type(), pale);
    cv::addWeighted(image, 1.0 - veil, haze, veil, 0.0, image);
  }
}

}  // namespace tl::synth
