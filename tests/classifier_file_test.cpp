#include "tl/io/classifier_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "temp_dir.h"

// Every allocation of this test program is counted, so a broken header that
// makes the loader ask for gigabytes shows up as a figure, not as a machine
// that starts to swap.
namespace {
std::atomic<std::size_t> allocatedBytes{0};
}  // namespace

// The pair malloc/free stands behind both operators; GCC, seeing through
// the inlined delete, would take free for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocatedBytes += size;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace tl {
namespace {

// The lengths the cascade needs, in classifier order.
const std::vector<int32_t> kCascadeLengths = classifierLengths();

// A well-formed set whose every weight and bias is distinct.
ClassifierSet makeSet(const std::vector<int32_t>& lengths) {
  ClassifierSet set;
  set.count = static_cast<int32_t>(lengths.size());
  set.lengths = lengths;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    set.biases.push_back(0.5f - static_cast<float>(k));
    std::vector<float> weights;
    for (int32_t i = 0; i < lengths[k]; ++i)
      weights.push_back(static_cast<float>(k) + 0.001f * static_cast<float>(i) - 1.0f);
    set.weights.push_back(weights);
  }
  return set;
}

// Little-endian fields for hand-made headers.
std::string int32Bytes(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return bytes;
}

// Offset of classifier k's first weight in a whole file of `lengths`.
std::size_t weightOffset(const std::vector<int32_t>& lengths, std::size_t k) {
  std::size_t offset = 4 + 8 * lengths.size();
  for (std::size_t j = 0; j < k; ++j) offset += 4 * static_cast<std::size_t>(lengths[j]);
  return offset;
}

struct LoadOutcome {
  bool loaded;
  std::string output;
  std::size_t allocated;
};

// Reads `path` into `set`: the set, or for a refused file what was read
// before the fault.
LoadOutcome load(ClassifierSet& set, const std::string& path) {
  ::testing::internal::CaptureStdout();
  allocatedBytes = 0;
  ClassifierFileRead read = readClassifierFile(path);
  const std::size_t allocated = allocatedBytes;
  const bool loaded = read.ok();
  set = loaded ? std::move(*read) : std::move(read).problem().readSoFar;
  return {loaded, ::testing::internal::GetCapturedStdout(), allocated};
}

struct FileCase {
  const char* name;
  std::string bytes;
  bool loaded;
  int32_t countKept;  // the set's count after the load
};

std::vector<FileCase> fileCases() {
  const std::string whole = serialiseClassifierSet(makeSet(kCascadeLengths));
  std::vector<int32_t> withEmptyClassifier = kCascadeLengths;
  withEmptyClassifier.insert(withEmptyClassifier.end(), {0, 3});
  std::vector<int32_t> redHousingShort = kCascadeLengths;
  redHousingShort[0] -= 1;
  std::vector<int32_t> roundShort = kCascadeLengths;
  roundShort[2] -= 1;

  std::string negativeLength = whole;
  negativeLength.replace(4 + 4 * 3, 4, int32Bytes(0xFFFFFFFFu));
  std::string hugeLength = whole;
  hugeLength.replace(4 + 4 * 4, 4, int32Bytes(0x7FFFFFFFu));
  // Each of 1000 classifiers claims as many weights as the whole body holds:
  // every one fits the file alone, together they do not.
  std::string manyLongClassifiers = int32Bytes(1000);
  for (int k = 0; k < 1000; ++k) manyLongClassifiers += int32Bytes(5000);
  manyLongClassifiers += std::string(4 * 1000 + 4 * 5000, '\0');

  return {
      {"whole set", whole, true, 5},
      {"trailing bytes", whole + std::string(37, '\x7F'), true, 5},
      {"as large as a classifier file may be",
       whole + std::string(kMaxClassifierFileBytes - whole.size(), '\0'), true, 5},
      {"one byte larger than a classifier file may be",
       whole + std::string(kMaxClassifierFileBytes + 1 - whole.size(), '\0'), false, 0},
      {"a length of 0 amid other classifiers", serialiseClassifierSet(makeSet(withEmptyClassifier)),
       true, 7},
      {"no classifiers", int32Bytes(0), false, 0},
      {"four classifiers", serialiseClassifierSet(makeSet({4140, 4140, 1764, 1764})), false, 0},
      {"red housing classifier one weight short", serialiseClassifierSet(makeSet(redHousingShort)),
       false, 0},
      {"round classifier one weight short", serialiseClassifierSet(makeSet(roundShort)), false, 0},
      {"empty file", "", false, 0},
      {"cut inside the count", whole.substr(0, 3), false, 0},
      {"cut inside the lengths", whole.substr(0, 4 + 4 * 2 + 1), false, 0},
      {"cut inside the biases", whole.substr(0, 4 + 4 * 5 + 4 * 3 + 2), false, 0},
      {"negative count", int32Bytes(0xFFFFFFFFu) + whole.substr(4), false, 0},
      {"negative length", negativeLength, false, 0},
      {"count 2^31 - 1", int32Bytes(0x7FFFFFFFu) + whole.substr(4), false, 0},
      {"length 2^31 - 1", hugeLength, false, 5},
      {"many classifiers each as long as the file", manyLongClassifiers, false, 1000},
  };
}

TEST(ClassifierFile, AnswersEveryFileOfTheTable) {
  testing::TempDir dir;
  for (const FileCase& file : fileCases()) {
    SCOPED_TRACE(file.name);
    const std::string path = dir / "classifiers.bin";
    testing::writeFile(path, file.bytes);
    ClassifierSet set;
    const LoadOutcome outcome = load(set, path);
    EXPECT_EQ(outcome.loaded, file.loaded);
    EXPECT_EQ(outcome.output, "");  // the caller reports
    EXPECT_EQ(set.count, file.countKept);
    EXPECT_EQ(set.lengths.size(), static_cast<std::size_t>(file.countKept));
    EXPECT_EQ(set.biases.size(), static_cast<std::size_t>(file.countKept));
    EXPECT_EQ(set.weights.size(), static_cast<std::size_t>(file.countKept));
    // What the loader holds is bounded by what the file holds.
    EXPECT_LE(outcome.allocated, 8 * file.bytes.size() + 64 * 1024);
  }
}

TEST(ClassifierFile, ReadsBackWhatWasWrittenBitForBit) {
  std::vector<int32_t> lengths = kCascadeLengths;
  lengths.push_back(2);  // a sixth classifier is read and kept
  ClassifierSet written = makeSet(lengths);
  written.biases[1] = -0.0f;
  written.weights[5] = {std::numeric_limits<float>::denorm_min(),
                        std::numeric_limits<float>::infinity()};
  testing::TempDir dir;
  const std::string path = dir / "classifiers.bin";
  ASSERT_TRUE(writeClassifierSet(written, path));
  const std::string bytes = testing::readFile(path);
  ASSERT_EQ(bytes, serialiseClassifierSet(written));

  ClassifierSet read = makeSet({1, 2, 3});  // loading replaces what was there
  const LoadOutcome outcome = load(read, path);
  EXPECT_TRUE(outcome.loaded);
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(read.lengths, written.lengths);
  EXPECT_EQ(serialiseClassifierSet(read), bytes);
}

TEST(ClassifierFile, FieldsAreLittleEndian) {
  // count 1, length 2, bias 1.5f (0x3FC00000), weights -2.0f (0xC0000000) and 0x01020304.
  const std::string bytes(
      "\x01\0\0\0"
      "\x02\0\0\0"
      "\0\0\xC0\x3F"
      "\0\0\0\xC0"
      "\x04\x03\x02\x01",
      20);
  ClassifierSet set;
  set.count = 1;
  set.lengths = {2};
  set.biases = {1.5f};
  uint32_t bits = 0x01020304u;
  float odd;
  std::memcpy(&odd, &bits, sizeof odd);
  set.weights = {{-2.0f, odd}};
  EXPECT_EQ(serialiseClassifierSet(set), bytes);

  // The same fields as a whole file the cascade can use: every bias 1.5f,
  // every weight vector -2.0f, the odd value, then -2.0f again.
  std::string usable = int32Bytes(5);
  for (const int32_t length : kCascadeLengths) usable += int32Bytes(static_cast<uint32_t>(length));
  for (int k = 0; k < 5; ++k) usable += bytes.substr(8, 4);
  for (const int32_t length : kCascadeLengths) {
    usable += bytes.substr(12);
    for (int32_t i = 2; i < length; ++i) usable += bytes.substr(12, 4);
  }
  testing::TempDir dir;
  testing::writeFile(dir / "classifiers.bin", usable);
  ClassifierSet read;
  const LoadOutcome outcome = load(read, dir / "classifiers.bin");
  EXPECT_TRUE(outcome.loaded);
  ASSERT_EQ(read.count, 5);
  EXPECT_EQ(read.lengths, kCascadeLengths);
  EXPECT_EQ(read.biases, std::vector<float>(5, 1.5f));
  for (const std::vector<float>& weights : read.weights) {
    ASSERT_GE(weights.size(), 3u);
    EXPECT_EQ(weights[0], -2.0f);
    EXPECT_EQ(std::memcmp(&weights[1], &odd, sizeof odd), 0);
    EXPECT_EQ(weights.back(), -2.0f);
  }
}

TEST(ClassifierFile, ShortWeightVectorKeepsTheEarlierClassifiers) {
  const ClassifierSet written = makeSet(kCascadeLengths);
  const std::string whole = serialiseClassifierSet(written);
  // Ten whole weights of classifier 3 and two bytes of the eleventh.
  const std::string cut = whole.substr(0, weightOffset(kCascadeLengths, 3) + 4 * 10 + 2);
  testing::TempDir dir;
  testing::writeFile(dir / "classifiers.bin", cut);

  ClassifierSet set;
  const LoadOutcome outcome = load(set, dir / "classifiers.bin");
  EXPECT_FALSE(outcome.loaded);
  EXPECT_EQ(outcome.output, "");
  ASSERT_EQ(set.count, 5);
  EXPECT_EQ(set.lengths, written.lengths);
  EXPECT_EQ(set.biases, written.biases);
  ASSERT_EQ(set.weights.size(), 5u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(set.weights[k], written.weights[k]) << "classifier " << k;
  EXPECT_EQ(set.weights[3],
            std::vector<float>(written.weights[3].begin(), written.weights[3].begin() + 10));
  EXPECT_TRUE(set.weights[4].empty());
}

TEST(ClassifierFile, MissingOrUnreadableFileIsRefusedSilently) {
  testing::TempDir dir;
  const std::string fifo = dir / "fifo.bin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string dangling = dir / "dangling.bin";
  std::filesystem::create_symlink(dir / "absent.bin", dangling);
  struct Case {
    std::string path;
    ClassifierFileStatus status;
    std::string problem;
  };
  for (const Case& c : std::vector<Case>{
           {dir / "absent.bin", ClassifierFileStatus::Missing, "missing"},
           {dir.path().string(), ClassifierFileStatus::Unreadable, "not a regular file"},
           {fifo, ClassifierFileStatus::Unreadable, "not a regular file"},  // never waited on
           {dangling, ClassifierFileStatus::Missing, "missing (dangling link)"},
       }) {
    SCOPED_TRACE(c.path);
    ::testing::internal::CaptureStdout();
    const ClassifierFileRead read = readClassifierFile(c.path);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(read);
    EXPECT_EQ(statusOf(read), c.status);
    EXPECT_EQ(read.reason(), c.problem);
    const ClassifierSet& set = read.problem().readSoFar;
    EXPECT_EQ(set.count, 0);
    EXPECT_TRUE(set.lengths.empty() && set.biases.empty() && set.weights.empty());
  }
}

// A header claiming 25,000,000 classifiers in a file of that apparent size
// but hardly anything on disk: refused from its first lengths, without
// reading or allocating the tables it claims.
TEST(ClassifierFile, SparseFileClaimingMillionsOfClassifiersIsRefusedAtOnce) {
  testing::TempDir dir;
  const std::string path = dir / "classifiers.bin";
  const uint32_t count = 25000000;
  testing::writeFile(path, int32Bytes(count));
  std::filesystem::resize_file(path, 4 + 8 * std::uintmax_t{count} + 4096);
  ClassifierSet set;
  const LoadOutcome outcome = load(set, path);
  EXPECT_FALSE(outcome.loaded);
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(set.count, 0);
  EXPECT_LE(outcome.allocated, 64 * 1024u);
}

TEST(ClassifierFile, WriterRefusesInconsistentSetsAndUnwritablePaths) {
  testing::TempDir dir;
  const std::string path = dir / "classifiers.bin";
  ClassifierSet countTooHigh = makeSet({2, 2});
  countTooHigh.count = 3;
  ClassifierSet vectorTooShort = makeSet({2, 2});
  vectorTooShort.weights[1].pop_back();
  ClassifierSet biasMissing = makeSet({2, 2});
  biasMissing.biases.pop_back();
  for (const ClassifierSet& set : {countTooHigh, vectorTooShort, biasMissing}) {
    const Done written = writeClassifierSet(set, path);
    EXPECT_FALSE(written);
    EXPECT_EQ(written.reason(), "the set's fields disagree");
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  const Done unwritable = writeClassifierSet(makeSet({2}), dir / "no-such-folder/classifiers.bin");
  EXPECT_FALSE(unwritable);
  EXPECT_EQ(unwritable.reason(), "cannot be opened: No such file or directory");
}

}  // namespace
}  // namespace tl
