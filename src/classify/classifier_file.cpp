#include "tl/classifier_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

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
std::string readUpTo(std::istream& in, std::uint64_t count) {
  std::string bytes(static_cast<std::size_t>(count), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

bool refuse() {
  std::fputs("read parm for SVM error!\n", stdout);
  std::fflush(stdout);
  return false;
}

// The cascade scores classifiers 0 and 1 on housing features and 2 to 4 on
// lamp features, reading as many weights as the features have values.
bool usableByCascade(const ClassifierSet& set) {
  if (set.count < 5) return false;
  for (int k = 0; k < 5; ++k) {
    const int32_t needed = k < 2 ? kHousingFeatureLength : kLampFeatureLength;
    if (set.lengths[k] < needed) return false;
  }
  return true;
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

bool loadClassifierSet(ClassifierSet& set, const std::string& path) {
  set = ClassifierSet{};

  // The file's size bounds every allocation below, so a damaged header can
  // never ask for more memory than the file itself occupies.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  const std::uint64_t fileSize = std::filesystem::file_size(path, error);
  if (error) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;

  const std::string countBytes = readUpTo(in, kValueSize);
  if (countBytes.size() < kValueSize) return refuse();
  const std::int32_t count = decodeInt32(countBytes.data());
  if (count < 0) return refuse();
  const auto classifiers = static_cast<std::uint64_t>(count);
  const std::uint64_t headerSize = 2 * kValueSize * classifiers;
  if (fileSize < kValueSize || headerSize > fileSize - kValueSize) return refuse();

  const std::string header = readUpTo(in, headerSize);
  if (header.size() < headerSize) return refuse();  // the file shrank since its size was taken
  std::vector<std::int32_t> lengths(classifiers);
  std::vector<float> biases(classifiers);
  std::uint64_t weightCount = 0;  // at most (2^31 - 1)^2: no overflow
  for (std::uint64_t k = 0; k < classifiers; ++k) {
    lengths[k] = decodeInt32(header.data() + kValueSize * k);
    if (lengths[k] < 0) return refuse();
    weightCount += static_cast<std::uint64_t>(lengths[k]);
    biases[k] = decodeFloat(header.data() + kValueSize * (classifiers + k));
  }

  // One read for all weight vectors, never past the last one, never more
  // than the file holds.
  const std::uint64_t bodySize = fileSize - kValueSize - headerSize;
  const std::uint64_t wantedBodySize = kValueSize * weightCount;  // below 2^64
  const std::string body = readUpTo(in, wantedBodySize < bodySize ? wantedBodySize : bodySize);

  set.count = count;
  set.lengths = std::move(lengths);
  set.biases = std::move(biases);
  set.weights.resize(classifiers);
  const char* next = body.data();
  std::uint64_t valuesLeft = body.size() / kValueSize;
  for (std::uint64_t k = 0; k < classifiers; ++k) {
    const auto length = static_cast<std::uint64_t>(set.lengths[k]);
    const std::uint64_t present = length < valuesLeft ? length : valuesLeft;
    std::vector<float>& weights = set.weights[k];
    weights.resize(present);
    for (std::uint64_t i = 0; i < present; ++i, next += kValueSize) weights[i] = decodeFloat(next);
    valuesLeft -= present;
    if (present < length) return refuse();  // later vectors stay unread
  }

  if (!usableByCascade(set)) return refuse();
  return true;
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

bool writeClassifierSet(const ClassifierSet& set, const std::string& path) {
  if (!fieldsAgree(set)) return false;
  const std::string bytes = serialiseClassifierSet(set);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace tl
