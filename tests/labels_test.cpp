/*
 * Holds the CSV label format to exact text and exact errors in both directions. Text becomes
 * LabelledLight rows through parseLabels or readLabelsFile, and rows become text through
 * formatLabels or writeLabelsFile. A failed parse or read returns false and leaves its message in
 * the caller's error string, which the tests compare whole, by its start or by a part. The last
 * test covers the overlap measure for two boxes, which needs no label text.
 */
#include "labels.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace tl {
namespace {

TEST(Labels, RoundTripThroughFile) {
  // Two rows share one file, and 0002.jpg has an empty box and no colour or shape, which is
  // written as the name and six empty fields.
  const std::vector<LabelledLight> rows = {
      {"0001.jpg", cv::Rect(412, 96, 18, 39), "red", "round"},
      {"0001.jpg", cv::Rect(0, 0, 1, 1), "green", "left"},
      {"0002.jpg", cv::Rect(), "", ""},
      {"sub/0003.jpg", cv::Rect(7, 8, 20, 43), "unknown", "unknown"},
      {"0004.jpg", cv::Rect(1, 2, 3, 4), "off", "up"},
  };
  testing::TempDir dir;
  std::string error;
  ASSERT_TRUE(writeLabelsFile(dir / "labels.csv", rows, error)) << error;
  // The text is compared as well as the rows, because a writer and reader that changed together
  // would still round-trip.
  EXPECT_EQ(testing::readFile(dir / "labels.csv"),
            "file,x,y,width,height,colour,shape\n"
            "0001.jpg,412,96,18,39,red,round\n"
            "0001.jpg,0,0,1,1,green,left\n"
            "0002.jpg,,,,,,\n"
            "sub/0003.jpg,7,8,20,43,unknown,unknown\n"
            "0004.jpg,1,2,3,4,off,up\n");

  std::vector<LabelledLight> back;
  ASSERT_TRUE(readLabelsFile(dir / "labels.csv", back, error)) << error;
  // The loop indexes back by the size of rows, so a mismatch has to end the test here.
  ASSERT_EQ(back.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(back[i].file, rows[i].file) << i;
    EXPECT_EQ(back[i].box, rows[i].box) << i;
    EXPECT_EQ(back[i].colour, rows[i].colour) << i;
    EXPECT_EQ(back[i].shape, rows[i].shape) << i;
    EXPECT_EQ(hasLight(back[i]), hasLight(rows[i])) << i;
  }
}

TEST(Labels, AcceptsCrLfBlankLinesAndHeaderOnly) {
  std::vector<LabelledLight> rows;
  std::string error;
  // CRLF and LF endings are mixed, with one blank line of each kind, and neither blank line may
  // yield a row.
  ASSERT_TRUE(
      parseLabels("file,x,y,width,height,colour,shape\r\n\r\n"
                  "a.jpg,1,2,3,4,yellow,right\r\n\n",
                  rows, error))
      << error;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].box, cv::Rect(1, 2, 3, 4));
  // The shape is the last field, so a carriage return left on the line would show up here.
  EXPECT_EQ(rows[0].shape, "right");

  // rows still holds the row from the first parse, so this also shows that parsing replaces the
  // contents instead of appending.
  ASSERT_TRUE(parseLabels("file,x,y,width,height,colour,shape\n", rows, error)) << error;
  EXPECT_TRUE(rows.empty());
}

TEST(Labels, RejectsMalformedLinesWithTheirNumber) {
  const std::string header = "file,x,y,width,height,colour,shape\n";
  const std::string good = "a.jpg,1,2,3,4,red,round\n";
  struct Case {
    std::string text;
    std::string expectedStart;
  };
  const Case cases[] = {
      {"", "no header"},
      {"file,x,y,w,h,colour,shape\n" + good, "line 1: expected the header"},
      {header + good + "a.jpg,1,2,3,red,round\n", "line 3: expected 7 fields, found 6"},
      {header + good + "a.jpg,1,2,3,4,red,round,x\n", "line 3: expected 7 fields, found 8"},
      {header + "\n" + good + "a.jpg,1,2,x3,4,red,round\n", "line 4: bad width \"x3\""},
      {header + "a.jpg,1,2,3,4 ,red,round\n", "line 2: bad height"},
      {header + "a.jpg,1,,3,4,red,round\n", "line 2: bad y"},
      {header + "a.jpg,99999999999,2,3,4,red,round\n", "line 2: bad x"},
      {header + "a.jpg,-1,2,3,4,red,round\n", "line 2: negative box position"},
      {header + "a.jpg,1,2,0,4,red,round\n", "line 2: box width and height must be positive"},
      {header + "a.jpg,2147483647,2,3,4,red,round\n", "line 2: box too large"},
      {header + "a.jpg,1,2,3,4,blue,round\n", "line 2: unknown colour \"blue\""},
      {header + "a.jpg,1,2,3,4,red,\n", "line 2: unknown shape \"\""},
      {header + "a.jpg,,,,,red,round\n", "line 2: bad x"},
      {header + ",1,2,3,4,red,round\n", "line 2: empty file name"},
  };
  for (const Case& c : cases) {
    // The old row must be gone after a failure, and so must good rows parsed before the bad line.
    std::vector<LabelledLight> rows = {{"old.jpg", cv::Rect(), "", ""}};
    std::string error;
    EXPECT_FALSE(parseLabels(c.text, rows, error)) << c.text;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind(c.expectedStart, 0), 0u) << "got \"" << error << "\" for\n" << c.text;
    EXPECT_TRUE(rows.empty()) << c.text;
  }
}

TEST(Labels, AcceptsWhatOtherToolsWrite) {
  const std::string header = "file,x,y,width,height,colour,shape\n";
  struct Case {
    std::string text;
    std::string file;
    cv::Rect box;
  };
  // Edges are rounded, not sizes: y 345.125 and height 10.625 end at 355.75, so 345 to 356 gives
  // 11. With x 0.5 and width 2.0 the edges 0.5 and 2.5 become 0 and 2. A width of 0.2 at 10.4
  // survives, since 10.4 and 10.6 round to 10 and 11.
  const Case cases[] = {
      {"\xEF\xBB\xBF" + header + "a.jpg,1,2,3,4,red,round\n", "a.jpg", {1, 2, 3, 4}},
      {"\"file\",\"x\",y,width,height,colour,\"shape\"\n\"a.jpg\",1,2,3,4,red,round\n", "a.jpg",
       {1, 2, 3, 4}},
      {header + "\"a,b.jpg\",1,2,3,4,red,round\n", "a,b.jpg", {1, 2, 3, 4}},
      {header + "\"say \"\"hi\"\".png\",1,2,3,4,red,round\n", "say \"hi\".png", {1, 2, 3, 4}},
      {header + "a.png,\"1\",2,3,4,red,round\n", "a.png", {1, 2, 3, 4}},
      // Corners rounded to the nearest pixel, halves to even.
      {header + "a.png,749.0,345.125,3.25,10.625,green,round\n", "a.png", {749, 345, 3, 11}},
      {header + "a.png,0.5,1.5,2.0,2.0,green,round\n", "a.png", {0, 2, 2, 2}},
      {header + "a.png,10.4,2,0.2,4,green,round\n", "a.png", {10, 2, 1, 4}},
  };
  for (const Case& c : cases) {
    std::vector<LabelledLight> rows;
    std::string error;
    ASSERT_TRUE(parseLabels(c.text, rows, error)) << error << "\n" << c.text;
    ASSERT_EQ(rows.size(), 1u) << c.text;
    EXPECT_EQ(rows[0].file, c.file) << c.text;
    EXPECT_EQ(rows[0].box, c.box) << c.text;
  }

  // In these cases the file member holds the expected start of the error, and box is unused. A
  // width of 0.2 at x 0.2 fails because both edges, 0.2 and 0.4, round to 0. A line with
  // semicolons has no separator and counts as one field.
  const Case rejected[] = {
      {header + "\"a.jpg,1,2,3,4,red,round\n", "line 2: unclosed quote in field 1", {}},
      {header + "\"a\"b.jpg,1,2,3,4,red,round\n", "line 2: text after the closing quote of field 1",
       {}},
      {header + "a.jpg,0.2,2,0.2,4,red,round\n", "line 2: box width and height must be positive", {}},
      {header + "a.jpg,1e3,2,3,4,red,round\n", "line 2: bad x", {}},
      {header + "a.jpg,nan,2,3,4,red,round\n", "line 2: bad x", {}},
      {header + "a.jpg;1;2;3;4;red;round\n", "line 2: expected 7 fields, found 1", {}},
  };
  for (const Case& c : rejected) {
    std::vector<LabelledLight> rows;
    std::string error;
    EXPECT_FALSE(parseLabels(c.text, rows, error)) << c.text;
    EXPECT_EQ(error.rfind(c.file, 0), 0u) << "got \"" << error << "\" for\n" << c.text;
  }
}

TEST(Labels, QuotesNamesThatNeedIt) {
  const std::vector<LabelledLight> rows = {{"a,\"b\".png", cv::Rect(1, 2, 3, 4), "red", "up"}};
  // A comma or quote in a name puts the whole field in quotes, and each inner quote is doubled.
  const std::string text = formatLabels(rows);
  EXPECT_EQ(text, "file,x,y,width,height,colour,shape\n\"a,\"\"b\"\".png\",1,2,3,4,red,up\n");

  // Every name reads back as it was written, and so do the rows after it.
  const struct {
    // Line breaks inside quotes belong to the name and must not end the row. The last name holds a
    // backslash and the letter n, not a newline, so it is written unchanged.
    const char* name;
    const char* field;  // as written
  } cases[] = {
      {"a,\"b\".png", "\"a,\"\"b\"\".png\""},
      {"two\nlines.png", "\"two\nlines.png\""},
      {"cr\r.png", "\"cr\r.png\""},
      {"crlf\r\n\"q\"\n.png", "\"crlf\r\n\"\"q\"\"\n.png\""},
      {"back\\nslash.png", "back\\nslash.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LabelledLight> written = {{c.name, cv::Rect(1, 2, 3, 4), "red", "up"},
                                                {"next.png", cv::Rect(5, 6, 7, 8), "green", "left"}};
    const std::string file = formatLabels(written);
    // The std::string is needed because two character pointers cannot be added.
    EXPECT_EQ(file, std::string("file,x,y,width,height,colour,shape\n") + c.field +
                        ",1,2,3,4,red,up\nnext.png,5,6,7,8,green,left\n");
    std::vector<LabelledLight> back;
    std::string error;
    ASSERT_TRUE(parseLabels(file, back, error)) << error;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].file, c.name);
    EXPECT_EQ(back[0].box, cv::Rect(1, 2, 3, 4));
    EXPECT_EQ(back[1].file, "next.png");
  }
}

TEST(Labels, ReadErrorsNameTheFile) {
  testing::TempDir dir;
  std::vector<LabelledLight> rows;
  std::string error;
  EXPECT_FALSE(readLabelsFile(dir / "missing.csv", rows, error));
  // Only the file name is required here, so the rest of the message may vary.
  EXPECT_NE(error.find("missing.csv"), std::string::npos) << error;

  testing::writeFile(dir / "labels.csv", "file,x,y,width,height,colour,shape\na.jpg,1\n");
  EXPECT_FALSE(readLabelsFile(dir / "labels.csv", rows, error));
  // The slash binds tighter than the plus, so the suffix follows the joined path. The parser's own
  // message is kept whole after it.
  EXPECT_EQ(error, dir / "labels.csv" + ": line 2: expected 7 fields, found 2");
}

TEST(Labels, IntersectionOverUnion) {
  struct Case {
    cv::Rect a, b;
    double expected;
  };
  // Shifting a 10 by 10 box by 5 leaves 50 shared pixels and a union of 100 + 100 - 50 = 150. Two
  // empty boxes have a union of 0 and must give 0, not the NaN of dividing zero by zero.
  const Case cases[] = {
      {{0, 0, 10, 10}, {0, 0, 10, 10}, 1.0},
      {{0, 0, 10, 10}, {5, 0, 10, 10}, 50.0 / 150.0},
      {{0, 0, 10, 10}, {10, 0, 10, 10}, 0.0},  // touching edges share no pixel
      {{0, 0, 10, 10}, {2, 2, 5, 5}, 25.0 / 100.0},
      {{0, 0, 10, 10}, {20, 20, 5, 5}, 0.0},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, 0.0},
      {{0, 0, 100000, 100000}, {0, 0, 100000, 50000}, 0.5},  // areas beyond 32 bits
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(intersectionOverUnion(c.a, c.b), c.expected) << c.a << " " << c.b;
    // Swapping the boxes must not change the result.
    EXPECT_DOUBLE_EQ(intersectionOverUnion(c.b, c.a), c.expected) << c.b << " " << c.a;
  }
}

}  // namespace
}  // namespace tl
