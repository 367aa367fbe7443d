#include "tl/io/classifier_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tl {
namespace {

constexpr std::uint64_t kValueSize = 4;

// Values are assembled from their bytes, so the host's byte order never
// matters.
std::uint32_t decodeUint32(const char* bytes) {
  const auto byte = [bytes](int i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  return byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24);
}

std::int32_t decodeInt32(const char* bytes) {
  return static_cast<std::int32_t>(decodeUint32(bytes));
}

float decodeFloat(const char* bytes) {
  const std::uint32_t bits = decodeUint32(bytes);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void appendUint32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

void appendInt32(std::string& out, std::int32_t value) {
  appendUint32(out, static_cast<std::uint32_t>(value));
}

void appendFloat(std::string& out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  appendUint32(out, bits);
}

// Up to `count` bytes from the current position; fewer when the file ends
// or a read fails first.
std::string readUpTo(std::FILE* in, std::uint64_t count) {
  std::string bytes(static_cast<std::size_t>(count), '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
  return bytes;
}

// Reads a table of `count` 32-bit values in pieces, so that no more than
// the values really read is ever held twice. False when the file ends first.
template <typename Value, typename Decode>
bool readTable(std::FILE* in, std::uint64_t count, std::vector<Value>& values, Decode decode) {
  constexpr std::uint64_t kValuesPerPiece = 16384;
  values.clear();
  while (values.size() < count) {
    const std::uint64_t wanted = std::min<std::uint64_t>(kValuesPerPiece, count - values.size());
    const std::string piece = readUpTo(in, kValueSize * wanted);
    for (std::size_t i = 0; i + kValueSize <= piece.size(); i += kValueSize)
      values.push_back(decode(piece.data() + i));
    if (piece.size() < kValueSize * wanted) return false;
  }
  return true;
}

// The cascade scores each classifier role on its features, reading as many
// weights as the features have values.
constexpr std::int32_t kCascadeClassifiers = kClassifierRoles;
bool usableByCascade(const std::vector<std::int32_t>& firstLengths) {
  if (firstLengths.size() < static_cast<std::size_t>(kCascadeClassifiers)) return false;
  for (int k = 0; k < kCascadeClassifiers; ++k) {
    if (firstLengths[k] < featureLengthOfRole(k)) return false;
  }
  return true;
}

bool allFinite(std::vector<float>::const_iterator begin, std::vector<float>::const_iterator end) {
  return std::all_of(begin, end, [](float v) { return std::isfinite(v); });
}

class File {
 public:
  explicit File(std::FILE* file) : file_(file) {}
  ~File() {
    if (file_ != nullptr) std::fclose(file_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

// Opens `path` for reading when it is a regular file (links followed),
// without ever waiting on a FIFO or a device, with the file's size.
struct OpenedClassifierFile {
  std::FILE* file;
  std::uint64_t size;
};

Result<OpenedClassifierFile, ClassifierFileProblem> openClassifierFile(const std::string& path) {
  struct stat before {};
  const int fd = ::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)
                     ? -1
                     : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const int openError = errno;
  struct stat opened {};
  if (fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
    std::FILE* file = ::fdopen(fd, "rb");
    if (file != nullptr) return OpenedClassifierFile{file, static_cast<std::uint64_t>(opened.st_size)};
  }
  if (fd >= 0) ::close(fd);
  if (fd < 0 && (openError == ENOENT || openError == ENOTDIR)) {
    if (::lstat(path.c_str(), &before) != 0)
      return ClassifierFileProblem{ClassifierFileStatus::Missing, "missing", {}};
    // The name is there, what it points at is not.
    if (S_ISLNK(before.st_mode))
      return ClassifierFileProblem{ClassifierFileStatus::Missing, "missing (dangling link)", {}};
  }
  return ClassifierFileProblem{ClassifierFileStatus::Unreadable,
                               fd < 0 && openError != 0 && S_ISREG(before.st_mode)
                                   ? std::string("cannot be opened: ") + std::strerror(openError)
                                   : "not a regular file",
                               {}};
}

bool fieldsAgree(const ClassifierSet& set) {
  if (set.count < 0) return false;
  const auto count = static_cast<std::size_t>(set.count);
  if (set.lengths.size() != count || set.biases.size() != count || set.weights.size() != count)
    return false;
  for (std::size_t k = 0; k < count; ++k) {
    if (set.lengths[k] < 0 || set.weights[k].size() != static_cast<std::size_t>(set.lengths[k]))
      return false;
  }
  return true;
}

}  // namespace

ClassifierFileRead readClassifierFile(const std::string& path) {
  ClassifierSet set;
  const auto refused = [&set](const char* reason) {
    return ClassifierFileProblem{ClassifierFileStatus::Refused, reason, std::move(set)};
  };

  // The file's size bounds every allocation below, so a damaged header can
  // never ask for more memory than the file itself occupies.
  Result<OpenedClassifierFile, ClassifierFileProblem> opened = openClassifierFile(path);
  if (!opened) return std::move(opened).problem();
  const File file(opened->file);
  const std::uint64_t fileSize = opened->size;
  std::FILE* in = file.get();

  const std::string countBytes = readUpTo(in, kValueSize);
  if (countBytes.size() < kValueSize) return refused("cut inside the count");
  const std::int32_t count = decodeInt32(countBytes.data());
  if (count < 0) return refused("negative count");
  const auto classifiers = static_cast<std::uint64_t>(count);
  const std::uint64_t headerSize = 2 * kValueSize * classifiers;
  if (fileSize < kValueSize || headerSize > fileSize - kValueSize)
    return refused("count larger than the file holds");

  // The first lengths decide whether the cascade can use the set at all; a
  // set it cannot use is refused before the rest is read, however long the
  // file says it is.
  std::vector<std::int32_t> lengths;
  lengths.reserve(std::min<std::uint64_t>(classifiers, kCascadeClassifiers));
  if (!readTable(in, std::min<std::uint64_t>(classifiers, kCascadeClassifiers), lengths,
                 decodeInt32))
    return refused("cut inside the lengths");
  for (const std::int32_t length : lengths)
    if (length < 0) return refused("negative length");
  if (!usableByCascade(lengths)) return refused("classifiers too few or too short for the cascade");
  if (fileSize > kMaxClassifierFileBytes)
    return refused("larger than any set the cascade can use needs");

  std::vector<std::int32_t> laterLengths;
  if (!readTable(in, classifiers - lengths.size(), laterLengths, decodeInt32))
    return refused("cut inside the lengths");
  lengths.insert(lengths.end(), laterLengths.begin(), laterLengths.end());
  laterLengths = std::vector<std::int32_t>();
  for (const std::int32_t length : lengths)
    if (length < 0) return refused("negative length");
  std::vector<float> biases;
  if (!readTable(in, classifiers, biases, decodeFloat)) return refused("cut inside the biases");
  // A NaN score rejects every Candidate and an infinite one accepts or
  // rejects all of them: a set that would score so cannot give an answer.
  // Values the cascade never reads (later classifiers, weights past a
  // role's features) are kept as they are.
  if (!allFinite(biases.begin(), biases.begin() + kCascadeClassifiers))
    return refused("a bias that is not a finite number");

  set.count = count;
  set.lengths = std::move(lengths);
  set.biases = std::move(biases);
  set.weights.resize(classifiers);
  // The weight vectors, never past the last one, never more than the file
  // holds: a vector is sized only as far as the file has values for it.
  std::uint64_t valuesLeft = (fileSize - kValueSize - headerSize) / kValueSize;
  for (std::uint64_t k = 0; k < classifiers; ++k) {
    const auto length = static_cast<std::uint64_t>(set.lengths[k]);
    std::vector<float>& weights = set.weights[k];
    weights.reserve(std::min(length, valuesLeft));
    valuesLeft -= std::min(length, valuesLeft);
    if (!readTable(in, length, weights, decodeFloat)) {
      weights.shrink_to_fit();
      return refused("cut inside a weight vector");  // later vectors stay unread
    }
    if (k < static_cast<std::uint64_t>(kCascadeClassifiers) &&
        !allFinite(weights.begin(), weights.begin() + featureLengthOfRole(static_cast<int>(k))))
      return refused("a weight that is not a finite number");
  }
  return set;
}

std::string serialiseClassifierSet(const ClassifierSet& set) {
  std::string bytes;
  appendInt32(bytes, set.count);
  for (const std::int32_t length : set.lengths) appendInt32(bytes, length);
  for (const float bias : set.biases) appendFloat(bytes, bias);
  for (const std::vector<float>& weights : set.weights)
    for (const float weight : weights) appendFloat(bytes, weight);
  return bytes;
}

Done writeClassifierSet(const ClassifierSet& set, const std::string& path) {
  if (!fieldsAgree(set)) return Problem{"the set's fields disagree"};
  const std::string bytes = serialiseClassifierSet(set);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return Problem{std::string("cannot be opened: ") + std::strerror(errno)};
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed)
    return Problem{std::string("cannot be written: ") +
                   std::strerror(written ? errno : writeError)};
  return {};
}

}  // namespace tl
