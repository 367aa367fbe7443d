// The classifier file: little-endian count, lengths, biases and weights.
// Reading and writing say nothing: the caller reports the problem.
#pragma once

#include <cstdint>
#include <string>

#include "tl/core/facts.h"
#include "tl/core/types.h"
#include "tl/io/result.h"

namespace tl {

enum class ClassifierFileStatus {
  Usable,      // the set is whole and the cascade can use it
  Missing,     // no file of that name
  Unreadable,  // not a regular file, or it cannot be opened
  Refused,     // damaged, or not a set the cascade can use
};

// Why a classifier file gives no usable set.
struct ClassifierFileProblem {
  ClassifierFileStatus status = ClassifierFileStatus::Refused;  // never Usable
  // In words, without the file's name.
  std::string reason;
  // Refused only: the fields read before the fault, as described at
  // readClassifierFile; empty for a missing or unreadable file.
  ClassifierSet readSoFar;
};

using ClassifierFileRead = Result<ClassifierSet, ClassifierFileProblem>;

// Usable for a set, the problem's status otherwise.
inline ClassifierFileStatus statusOf(const ClassifierFileRead& read) {
  return read ? ClassifierFileStatus::Usable : read.problem().status;
}

// The set in `path`, or the problem with its reason.
//
// A missing or unreadable file (a folder, a FIFO or a device included: they
// are never opened for reading, so never waited on) reads nothing. A
// refusal (tl-detect answers it with "read parm for SVM error!") comes
// from:
//  - a file that ends inside the count, the lengths or the biases, a
//    negative count or length, or a count too large for the file, and a set
//    whose first lengths the cascade cannot use (fewer than kClassifierRoles
//    classifiers, or one with fewer weights than featureLengthOfRole):
//    readSoFar stays empty, and what follows those first lengths is never
//    read;
//  - a weight vector that the file holds only in part: readSoFar keeps the
//    count, lengths, biases and all count weight vectors, the earlier ones
//    filled, the short one holding the whole values present, later ones
//    empty;
//  - a bias or weight that the cascade reads (those of the first
//    kClassifierRoles classifiers, up to featureLengthOfRole) and that is not
//    a finite number: readSoFar stays empty for a bias; for a weight as for
//    a short vector, the vector holding it read whole.
//  - a file larger than kMaxClassifierFileBytes, once its first lengths
//    are read: the cascade uses only kClassifierRoles classifiers of known
//    lengths, so the rest of such a file could only cost memory.
// Nothing is allocated beyond a small multiple of what the file holds, and
// bytes after the last weight vector are never read.
// The bytes of the set the cascade reads: the count, kClassifierRoles
// lengths and biases, and each role's weights (54,332 bytes).
constexpr std::uint64_t kCascadeSetBytes = [] {
  std::uint64_t values = 1 + 2 * kClassifierRoles;
  for (int role = 0; role < kClassifierRoles; ++role)
    values += static_cast<std::uint64_t>(featureLengthOfRole(role));
  return 4 * values;
}();
// The largest classifier file that is read: 16 times the set the cascade
// reads, room for extra classifiers and longer vectors that it ignores.
constexpr std::uint64_t kClassifierFileMargin = 16;
constexpr std::uint64_t kMaxClassifierFileBytes = kClassifierFileMargin * kCascadeSetBytes;

ClassifierFileRead readClassifierFile(const std::string& path);

// The set's fields in file order, as they stand: the count, then every
// length, every bias and every weight vector, all little-endian. Makes a
// well-formed file only when the fields agree (see writeClassifierSet).
std::string serialiseClassifierSet(const ClassifierSet& set);

// Writes `set` in the file format. A problem, writing nothing, when the
// set's fields disagree (count, number of lengths, biases and weight
// vectors, or a vector's size and its length), and when the file cannot be
// written.
Done writeClassifierSet(const ClassifierSet& set, const std::string& path);

}  // namespace tl
