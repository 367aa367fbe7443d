#include "tl/classifier_file.h"

// Placeholder until the file reader lands: no classifier file can be used.
namespace tl {
bool loadClassifierSet(ClassifierSet&, const std::string&) { return false; }
bool writeClassifierSet(const ClassifierSet&, const std::string&) { return false; }
}  // namespace tl
