// Writes the fuzz targets' seed corpora: small drawn street scenes in every
// format the image library writes, classifier files whole, cut and with
// damaged headers, and small label files of every format tl-labels reads
// and of labels.csv.
//
//   make_seed_corpus OUT   writes OUT/TARGET/ for every fuzz target
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "street_scene.h"
#include "temp_dir.h"
#include "tl/core/types.h"
#include "tl/io/classifier_file.h"

namespace {

namespace fs = std::filesystem;

// Ends the program with status 1 at the first file that cannot be written, so callers have no
// result to check; files written before it stay in place.
void write(const fs::path& path, const std::string& bytes) {
  if (!tl::testing::writeFile(path.string(), bytes)) {
    std::fprintf(stderr, "make_seed_corpus: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// One 120 x 90 scene with a red and a green lamp is drawn once and then encoded per extension, so
// the files differ in format and not in subject.
void writePhotographs(const fs::path& folder) {
  using tl::testing::DrawnLight;
  const cv::Mat scene = tl::testing::drawStreetScene(
      {120, 90}, {DrawnLight{tl::LampColour::Red, {20, 12}, 8},
                  DrawnLight{tl::LampColour::Green, {80, 20}, 7}});
  for (const char* extension : {".jpg", ".png", ".bmp", ".webp", ".tiff", ".ppm", ".sr"}) {
    std::vector<uchar> bytes;
    // A format whose encoder returns false is left out, and the run goes on with the next one.
    if (!cv::imencode(extension, scene, bytes)) continue;
    write(folder / (std::string("scene") + extension), {bytes.begin(), bytes.end()});
  }
  // A JPEG header that claims 32768 x 32767 pixels in a few bytes.
  write(folder / "huge-claim.jpg",
        std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x7F\xFF\x80\x00\x03\x01\x22\x00\x02\x11\x01"
                    "\x03\x11\x01\xFF\xD9",
                    23));
}

// Builds the five-classifier set, two of housing length and three of lamp length, plus
// `extraClassifiers` more of three weights each. Nothing is random, so every run gives the same
// values.
tl::ClassifierSet cascadeSet(int extraClassifiers) {
  tl::ClassifierSet set;
  const std::vector<int> lengths = {tl::kHousingFeatureLength, tl::kHousingFeatureLength,
                                    tl::kLampFeatureLength, tl::kLampFeatureLength,
                                    tl::kLampFeatureLength};
  std::vector<int> all = lengths;
  for (int k = 0; k < extraClassifiers; ++k) all.push_back(3);
  // Taken from the full list, so the count agrees with the three vectors filled below: 5 for
  // cascadeSet(0), 6 for cascadeSet(1).
  set.count = static_cast<int32_t>(all.size());
  for (std::size_t k = 0; k < all.size(); ++k) {
    set.lengths.push_back(all[k]);
    set.biases.push_back(0.25f * static_cast<float>(k) - 0.5f);
    std::vector<float> weights;
    // Since 37 % 11 is 4, the remainder visits all eleven values before it repeats, and the
    // weights spread over -0.5 to 0.5. For k = 0 and i = 1 it is 4, which gives 0.4 - 0.5 = -0.1.
    for (int i = 0; i < all[k]; ++i) weights.push_back(static_cast<float>((i * 37 + static_cast<int>(k)) % 11) / 10.0f - 0.5f);
    set.weights.push_back(weights);
  }
  return set;
}

// The cut files and the one with a false count all derive from `whole`, so each differs from a
// well-formed file by one change.
void writeClassifierFiles(const fs::path& folder) {
  const std::string whole = tl::serialiseClassifierSet(cascadeSet(0));
  write(folder / "whole.bin", whole);
  write(folder / "six-classifiers.bin", tl::serialiseClassifierSet(cascadeSet(1)));
  write(folder / "cut-in-weights.bin", whole.substr(0, whole.size() / 2));
  // Ten bytes keep the four-byte count and only six bytes of what follows it.
  write(folder / "cut-in-lengths.bin", whole.substr(0, 10));
  std::string hugeCount = whole;
  // The count is stored low byte first: 0x017D7840 is 25,000,000. Four bytes replace four, so the
  // rest keeps its offsets and the file is far shorter than its count claims.
  hugeCount.replace(0, 4, std::string("\x40\x78\x7D\x01", 4));  // 25,000,000
  write(folder / "huge-count.bin", hugeCount);
}

const char* const kLisaHeader =
    "Filename;Annotation tag;Upper left corner X;Upper left corner Y;Lower right corner X;"
    "Lower right corner Y;Origin file;Origin frame number;Origin track;Origin track frame "
    "number\n";

// Label files as the datasets write them, and with the turns that their
// readers must refuse or count.
void writeLabelFiles(const fs::path& out) {
  // The LISA target's first byte chooses housing ("0") or lamp ("1") boxes.
  const std::string lisaRows = std::string(kLisaHeader) +
                               "dayTraining/dayClip1--00000.jpg;stop;506;354;518;372;c.avi;0;x;0\n"
                               "dayTraining/dayClip1--00000.jpg;goLeft;595;423;613;454;c.avi;0;x;0\r\n"
                               "b.jpg;flashing;1;2;3;4;o;0;t;0\n";
  // The same rows go out under both selector bytes. They mix line ends: the goLeft row ends in CR
  // LF, the others in LF alone.
  write(out / "label_lisa/box.csv", "0" + lisaRows);
  write(out / "label_lisa/bulb.csv", "1" + lisaRows);
  // The first 20 characters of the header are "Filename;Annotation ", so the text holds carriage
  // returns but no line feed at all.
  write(out / "label_lisa/cr-only.csv", "0" + std::string(kLisaHeader).substr(0, 20) + "\ra;b\r");
  // The second box has its corners swapped (x_min 20 above x_max 10, y_min 30 above y_max 1), and
  // the second image has an empty box list.
  write(out / "label_bosch/boxes.yaml",
        "- boxes:\n"
        "  - {label: Green, occluded: false, x_max: 752.25, x_min: 749.0, y_max: 355.75,\n"
        "     y_min: 345.125}\n"
        "  - {label: RedLeft, occluded: true, x_max: 10, x_min: 20, y_max: 1, y_min: 30}\n"
        "  path: ./rgb/train/2015-05-29-15-29-39_arastradero/10648.png\n"
        "- boxes: []\n"
        "  path: ./rgb/train/x/10650.png\n");
  // One written box becomes six: the list anchored as b holds it three times through x, and both
  // images use that list.
  write(out / "label_bosch/aliases.yaml",
        "- path: a.png\n  boxes: &b [&x {label: Red, x_max: 9, x_min: 1, y_max: 20, y_min: 2}, "
        "*x, *x]\n- {path: b.png, boxes: *b}\n");
  write(out / "label_driveu/labels.json",
        R"({"images": [{"image_path": "./Berlin/DE_BBBR667_2015-04-17_k0.tiff",
            "labels": [{"x": 1060, "y": 151, "w": 10, "h": 25, "track_id": "1",
                        "attributes": {"state": "red", "pictogram": "circle",
                                       "occlusion": "not_occluded"}},
                       {"x": 5, "y": 6, "w": 7, "h": 8,
                        "attributes": {"state": "green", "pictogram": "tram"}}]},
           {"image_path": "b.tiff", "labels": []}]})");
  // Annotation 9 refers to image 5, which the images list does not hold, and image 2 has neither a
  // size nor annotations.
  write(out / "label_coco/instances.json",
        R"({"images": [{"id": 1, "file_name": "0001.png", "width": 1280, "height": 720},
                       {"id": 2, "file_name": "0002.png"}],
            "annotations": [{"id": 7, "image_id": 1, "category_id": 2,
                             "bbox": [412.0, 96.5, 18.0, 39.0]},
                            {"id": 8, "image_id": 1, "category_id": 3, "bbox": [1, 2, 3, 4],
                             "iscrowd": 1},
                            {"id": 9, "image_id": 5, "category_id": 2, "bbox": [1, 2, 3, 4]}],
            "categories": [{"id": 2, "name": "red_round"}, {"id": 3, "name": "person"}]})");
  // The second object pads a number with spaces, gives a fractional xmax and writes its flag as a
  // word, where the first has plain whole numbers.
  write(out / "label_voc/0001.xml",
        "<annotation>\n  <filename>0001.jpg</filename>\n"
        "  <size><width>1280</width><height>720</height><depth>3</depth></size>\n"
        "  <object><name>Red</name><difficult>0</difficult>\n"
        "    <bndbox><xmin>413</xmin><ymin>97</ymin><xmax>430</xmax><ymax>135</ymax></bndbox>\n"
        "  </object>\n"
        "  <object><name>GreenLeft</name><occluded>True</occluded>\n"
        "    <bndbox><xmin> 1 </xmin><ymin>1</ymin><xmax>5.5</xmax><ymax>12</ymax></bndbox>\n"
        "  </object>\n</annotation>\n");
  // The last name is quoted because it holds a comma, doubled quotes and a line break, so one row
  // spans two lines. The row of 0002.jpg has a name and six empty fields.
  write(out / "labels_csv/labels.csv",
        "file,x,y,width,height,colour,shape\n0001.jpg,412,96,18,39,red,round\n"
        "0002.jpg,,,,,,\n\"a,\"\"b\"\"\nc.png\",1.5,2,3.25,4,green,left\n");
  // The byte order mark is a literal of its own because a hex escape takes every hex digit after
  // it: joined up, \xBF would swallow the "f" of "file".
  write(out / "labels_csv/spreadsheet.csv",
        "\xEF\xBB\xBF" "file,x,y,width,height,colour,shape\r\n\"a.jpg\",\"1\",2,3,4,off,unknown\r\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seed_corpus OUT\n");
    return 2;
  }
  const fs::path out = argv[1];
  // These names must match the folders used in the calls below and inside writeLabelFiles, which
  // adds its own to `out`. Parent folders are created too, and existing ones are no error.
  for (const char* target : {"photograph", "classifier_file", "label_lisa", "label_bosch",
                             "label_driveu", "label_coco", "label_voc", "labels_csv"})
    fs::create_directories(out / target);
  writePhotographs(out / "photograph");
  writeClassifierFiles(out / "classifier_file");
  writeLabelFiles(out);
  return 0;
}
