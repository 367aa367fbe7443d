#include "tl/batch_run.h"

// Placeholder until the batch driver lands.
namespace tl {
int runBatch() { return 0; }
}  // namespace tl
