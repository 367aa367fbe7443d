// The classifier file: little-endian count, lengths, biases and weights.
#pragma once

#include <string>

#include "tl/names.h"
#include "tl/types.h"

namespace tl {

// Reads `path` into `set`, replacing whatever `set` held. Returns true when
// the file holds a whole set that the cascade can use.
//
// A missing or unreadable file gives false without a message and leaves
// `set` empty. Every other refusal prints "read parm for SVM error!" once
// (flushed) and gives false:
//  - a file that ends inside the count, the lengths or the biases, a
//    negative count or length, or a count too large for the file: `set`
//    stays empty;
//  - a weight vector that the file holds only in part: `set` keeps the
//    count, lengths, biases and all count weight vectors, the earlier ones
//    filled, the short one holding the whole values present, later ones
//    empty;
//  - a whole set the cascade cannot use (fewer than five classifiers,
//    classifier 0 or 1 with fewer than kHousingFeatureLength weights, 2, 3
//    or 4 with fewer than kLampFeatureLength): `set` keeps everything.
// Nothing is allocated beyond what the file's size can hold, and bytes
// after the last weight vector are never read.
bool loadClassifierSet(ClassifierSet& set, const std::string& path = kClassifierFileName);

// The set's fields in file order, as they stand: the count, then every
// length, every bias and every weight vector, all little-endian. Makes a
// well-formed file only when the fields agree (see writeClassifierSet).
std::string serialiseClassifierSet(const ClassifierSet& set);

// Writes `set` in the file format. Returns false, writing nothing, when the
// set's fields disagree (count, number of lengths, biases and weight
// vectors, or a vector's size and its length), and false when the file
// cannot be written.
bool writeClassifierSet(const ClassifierSet& set, const std::string& path);

}  // namespace tl
