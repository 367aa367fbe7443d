/*
 * Paints things that a detector could take for a traffic light: cars seen from behind, signs and
 * loose coloured blobs. The two public functions draw how many of each to try, and a helper then
 * picks the size, place and colours of one object from the shared Random and paints it over what
 * is already there, so later objects cover earlier ones. Red and green are used only after a test
 * against keepOut; depending on the helper, a failed test costs the bright paint, a single lamp or
 * the whole object. Shapes may reach past the frame, where OpenCV clips them.
 */
#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "palette.h"
#include "scenery.h"

namespace tl::synth {
namespace {

// The square reaches one pixel further on each side than a disc of this radius, which takes in its
// smoothed edge. Radius 4 gives a side of 11.
cv::Rect around(const cv::Point& centre, int radius) {
  return cv::Rect(centre.x - radius - 1, centre.y - radius - 1, 2 * radius + 3, 2 * radius + 3);
}

// A car seen from behind: body, rear window, plate and two tail lights.
void drawCar(cv::Mat& image, Random& random, const StreetLayout& layout, const KeepOut& keepOut) {
  const int roadHeight = image.rows - layout.roadTop;
  // One number sets both size and position, so cars lower in the frame are also larger. In a frame
  // 1280 wide, depth 0.1 gives a car 102 pixels wide near the top of the road, and depth 1.0 one
  // of 332 whose body ends at the bottom of the frame.
  const double depth = random.uniform(0.1, 1.0);
  const int width = std::max(16, static_cast<int>(image.cols * (0.06 + 0.2 * depth)));
  const int height = width * 45 / 100;
  const int bottom = layout.roadTop + static_cast<int>(roadHeight * depth);
  // Up to a third of the car may be cut off at either side of the frame.
  const int left = random.uniformInt(-width / 3, image.cols - width * 2 / 3);
  const cv::Rect body(left, bottom - height, width, height);

  const cv::Scalar paints[] = {cv::Scalar(230, 230, 230), cv::Scalar(30, 30, 32),
                               cv::Scalar(170, 170, 170), cv::Scalar(110, 110, 110),
                               cv::Scalar(150, 162, 170), cv::Scalar(60, 50, 55)};
  // Dark car backs are common, and their tail lights look most like lamps.
  const int paintIndex = random.weighted({0.15, 0.3, 0.15, 0.1, 0.1, 0.2});
  cv::Scalar paint = quietColour(random, paints[paintIndex], cv::Scalar(20, 20, 20));
  // The whole body must be clear before it may turn red or green. Otherwise the car is still drawn
  // in its quiet paint, even across a zone, because the traffic lights are painted over it later.
  if (random.chance(0.2) && keepOut.clear(body)) {
    paint = random.chance(0.6) ? distractorRed(random) : distractorGreen(random);
  }
  cv::rectangle(image, body, paint, cv::FILLED);
  const cv::Rect rearWindow(left + width / 6, body.y + height / 10, width * 2 / 3, height * 3 / 10);
  cv::rectangle(image, rearWindow,
                quietColour(random, cv::Scalar(50, 45, 40), cv::Scalar(15, 15, 15)), cv::FILLED);
  const cv::Rect plate(left + width * 2 / 5, body.y + height * 6 / 10, width / 5, height / 6 + 1);
  cv::rectangle(image, plate,
                quietColour(random, cv::Scalar(225, 225, 225), cv::Scalar(20, 20, 20)), cv::FILLED);

  const int lampWidth = std::max(3, width / random.uniformInt(6, 10));
  const int lampHeight = std::max(3, static_cast<int>(lampWidth * random.uniform(0.5, 1.3)));
  const cv::Scalar tail = distractorRed(random);
  const int lampY = body.y + height * 45 / 100;
  const bool round = random.chance(0.4);
  // The two lamps mirror each other, each a twentieth of the width in from its side. They are
  // tested one by one, so a car partly in front of a zone can keep a single tail light.
  for (const int x : {left + width / 20, left + width - width / 20 - lampWidth}) {
    const cv::Rect lamp(x, lampY, lampWidth, lampHeight);
    // The longer side serves as the radius, so the tested square is about twice the lamp's size: a
    // lamp of 10 by 6 needs 23 by 23 free pixels.
    if (!keepOut.clear(around(cv::Point(x + lampWidth / 2, lampY + lampHeight / 2),
                              std::max(lampWidth, lampHeight)))) {
      continue;
    }
    if (round) {
      cv::ellipse(image, cv::Point(x + lampWidth / 2, lampY + lampHeight / 2),
                  cv::Size(lampWidth / 2, lampHeight / 2), 0, 0, 360, tail, cv::FILLED,
                  cv::LINE_AA);
    } else {
      cv::rectangle(image, lamp, tail, cv::FILLED);
    }
    // A lit brake light: a brighter, washed-out middle.
    if (random.chance(0.4)) {
      // Drawn anew for each lamp, so one lamp of a pair may be lit and the other not, or both to a
      // different degree.
      const cv::Scalar core = mix(tail, cv::Scalar(200, 200, 255), random.uniform(0.3, 0.8));
      cv::ellipse(image, cv::Point(x + lampWidth / 2, lampY + lampHeight / 2),
                  cv::Size(std::max(1, lampWidth / 4), std::max(1, lampHeight / 4)), 0, 0, 360,
                  core, cv::FILLED, cv::LINE_AA);
    }
  }
  // The third brake light, high in the middle.
  if (random.chance(0.3)) {
    // On a body 100 rows high this light covers rows 5 to 11 and so crosses the upper edge of the
    // rear window, which starts at row 10.
    const cv::Rect high(left + width * 2 / 5, body.y + height / 20, width / 5,
                        std::max(2, height / 14));
    if (keepOut.clear(around(cv::Point(high.x + high.width / 2, high.y), high.width))) {
      cv::rectangle(image, high, tail, cv::FILLED);
    }
  }
  // The wheels hang below the body's bottom row, so a car at the very bottom of the frame shows
  // none.
  cv::rectangle(image, cv::Rect(left + width / 12, bottom, width / 6, std::max(2, height / 8)),
                cv::Scalar(20, 20, 20), cv::FILLED);
  cv::rectangle(
      image,
      cv::Rect(left + width - width / 12 - width / 6, bottom, width / 6, std::max(2, height / 8)),
      cv::Scalar(20, 20, 20), cv::FILLED);
}

// A road sign on a pole: no-entry disc, prohibition ring, stop octagon,
// green direction board or green cross.
void drawSign(cv::Mat& image, Random& random, const StreetLayout& layout, const KeepOut& keepOut) {
  // Sizes are meant for 720 rows and scale with the frame: a radius of 40 becomes 20 in a frame of
  // 360 rows. The floor of 4 keeps the parts of the face from shrinking to nothing.
  const double scale = image.rows / 720.0;
  const int radius = std::max(4, static_cast<int>(random.uniformInt(6, 40) * scale));
  const int y = random.uniformInt(image.rows / 8, std::max(image.rows / 8, layout.roadTop));
  const int x = random.uniformInt(0, image.cols - 1);
  const cv::Point centre(x, y);
  // Half as much again as the radius, because the direction board, the widest face, is three radii
  // wide. Only the face is tested; the pole is a quiet grey and may run down through a zone.
  const cv::Rect face = around(centre, radius * 3 / 2);
  if (!keepOut.clear(face)) return;

  const cv::Scalar metal = quietColour(random, cv::Scalar(125, 125, 125), cv::Scalar(30, 30, 30));
  // Painted before the face, which then covers the pole's upper end.
  cv::rectangle(image,
                cv::Rect(centre.x - std::max(1, radius / 6), centre.y, std::max(2, radius / 3),
                         image.rows - centre.y),
                metal, cv::FILLED);
  const cv::Scalar white = quietColour(random, cv::Scalar(230, 230, 230), cv::Scalar(20, 20, 20));
  switch (random.uniformInt(0, 4)) {
    case 0:  // no entry
      cv::circle(image, centre, radius, distractorRed(random), cv::FILLED, cv::LINE_AA);
      cv::rectangle(image,
                    cv::Rect(centre.x - radius * 2 / 3, centre.y - radius / 6, radius * 4 / 3,
                             std::max(1, radius / 3)),
                    white, cv::FILLED);
      break;
    case 1:  // prohibition ring
      cv::circle(image, centre, radius, distractorRed(random), cv::FILLED, cv::LINE_AA);
      cv::circle(image, centre, radius * 3 / 4, white, cv::FILLED, cv::LINE_AA);
      break;
    case 2: {  // stop
      std::vector<cv::Point> octagon;
      for (int k = 0; k < 8; ++k) {
        // The constant is an eighth of a turn, and the added half step puts the corners at 22.5,
        // 67.5 degrees and so on, which gives the octagon a flat top instead of a point. With
        // radius 40 the first corner lies 36 right of and 15 below the centre.
        const double angle = (k + 0.5) * 0.7853981633974483;
        octagon.emplace_back(centre.x + static_cast<int>(radius * std::cos(angle)),
                             centre.y + static_cast<int>(radius * std::sin(angle)));
      }
      cv::fillConvexPoly(image, octagon, distractorRed(random), cv::LINE_AA);
      break;
    }
    case 3: {  // direction board with lines of white text
      const cv::Rect board(centre.x - radius * 3 / 2, centre.y - radius, radius * 3, radius * 2);
      cv::rectangle(image, board, distractorGreen(random), cv::FILLED);
      for (int line = 0; line < 2; ++line) {
        // Both lines start at the same left edge and end at a random place. With radius 20 the
        // board is 60 by 40, and its lines start 6 and 26 rows down, 5 rows thick and 30 to 50
        // pixels long.
        cv::rectangle(image,
                      cv::Rect(board.x + radius / 4, board.y + radius / 3 + line * radius,
                               board.width - radius / 2 - random.uniformInt(0, radius),
                               std::max(1, radius / 4)),
                      white, cv::FILLED);
      }
      break;
    }
    default: {  // green cross
      const cv::Scalar green = distractorGreen(random);
      const int arm = std::max(1, radius / 3);
      cv::rectangle(image, cv::Rect(centre.x - arm, centre.y - radius, 2 * arm, 2 * radius), green,
                    cv::FILLED);
      cv::rectangle(image, cv::Rect(centre.x - radius, centre.y - arm, 2 * radius, 2 * arm), green,
                    cv::FILLED);
      break;
    }
  }
}

// A loose red or green thing: a ball, a bag, a coat, a lamp in a window.
void drawBlob(cv::Mat& image, Random& random, const KeepOut& keepOut) {
  const double scale = image.rows / 720.0;
  const int radius = std::max(3, static_cast<int>(random.uniformInt(3, 25) * scale));
  const int y = random.uniformInt(0, image.rows - 1);
  const int x = random.uniformInt(0, image.cols - 1);
  const cv::Point centre(x, y);
  // A rejected blob is dropped, not moved, so crowded frames end up with fewer of them.
  if (!keepOut.clear(around(centre, radius))) return;
  const cv::Scalar colour = random.chance(0.5) ? distractorRed(random) : distractorGreen(random);
  if (random.chance(0.5)) {
    cv::circle(image, centre, radius, colour, cv::FILLED, cv::LINE_AA);
  } else {
    const int height = std::max(2, static_cast<int>(radius * random.uniform(0.6, 1.6)));
    cv::rectangle(image, cv::Rect(centre.x - radius, centre.y - height, 2 * radius, 2 * height),
                  colour, cv::FILLED);
  }
}

// A car close by seen from behind, as a dashcam in traffic sees it: a dark
// or grey back with its rear window, a number plate of dark letters (and
// often a blue band at its left) and a pair of tail lights, dim red lenses or
// lit ones burnt out towards white. Its plate and lights are a row of bright
// and dark patches on a dark body, as a head of three lamps side by side.
void drawCarRear(cv::Mat& image, Random& random, const StreetLayout& layout, const KeepOut& keepOut) {
  const int width = std::max(24, static_cast<int>(image.cols * random.uniform(0.12, 0.45)));
  const int height = width * random.uniformInt(45, 70) / 100;
  const int roadHeight = std::max(1, image.rows - layout.roadTop);
  // The car stands at least a third of the way down the road, and up to a third of its height may
  // lie below the frame. With 720 rows, roadTop 420 and a height of 150, bottom falls between 520
  // and 770.
  const int bottom = layout.roadTop + random.uniformInt(roadHeight / 3, roadHeight + height / 3);
  const int left = random.uniformInt(-width / 4, image.cols - width * 3 / 4);
  const cv::Rect body(left, bottom - height, width, height);
  // Window, plate and lamps all lie within the body, so this one test covers them. Unlike drawCar,
  // a car that overlaps a zone is left out altogether.
  if (!keepOut.clear(body)) return;
  const cv::Scalar paints[] = {cv::Scalar(28, 28, 30), cv::Scalar(60, 58, 58),
                               cv::Scalar(110, 110, 112), cv::Scalar(170, 170, 172),
                               cv::Scalar(70, 50, 40)};
  const cv::Scalar paint =
      quietColour(random, paints[random.weighted({0.35, 0.25, 0.15, 0.15, 0.1})], cv::Scalar(15, 15, 15));
  cv::rectangle(image, body, paint, cv::FILLED);
  cv::rectangle(image, cv::Rect(left + width / 8, body.y + height / 12, width * 3 / 4, height * 3 / 10),
                quietColour(random, cv::Scalar(45, 42, 40), cv::Scalar(15, 15, 15)), cv::FILLED);

  // The plate: about 4.7 times as wide as tall.
  const int plateWidth = std::max(8, static_cast<int>(width * random.uniform(0.25, 0.36)));
  const int plateHeight = std::max(3, plateWidth * 10 / 47);
  // The plate is shifted by up to a twentieth of the car's width from the middle. Its top lies at
  // 55 to 72 percent of the height and the lamps' top at 38 to 55 percent, so the plate never
  // starts above the lamps.
  const cv::Rect plate(left + (width - plateWidth) / 2 + random.uniformInt(-width / 20, width / 20),
                       body.y + height * random.uniformInt(55, 72) / 100, plateWidth, plateHeight);
  const double light = random.uniform(0.55, 1.0);  // plates in shade look grey
  cv::rectangle(image, plate,
                quietColour(random, cv::Scalar(228, 228, 228) * light, cv::Scalar(15, 15, 15)),
                cv::FILLED);
  // From here on x is the left edge of the next glyph; the band, if there is one, pushes it to the
  // right.
  int x = plate.x + std::max(1, plateWidth / 30);
  if (random.chance(0.7)) {
    const int band = std::max(1, plateWidth / 11);
    // Dimmed by the same factor as the plate, so both appear to be in the same shade.
    cv::rectangle(image, cv::Rect(plate.x, plate.y, band, plate.height),
                  cv::Scalar(150, 60, 20) * light, cv::FILLED);
    x += band;
  }
  const cv::Scalar ink = quietColour(random, cv::Scalar(30, 30, 30), cv::Scalar(15, 15, 15));
  const int glyphWidth = std::max(1, plateWidth / 12);
  const int stroke = std::max(1, plateHeight / 6);
  // Stops before a glyph would touch the plate's right edge. A plate 120 wide has glyphs 10 wide,
  // set 13 apart, or 23 where a wider space is drawn. A glyph left out still takes up its place,
  // and x grows by at least 2 each time, so the loop ends.
  while (x + glyphWidth < plate.x + plate.width - 1) {
    if (random.chance(0.85)) {
      const cv::Rect glyph(x, plate.y + plateHeight / 6, glyphWidth, std::max(1, plateHeight * 2 / 3));
      // An outlined box, a cross or one upright stroke: enough to look like dark letters from a
      // distance without spelling anything.
      const int form = random.uniformInt(0, 2);
      if (form == 0) {
        cv::rectangle(image, glyph, ink, stroke);
      } else if (form == 1) {
        cv::line(image, glyph.tl(), glyph.br(), ink, stroke);
        cv::line(image, cv::Point(glyph.x, glyph.y + glyph.height), cv::Point(glyph.x + glyph.width, glyph.y),
                 ink, stroke);
      } else {
        cv::rectangle(image, cv::Rect(glyph.x + glyph.width / 3, glyph.y, stroke, glyph.height), ink,
                      cv::FILLED);
      }
    }
    x += glyphWidth + std::max(1, glyphWidth / 3) + (random.chance(0.15) ? glyphWidth : 0);
  }

  const int lampWidth = std::max(3, static_cast<int>(width * random.uniform(0.08, 0.2)));
  const int lampHeight = std::max(2, static_cast<int>(lampWidth * random.uniform(0.3, 1.0)));
  const int lampY = body.y + height * random.uniformInt(38, 55) / 100;
  // Mixing in up to 60 percent of the body paint dulls the lens, as unlit tail lights look.
  const cv::Scalar lens = mix(distractorRed(random), paint, random.uniform(0.0, 0.6));
  const bool lit = random.chance(0.5);
  // Worked out for unlit cars as well, so the number of random draws does not depend on `lit`.
  // Both lamps share it and therefore match, unlike those in drawCar.
  const cv::Scalar burnt = mix(lens, cv::Scalar(220, 215, 250), random.uniform(0.3, 0.9));
  for (const int lampX : {left + width / 30, left + width - width / 30 - lampWidth}) {
    const cv::Rect lamp(lampX, lampY, lampWidth, lampHeight);
    cv::rectangle(image, lamp, lens, cv::FILLED);
    if (lit) {
      cv::ellipse(image, cv::Point(lampX + lampWidth / 2, lampY + lampHeight / 2),
                  cv::Size(std::max(1, lampWidth / 3), std::max(1, lampHeight / 3)), 0, 0, 360, burnt,
                  cv::FILLED, cv::LINE_AA);
    }
  }
  // Darkens the lowest eighth of the body, as a bumper in shade.
  cv::rectangle(image, cv::Rect(left, bottom - height / 8, width, height / 8),
                mix(paint, cv::Scalar(0, 0, 0), 0.5), cv::FILLED);
}

}  // namespace

void drawCarRears(cv::Mat& image, Random& random, const StreetLayout& layout,
                  const KeepOut& keepOut) {
  // With 20 rows of road or fewer no car is drawn. Each car gets one try, so those that hit a zone
  // leave fewer than the number drawn here, possibly none.
  if (image.rows - layout.roadTop <= 20) return;
  const int cars = random.uniformInt(1, 3);
  for (int i = 0; i < cars; ++i) drawCarRear(image, random, layout, keepOut);
}

// Signs and blobs are painted after the cars and may cover them. They do not depend on the room
// left for the road, so even a frame without space for cars can get them. Every count may be zero,
// and a call may add nothing at all.
void drawStreetObjects(cv::Mat& image, Random& random, const StreetLayout& layout,
                       const KeepOut& keepOut) {
  if (image.rows - layout.roadTop > 20) {
    const int cars = random.uniformInt(0, 4);
    for (int i = 0; i < cars; ++i) drawCar(image, random, layout, keepOut);
  }
  const int signs = random.uniformInt(0, 3);
  for (int i = 0; i < signs; ++i) drawSign(image, random, layout, keepOut);
  const int blobs = random.uniformInt(0, 5);
  for (int i = 0; i < blobs; ++i) drawBlob(image, random, keepOut);
}

}  // namespace tl::synth
