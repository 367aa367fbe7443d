// The Python module tl_detect: the detection of tl-detect on one decoded
// photograph, for programs that already hold their photographs in numpy.
//
//   classifiers = tl_detect.load_classifier("parm_for_SVM20141113.bin")
//   for light in tl_detect.detect(image, classifiers):   # H x W x 3 uint8, BGR
//       print(light["colour"], light["shape"], light["x"], light["y"], light["score"])
//
// The results are the lights of tl-detect's detections file for the same
// photograph and classifier file, in the same order and with the same
// scores. The interpreter lock is released while the detection runs.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <opencv2/core.hpp>
#include <string>

#include "tl/core/detection.h"
#include "tl/core/light_type_names.h"
#include "tl/io/classifier_file.h"
#include "tl/version.h"

namespace py = pybind11;

namespace {

tl::ClassifierSet loadClassifier(const std::string& path) {
  tl::ClassifierFileRead read = tl::readClassifierFile(path);
  if (read) return std::move(*read);
  const std::string what = path + ": " + read.reason();
  switch (read.problem().status) {
    case tl::ClassifierFileStatus::Usable:
      break;
    case tl::ClassifierFileStatus::Missing:
      PyErr_SetString(PyExc_FileNotFoundError, what.c_str());
      throw py::error_already_set();
    case tl::ClassifierFileStatus::Unreadable:
      PyErr_SetString(PyExc_OSError, what.c_str());
      throw py::error_already_set();
    case tl::ClassifierFileStatus::Refused:
      break;
  }
  throw py::value_error(what);
}

// A copy of the H x W x 3 uint8 array as a BGR image, whatever its strides.
cv::Mat photographOf(const py::array& image) {
  if (image.dtype().kind() != 'u' || image.itemsize() != 1) {
    throw py::type_error("detect: expected a uint8 array, got dtype " +
                         std::string(py::str(image.dtype())));
  }
  if (image.ndim() != 3 || image.shape(2) != 3) {
    std::string shape = "(";
    for (py::ssize_t i = 0; i < image.ndim(); ++i) {
      shape += (i > 0 ? ", " : "") + std::to_string(image.shape(i));
    }
    throw py::value_error("detect: expected an H x W x 3 array (BGR), got shape " + shape +
                          (image.ndim() == 1 ? ",)" : ")"));
  }
  const auto rows = static_cast<int>(image.shape(0));
  const auto cols = static_cast<int>(image.shape(1));
  cv::Mat photograph(rows, cols, CV_8UC3);
  const auto* base = static_cast<const std::uint8_t*>(image.data());
  const py::ssize_t rowStride = image.strides(0), colStride = image.strides(1),
                    channelStride = image.strides(2);
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* out = photograph.ptr<std::uint8_t>(y);
    for (int x = 0; x < cols; ++x) {
      const std::uint8_t* pixel = base + y * rowStride + x * colStride;
      for (int c = 0; c < 3; ++c) *out++ = pixel[c * channelStride];
    }
  }
  return photograph;
}

py::list detect(const py::array& image, const tl::ClassifierSet& classifiers) {
  const cv::Mat photograph = photographOf(image);
  tl::PhotographDetections found;
  if (!photograph.empty()) {
    py::gil_scoped_release unlocked;
    found = tl::detectTrafficLights(photograph, classifiers);
  }
  py::list lights;
  for (std::size_t i = 0; i < found.detections.size(); ++i) {
    const tl::Detection& d = found.detections[i];
    if (!tl::isLightType(d.lightType)) continue;
    py::dict light;
    light["colour"] = tl::colourName(tl::lampColourOf(d.lightType));
    light["shape"] = tl::shapeName(tl::shapeOf(d.lightType));
    light["x"] = d.x;
    light["y"] = d.y;
    light["width"] = d.width;
    light["height"] = d.height;
    light["score"] = static_cast<double>(i < found.housingScores.size() ? found.housingScores[i]
                                                                        : 0.0f);
    light["category_id"] = d.lightType;
    lights.append(light);
  }
  return lights;
}

}  // namespace

PYBIND11_MODULE(tl_detect, m) {
  m.doc() = "Traffic lights in street photographs: the detection of tl-detect on numpy images.";
  m.attr("__version__") = tl::kVersion;
  py::class_<tl::ClassifierSet>(m, "ClassifierSet",
                                "The five classifiers of a classifier file, as loaded.")
      .def_property_readonly("count", [](const tl::ClassifierSet& set) { return set.count; });
  m.def("load_classifier", &loadClassifier, py::arg("path"),
        "Reads a classifier file. Raises FileNotFoundError, OSError or ValueError with the "
        "reason when it cannot be used.");
  m.def("detect", &detect, py::arg("image"), py::arg("classifiers"),
        "Finds the traffic lights in an H x W x 3 uint8 BGR array (any strides). Returns one dict "
        "per light, in tl-detect's order: colour, shape, x, y, width, height (the housing box), "
        "score (the housing classifier's) and category_id (the light type of the COCO files). "
        "The interpreter lock is released during the detection.");
}
