// The readers of the public datasets' label files, on small files written
// from each format's documentation.
#include "label_conversion.h"

#include <gtest/gtest.h>

#include "coco_ground_truth.h"
#include "light_classes.h"
#include "run_tool.h"
#include "temp_dir.h"

namespace tl {
namespace {

const char* const kLisaHeader =
    "Filename;Annotation tag;Upper left corner X;Upper left corner Y;Lower right corner X;"
    "Lower right corner Y;Origin file;Origin frame number;Origin track;Origin track frame "
    "number\n";

// One label file and the rows it must become. The expected rows leave out the header, which the
// test puts in front.
struct FormatCase {
  const char* what;
  LabelFormat format;
  std::string text;
  std::string expected;  // labels.csv rows after the header
};

// Whatever the format, a box ends as a left column, a top row, a width and a height in whole
// pixels. Corners are rounded first and the size is their difference, so a size can differ from
// the rounded original size.
TEST(LabelFormats, ConvertEachFormat) {
  // Halves round to even: the Bosch corners 4.5 and 10.5 become 4 and 10, a width of 6. Pascal VOC
  // counts pixels from 1 and includes the last one, so 413 to 430 becomes column 412 with width
  // 430 - 412 = 18. For the first LISA lamp, side 10 gives a housing 20 wide centred on column
  // 105, hence 95, and its top lies half a lamp above 200, hence 195. The green lamp's housing
  // ends half a lamp below 210, at 215, hence 215 - 43 = 172.
  const FormatCase cases[] = {
      {"LISA housing boxes", LabelFormat::LisaBox,
       std::string(kLisaHeader) +
           "dayTraining/dayClip1--00000.jpg;stop;506;354;518;372;dayClip1/x.avi;0;x;0\n"
           "dayTraining/dayClip1--00000.jpg;goForward;595;423;613;454;dayClip1/x.avi;0;x;0\n"
           "dayTraining/dayClip1--00001.jpg;warningLeft;10;20;16;32;dayClip1/x.avi;1;x;1\r\n",
       "dayTraining/dayClip1--00000.jpg,506,354,12,18,red,round\n"
       "dayTraining/dayClip1--00000.jpg,595,423,18,31,green,up\n"
       "dayTraining/dayClip1--00001.jpg,10,20,6,12,yellow,left\n"},
      {"LISA with a lone CR at each line end", LabelFormat::LisaBox,
       std::string(kLisaHeader).replace(std::string(kLisaHeader).size() - 1, 1, "\r") +
           "a.jpg;stop;506;354;518;372;o;0;x;0\rb.jpg;go;1;2;3;4;o;0;x;0\r",
       "a.jpg,506,354,12,18,red,round\n"
       "b.jpg,1,2,2,2,green,round\n"},
      // A lamp of side 10 becomes a housing 2 lamps wide and 4.3 tall, the
      // red lamp near its top, the green one near its bottom.
      {"LISA lamp boxes", LabelFormat::LisaBulb,
       std::string(kLisaHeader) + "a.jpg;stop;100;200;110;210;o;0;t;0\n" +
           "a.jpg;goLeft;100;200;110;210;o;0;t;0\n" +
           "a.jpg;go;1275;955;1279;959;o;0;t;0\n",
       "a.jpg,95,195,20,43,red,round\n"
       "a.jpg,95,172,20,43,green,left\n"
       "a.jpg,1273,944,6,15,green,round\n"},  // clamped short of the last column and row
      {"Bosch YAML", LabelFormat::Bosch,
       "- boxes:\n"
       "  - {label: Green, occluded: false, x_max: 752.25, x_min: 749.0, y_max: 355.75,\n"
       "     y_min: 345.125}\n"
       "  - {label: RedLeft, occluded: true, x_max: 10.5, x_min: 4.5, y_max: 30, y_min: 12}\n"
       "  path: ./rgb/train/2015-05-29-15-29-39_arastradero/10648.png\n"
       "- boxes: []\n"
       "  path: ./rgb/train/2015-05-29-15-29-39_arastradero/10650.png\n"
       "- boxes:\n"
       "  - {label: GreenStraight, occluded: false, x_max: 1270.0, x_min: 1290.0, y_max: 20,\n"
       "     y_min: 5}\n"
       "  - {label: RedStraightLeft, occluded: false, x_max: 30, x_min: 20, y_max: 40,\n"
       "     y_min: 20}\n"
       "  path: ./rgb/train/b/1.png\n",
       "rgb/train/2015-05-29-15-29-39_arastradero/10648.png,749,345,3,11,green,round\n"
       "rgb/train/2015-05-29-15-29-39_arastradero/10648.png,4,12,6,18,unknown,unknown\n"
       "rgb/train/2015-05-29-15-29-39_arastradero/10650.png,,,,,,\n"
       "rgb/train/b/1.png,1270,5,9,15,green,up\n"  // swapped, clamped to column 1279
       "rgb/train/b/1.png,20,20,10,20,red,unknown\n"},
      {"DriveU v2 JSON", LabelFormat::DriveU,
       R"({"images": [
            {"image_path": "/data/DTLD/Berlin/Berlin1/2015-04-17_10-50-05/DE_BBBR667_k0.tiff",
             "time_stamp": 1.0,
             "labels": [
               {"x": 1060, "y": 151, "w": 10, "h": 25, "unique_id": 1, "track_id": "a",
                "attributes": {"state": "red", "pictogram": "circle",
                               "occlusion": "not_occluded", "direction": "front"}},
               {"x": 5, "y": 6, "w": 7, "h": 19, "unique_id": 2, "track_id": "b",
                "attributes": {"state": "green", "pictogram": "arrow_right",
                               "occlusion": "not_occluded"}},
               {"x": 50, "y": 60, "w": 7, "h": 19, "unique_id": 3, "track_id": "c",
                "attributes": {"state": "red", "pictogram": "pedestrian",
                               "occlusion": "not_occluded"}},
               {"x": 70, "y": 60, "w": 7, "h": 19, "unique_id": 4, "track_id": "d",
                "attributes": {"state": "red_yellow", "pictogram": "arrow_straight",
                               "occlusion": "occluded"}}]},
            {"image_path": "/data/DTLD/Berlin/Berlin1/2015-04-17_10-50-05/DE_BBBR668_k0.tiff",
             "labels": []}]})",
       "/data/DTLD/Berlin/Berlin1/2015-04-17_10-50-05/DE_BBBR667_k0.tiff,1060,151,10,25,red,round\n"
       "/data/DTLD/Berlin/Berlin1/2015-04-17_10-50-05/DE_BBBR667_k0.tiff,5,6,7,19,green,right\n"
       "/data/DTLD/Berlin/Berlin1/2015-04-17_10-50-05/DE_BBBR667_k0.tiff,50,60,7,19,unknown,unknown\n"
       "/data/DTLD/Berlin/Berlin1/2015-04-17_10-50-05/DE_BBBR667_k0.tiff,70,60,7,19,unknown,up\n"
       "/data/DTLD/Berlin/Berlin1/2015-04-17_10-50-05/DE_BBBR668_k0.tiff,,,,,,\n"},
      {"COCO JSON", LabelFormat::Coco,
       R"({"images": [{"id": 3, "file_name": "b.png", "width": 640, "height": 480},
                      {"id": 1, "file_name": "a.png", "width": 640, "height": 480}],
           "annotations": [
             {"id": 1, "image_id": 1, "category_id": 10, "bbox": [412.0, 96.5, 18.0, 39.0]},
             {"id": 2, "image_id": 1, "category_id": 1, "bbox": [1, 1, 50, 100]},
             {"id": 3, "image_id": 1, "category_id": 6, "bbox": [5, 6, 7, 8]},
             {"id": 4, "image_id": 1, "category_id": 8, "bbox": [9, 9, 9, 9]}],
           "categories": [{"id": 1, "name": "person"}, {"id": 6, "name": "green_left"},
                          {"id": 8, "name": "red_up"}, {"id": 10, "name": "traffic light"}]})",
       "b.png,,,,,,\n"
       "a.png,412,96,18,40,unknown,unknown\n"  // corners 96.5 and 135.5, halves to even
       "a.png,5,6,7,8,green,left\n"
       "a.png,9,9,9,9,red,up\n"},
      {"Pascal VOC XML", LabelFormat::PascalVoc,
       "<annotation>\n"
       "  <folder>lights</folder>\n"
       "  <filename>0001.jpg</filename>\n"
       "  <size><width>1280</width><height>720</height><depth>3</depth></size>\n"
       "  <object><name>Red</name><difficult>0</difficult>\n"
       "    <bndbox><xmin>413</xmin><ymin>97</ymin><xmax>430</xmax><ymax>135</ymax></bndbox>\n"
       "  </object>\n"
       "  <object><name>GreenLeft</name><occluded>True</occluded>\n"
       "    <bndbox><xmin>1</xmin><ymin>1</ymin><xmax>5.5</xmax><ymax>12</ymax></bndbox>\n"
       "  </object>\n"
       "  <object><name>car</name>\n"
       "    <bndbox><xmin>1</xmin><ymin>1</ymin><xmax>50</xmax><ymax>50</ymax></bndbox>\n"
       "  </object>\n"
       "</annotation>\n",
       "0001.jpg,412,96,18,39,red,round\n"
       "0001.jpg,0,0,6,12,unknown,unknown\n"},
  };
  // The cases also fix what happens to lights that do not map plainly. An occluded Bosch or VOC
  // light keeps its box but becomes unknown in colour and shape, and so does a DriveU pedestrian
  // light. Objects such as "person" and "car" give no row. A Bosch, DriveU or COCO photograph
  // without lights keeps a row with empty fields, so it is not lost from the set. Photographs
  // follow the order in the file: COCO's b.png with id 3 comes before a.png with id 1.
  for (const FormatCase& c : cases) {
    Conversion conversion;
    std::string error;
    // ASSERT ends the test at the first file that does not convert, since its rows would mean
    // nothing.
    ASSERT_TRUE(convertLabelText(c.format, c.text, ConversionOptions{}, conversion, error))
        << c.what << ": " << error;
    EXPECT_EQ(formatLabels(conversion.rows),
              std::string("file,x,y,width,height,colour,shape\n") + c.expected)
        << c.what;
  }
}

TEST(LabelFormats, CountWhatTheyLeaveOut) {
  Conversion conversion;
  std::string error;
  ASSERT_TRUE(convertLabelText(LabelFormat::LisaBox,
                               std::string(kLisaHeader) + "a.jpg;flashing;1;2;3;4;o;0;t;0\n" +
                                   "a.jpg;flashing;1;2;3;4;o;0;t;0\n" + "a.jpg;stop;5;5;5;9;o;0;t;0\n",
                               ConversionOptions{}, conversion, error))
      << error;
  EXPECT_TRUE(conversion.rows.empty());
  EXPECT_EQ(conversion.unmappedClasses, (std::map<std::string, int64_t>{{"flashing", 2}}));
  ASSERT_EQ(conversion.skipped.size(), 1u);
  EXPECT_EQ(conversion.skipped[0], "line 4: empty box");

  // An annotation of a photograph the file does not list has no row to go
  // into: left out, and said.
  Conversion orphan;
  ASSERT_TRUE(convertLabelText(
      LabelFormat::Coco,
      R"({"images": [{"id": 1, "file_name": "a.png"}],
          "annotations": [{"image_id": 1, "category_id": 2, "bbox": [1, 2, 3, 4]},
                          {"image_id": 9, "category_id": 2, "bbox": [1, 2, 3, 4]}],
          "categories": [{"id": 2, "name": "red_round"}]})",
      ConversionOptions{}, orphan, error))
      << error;
  EXPECT_EQ(formatLabels(orphan.rows), "file,x,y,width,height,colour,shape\na.png,1,2,3,4,red,round\n");
  // Entries are counted from 1, so the second annotation is entry 2. The first one is still
  // converted: one stray annotation does not spoil the file.
  EXPECT_EQ(orphan.skipped,
            (std::vector<std::string>{"\"annotations\" entry 2: image_id 9 names no photograph"}));

  // By default an occluded Bosch light is written as unknown. With keepOccluded it stays red and
  // round, and nothing is counted in writtenAsUnknown. baseNames cuts the path down to 7.png.
  ConversionOptions keep;
  keep.keepOccluded = true;
  keep.baseNames = true;
  Conversion kept;
  ASSERT_TRUE(convertLabelText(LabelFormat::Bosch,
                               "- boxes:\n  - {label: Red, occluded: true, x_max: 9, x_min: 1, "
                               "y_max: 20, y_min: 2}\n  path: ./rgb/train/x/7.png\n",
                               keep, kept, error))
      << error;
  EXPECT_EQ(formatLabels(kept.rows), "file,x,y,width,height,colour,shape\n7.png,1,2,8,18,red,round\n");
  EXPECT_TRUE(kept.writtenAsUnknown.empty());
}

// `depth` lists inside each other, as a JSON text.
std::string nestedLists(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Bosch photographs that all name one list of boxes, each box an alias of
// one: rows grow with the product of the two counts, the text with their sum.
std::string boschAliasesOfAliases(int photographs, int boxesEach) {
  // The first photograph defines both anchors: &box on its one written box and &boxes on the whole
  // list. An alias can only refer to an anchor that came before it, so this entry has to stand
  // first.
  std::string text = "- path: a.png\n  boxes: &boxes [&box {label: Red, x_max: 9, x_min: 1, "
                     "y_max: 20, y_min: 2}";
  // Both loops start at 1 because the text above already holds the first box and the first
  // photograph.
  for (int b = 1; b < boxesEach; ++b) text += ", *box";
  text += "]\n";
  for (int p = 1; p < photographs; ++p) text += "- {path: a.png, boxes: *boxes}\n";
  return text;
}

// A refused file must return false and give a message that leads to the place: a line for the text
// formats, an entry or photograph name for JSON where one is known.
TEST(LabelFormats, RejectMalformedFilesWithTheLine) {
  // The expected text is just the start of the message, since the rest may be a parser's own
  // wording. The ids 1.7 and 1.2 would both become 1 if they were cut to whole numbers, and two
  // photographs would merge. The 200000 nested lists would exhaust the stack of a reader that
  // recursed without a limit, hence the bound of 64 levels. The Bosch aliases ask for 2000 x 2000
  // = 4000000 rows from a text of about 74 kilobytes. The header with commas is a single field
  // when split at semicolons, so no column is called "Filename".
  const struct {
    LabelFormat format;
    std::string text;
    std::string expectedStart;
  } cases[] = {
      {LabelFormat::Coco, R"({"images": null, "annotations": []})",
       "\"images\" is null, not a list"},
      {LabelFormat::Coco, R"({"images": [], "annotations": {}})",
       "\"annotations\" is object, not a list"},
      {LabelFormat::Coco,
       R"({"images": [{"id": 1.7, "file_name": "a.png"}, {"id": 1.2, "file_name": "b.png"}],
           "annotations": []})",
       "\"images\" entry 1: \"id\" is 1.7, not a whole number"},
      {LabelFormat::Coco,
       R"({"images": [{"id": 1, "file_name": "a.png"}],
           "annotations": [{"image_id": "1", "category_id": 2, "bbox": [1, 2, 3, 4]}]})",
       "\"annotations\" entry 1: \"image_id\" is \"1\", not a whole number"},
      {LabelFormat::Coco,
       R"({"images": [], "annotations": [], "categories": )" + nestedLists(200000) + "}",
       "values nested deeper than 64 levels"},
      {LabelFormat::DriveU, R"({"images": [{"image_path": "a.tiff", "labels": )" +
                                nestedLists(200000) + "}]}",
       "values nested deeper than 64 levels"},
      {LabelFormat::DriveU, R"({"images": [{"image_path": "a.tiff", "labels": null}]})",
       "a.tiff: \"labels\" is null, not a list"},
      {LabelFormat::Bosch, "- path: a.png\n  boxes: 5\n", "line 2: \"boxes\" is not a list"},
      {LabelFormat::Bosch, boschAliasesOfAliases(2000, 2000),
       "line 2: more photographs and boxes than"},
      {LabelFormat::PascalVoc,
       "<annotation><filename>a.jpg</filename>\n<object><name>Red</name><bndbox>\n"
       "<xmin>413abc</xmin><ymin>97</ymin><xmax>430</xmax><ymax>135</ymax></bndbox></object>"
       "</annotation>",
       "line 3: <xmin> \"413abc\" is not a number"},
      {LabelFormat::PascalVoc,
       "<annotation><filename>a.jpg</filename>\n<object><name>Red</name><bndbox>\n"
       "<xmin>1</xmin><ymin>0x87</ymin><xmax>430</xmax><ymax>135</ymax></bndbox></object>"
       "</annotation>",
       "line 3: <ymin> \"0x87\" is not a number"},
      {LabelFormat::LisaBox, "Filename,Annotation tag\n", "line 1: no column \"Filename\""},
      {LabelFormat::LisaBox, std::string(kLisaHeader) + "a.jpg;stop;1;2\n",
       "line 2: expected at least 5 fields, found 4"},
      {LabelFormat::LisaBulb, std::string(kLisaHeader) + "a.jpg;stop;1;2;x;4;o;0;t;0\n",
       "line 2: bad Lower right corner X \"x\""},
      {LabelFormat::Bosch, "- boxes: [\n", "line 2"},
      {LabelFormat::Bosch, "path: a.png\n", "expected a list of photographs"},
      {LabelFormat::DriveU, "{\"images\": 3}", "expected an object with a list \"images\""},
      {LabelFormat::Coco, "{\"images\": []", "[json.exception.parse_error"},
      {LabelFormat::PascalVoc, "<annotation>\n<filename>a.jpg</filename>\n<object>", "line 3"},
      {LabelFormat::PascalVoc, "<annotation/>", "expected <annotation> with a <filename>"},
  };
  for (const auto& c : cases) {
    Conversion conversion;
    std::string error;
    EXPECT_FALSE(convertLabelText(c.format, c.text, ConversionOptions{}, conversion, error))
        << c.text;
    // Searching backwards from position 0 can match at position 0 alone, so this tests for a
    // prefix without scanning the message.
    EXPECT_EQ(error.rfind(c.expectedStart, 0), 0u) << "got \"" << error << "\" for " << c.text;
  }
}

// The name settles the CSV, YAML and XML formats, with the case of the extension ignored, so empty
// content is enough for them. Both JSON formats have a list "images", so there the content
// decides: "image_path" points to DriveU and "annotations" to COCO. A name that fits nothing gives
// no guess rather than a default.
TEST(LabelFormats, GuessTheFormatFromNameAndContent) {
  EXPECT_EQ(guessLabelFormat("a/frameAnnotationsBOX.csv", ""), LabelFormat::LisaBox);
  EXPECT_EQ(guessLabelFormat("a/frameAnnotationsBULB.csv", ""), LabelFormat::LisaBulb);
  EXPECT_EQ(guessLabelFormat("train.yaml", ""), LabelFormat::Bosch);
  EXPECT_EQ(guessLabelFormat("0001.XML", ""), LabelFormat::PascalVoc);
  EXPECT_EQ(guessLabelFormat("DTLD_all.json", "{\"images\":[{\"image_path\":1}]}"),
            LabelFormat::DriveU);
  EXPECT_EQ(guessLabelFormat("instances.json", "{\"images\":[],\"annotations\":[]}"),
            LabelFormat::Coco);
  EXPECT_EQ(guessLabelFormat("notes.txt", ""), std::nullopt);
}

TEST(LabelFormats, ClassTableIgnoresCaseAndSeparators) {
  const struct {
    const char* name;
    const char* colour;
    const char* shape;
  } cases[] = {
      {"stopLeft", "red", "left"},        {"GreenStraight", "green", "up"},
      {"green_straight", "green", "up"},  {"RED-RIGHT", "red", "right"},
      {"goForward", "green", "up"},       {"off", "off", "unknown"},
      {"Traffic Light", "unknown", "unknown"},
  };
  for (const auto& c : cases) {
    const std::optional<LightClass> lightClass = lightClassNamed(c.name);
    ASSERT_TRUE(lightClass) << c.name;
    EXPECT_EQ(lightClass->colour, c.colour) << c.name;
    EXPECT_EQ(lightClass->shape, c.shape) << c.name;
  }
  // Differs from "Traffic Light", which is in the table as a light of unknown colour and shape:
  // that one gives a row, while a name outside the table gives none.
  EXPECT_FALSE(lightClassNamed("person"));
}

TEST(LabelFormats, ToolWritesLabelsAndReportsRowsLeftOut) {
  testing::TempDir dir;
  testing::writeFile(dir / "frameAnnotationsBULB.csv",
                     std::string(kLisaHeader) + "dayClip1/a.jpg;stop;100;200;110;210;o;0;t;0\n" +
                         "dayClip1/a.jpg;flashing;1;2;3;4;o;0;t;0\n");
  // No format is passed, so the tool has to take it from the file name. The box in the output
  // shows that it did: the lamp of side 10 has grown to a housing of 20 by 43.
  const testing::ToolResult result = testing::runTool(
      "tl-labels", {dir / "frameAnnotationsBULB.csv", "--base-names", "--out", dir / "labels.csv"});
  // Rows left out are reported but do not make the run fail.
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("tl-labels: left out 1 row(s) of class \"flashing\""),
            std::string::npos)
      << result.output;
  EXPECT_EQ(testing::readFile(dir / "labels.csv"),
            "file,x,y,width,height,colour,shape\na.jpg,95,195,20,43,red,round\n");

  // The labels convert as before, but the output folder does not exist. That gives exit code 1 and
  // the system's own reason in the output.
  const testing::ToolResult noFolder = testing::runTool(
      "tl-labels", {dir / "frameAnnotationsBULB.csv", "--out", dir / "missing/labels.csv"});
  EXPECT_EQ(noFolder.exitCode, 1) << noFolder.output;
  EXPECT_NE(noFolder.output.find("No such file or directory"), std::string::npos) << noFolder.output;

  // An unknown option is a usage error and has its own exit code, 2, apart from the 1 of a failed
  // write.
  EXPECT_EQ(testing::runTool("tl-labels", {"--out", dir / "x.csv", "--frobnicate"}).exitCode, 2);
}

// labels.csv as COCO ground truth: every colour and shape gets its
// category, yellow, off and unknown lights are ignored regions, and the
// document reads back as the same rows.
TEST(CocoGroundTruth, CategoriesIgnoredRegionsAndTheWayBack) {
  // The seven lights cover an arrow in red and in green, both colours with unknown shape, and the
  // three colours that are ignored. c.jpg has no light and tests that a photograph without
  // annotations survives.
  const std::vector<LabelledLight> rows = {
      {"a.jpg", {10, 20, 18, 40}, "red", "left"},     {"a.jpg", {50, 20, 18, 40}, "green", "up"},
      {"a.jpg", {90, 20, 18, 40}, "red", "unknown"},  {"a.jpg", {130, 20, 18, 40}, "yellow", "round"},
      {"b.jpg", {10, 20, 18, 40}, "off", "unknown"},  {"b.jpg", {50, 20, 18, 40}, "unknown", "unknown"},
      {"b.jpg", {90, 20, 18, 40}, "green", "unknown"}, {"c.jpg", {}, "", ""},
  };
  // In the order of the rows above. An unknown shape does not make a light ignored: red and green
  // ones have categories 9 and 10 of their own. Yellow, off and unknown lights take 11 to 13, with
  // `ignore` set to 1.
  const int32_t categories[] = {2, 8, 9, 11, 12, 13, 10};
  const int ignored[] = {0, 0, 0, 1, 1, 1, 0};
  nlohmann::ordered_json document;
  std::string error;
  // Stands in for reading the image files, which do not exist here. An empty result means that the
  // size could not be found.
  const auto size = [](const std::string& file) -> std::optional<cv::Size> {
    if (file == "missing.jpg") return std::nullopt;
    return cv::Size(640, 360);
  };
  ASSERT_TRUE(cocoGroundTruth(groupByPhotograph(rows), size, document, error)) << error;
  ASSERT_EQ(document["images"].size(), 3u);
  EXPECT_EQ(document["images"][2]["file_name"], "c.jpg");
  EXPECT_EQ(document["images"][2]["width"], 640);
  // Eight rows give seven annotations, because the row of c.jpg has no box; the photograph is
  // still the third entry of "images".
  ASSERT_EQ(document["annotations"].size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    const nlohmann::ordered_json& a = document["annotations"][i];
    EXPECT_EQ(a["category_id"], categories[i]) << i;
    EXPECT_EQ(a["ignore"], ignored[i]) << i;
    // Ignored lights are marked by `ignore` alone and do not become crowd regions.
    EXPECT_EQ(a["iscrowd"], 0);
  }
  ASSERT_EQ(document["categories"].size(), 13u);
  // Category ids start at 1 while the list starts at 0, so id 9 is found at index 8.
  EXPECT_EQ(document["categories"][8]["name"], "red_unknown");

  Conversion back;
  // The document is read back with default options. Equal text from formatLabels shows that names,
  // boxes, colours and shapes survived, including the empty row of c.jpg.
  ASSERT_TRUE(convertLabelText(LabelFormat::Coco, document.dump(), {}, back, error)) << error;
  EXPECT_TRUE(back.unmappedClasses.empty());
  EXPECT_EQ(formatLabels(back.rows), formatLabels(rows));

  // A photograph of unknown size makes the whole conversion fail, and the error names it.
  EXPECT_FALSE(cocoGroundTruth({{"missing.jpg", {}}}, size, document, error));
  EXPECT_NE(error.find("missing.jpg"), std::string::npos) << error;
}

}  // namespace
}  // namespace tl
