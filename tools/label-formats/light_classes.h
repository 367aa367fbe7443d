// The class names of the public traffic light datasets, as the colour and
// shape words of labels.csv.
#pragma once

#include <optional>
#include <string>

namespace tl {

struct LightClass {
  std::string colour;  // red, green, yellow, off or unknown
  std::string shape;   // round, left, up, right or unknown
};

// The colour and shape of a class name of LISA ("stopLeft"), Bosch
// ("GreenStraight"), COCO or Pascal VOC files, or of this project's own
// light types ("green_up"). Case, blanks, '-' and '_' do not matter. None
// for a name that is not in the table.
std::optional<LightClass> lightClassNamed(const std::string& name);

// The colour and shape of a DriveU light from its "state" and "pictogram"
// attributes; none for a state that is not in the table. Pictograms of
// lamps for trams, pedestrians or bicycles give "unknown" and set
// `notForCars`.
std::optional<LightClass> driveuLightClass(const std::string& state, const std::string& pictogram,
                                           bool& notForCars);

}  // namespace tl
