/*
 * Checks which directory entries the listing returns and in what order, and what is said when it
 * returns none. Both tests go through one helper, which runs the listing in silence and then, if
 * it failed, has the failure reported under a second capture. The success test compares names from
 * a real temporary folder; the failure cases each prepare a "folder" path and compare the exact
 * text on both streams.
 */
#include "tl/app/loading/image_listing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"

namespace tl {
namespace {

using testing::TempDir;
using testing::writeFile;

// The listing, and what tl-detect says of a listing that failed.
std::vector<std::string> listQuietly(const std::string& folder, std::string& printed,
                                     std::string* explained = nullptr) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Each capture has to be ended before the next begins, since GoogleTest allows one per stream at
  // a time.
  auto listed = listImageFiles(folder);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // the listing itself says nothing
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  if (!listed) reportListingFailure(folder, listed.problem());
  // A failure becomes an empty vector, so callers tell it apart by the printed text.
  std::vector<std::string> names = listed ? std::move(*listed) : std::vector<std::string>();
  printed = ::testing::internal::GetCapturedStdout();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  if (explained != nullptr) *explained = errors;
  return names;
}

TEST(ImageListing, ListsEveryJpgEntryInAnyCaseSortedByBytes) {
  TempDir folder;
  for (const char* name : {"b.jpg", "A.JPG", "a.jpg", "c.Jpg", "\xc3\xa9t\xc3\xa9.jpg", "z.jpg",
                           ".jpg", "photo.jpeg", "ajpg", "a.jpg.txt", "notes.txt", "a.png"})
    writeFile(folder / name, "x");
  // A directory whose name matches is listed too, while the photograph inside "nested" is not, as
  // the listing does not descend.
  std::filesystem::create_directory(folder / "folder.jpg");
  std::filesystem::create_directory(folder / "nested");
  writeFile(folder / "nested/inner.jpg", "x");

  std::string printed;
  const std::vector<std::string> names = listQuietly(folder.path().string(), printed);

  // Bytes above 127 sort after ASCII.
  const std::vector<std::string> expected = {
      ".jpg", "A.JPG", "a.jpg", "b.jpg", "c.Jpg", "folder.jpg", "z.jpg", "\xc3\xa9t\xc3\xa9.jpg"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(printed, "");
}

constexpr const char* kNoPhotograph = "holds no photograph (no name ending in .jpg)";

// The code alone does not separate the cases: a missing folder (ENOENT, 2 on Linux) and an empty
// one both print 2, and only `why` differs. `prepare` is a plain function pointer, so its lambdas
// cannot capture.
struct UnlistableCase {
  const char* label;
  void (*prepare)(const TempDir&);  // makes `folder` below the TempDir
  int code;
  const char* why;  // the reason on standard error
};

// GoogleTest finds this by argument-dependent lookup and shows the label instead of the struct's
// raw bytes.
void PrintTo(const UnlistableCase& c, std::ostream* out) { *out << c.label; }

class ImageListingFailure : public ::testing::TestWithParam<UnlistableCase> {};

TEST_P(ImageListingFailure, PrintsTheCodeAndListsNothing) {
  TempDir dir;
  GetParam().prepare(dir);
  std::string printed, explained;
  EXPECT_TRUE(listQuietly(dir / "folder", printed, &explained).empty());
  EXPECT_EQ(printed,
            "Invalid File Handle. GetLastError reports " + std::to_string(GetParam().code) + "\n");
  EXPECT_EQ(explained, "tl-detect: " + (dir / "folder") + ": " + GetParam().why +
                           ", so there is nothing to do\n");
}

// The labels become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageListingFailure,
    ::testing::Values(
        UnlistableCase{"Missing", [](const TempDir&) {}, ENOENT, "missing"},
        UnlistableCase{"NotAFolder", [](const TempDir& d) { writeFile(d / "folder", "x"); },
                       ENOTDIR, "not a folder"},
        UnlistableCase{
            "Empty", [](const TempDir& d) { std::filesystem::create_directory(d / "folder"); }, 2,
            kNoPhotograph},
        UnlistableCase{"NoPhotograph",
                       [](const TempDir& d) {
                         std::filesystem::create_directory(d / "folder");
                         writeFile(d / "folder/a.png", "x");
                         writeFile(d / "folder/b.jpeg", "x");
                       },
                       2, kNoPhotograph}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tl
