// tl-detect: finds and classifies the traffic lights of the photographs in
// "test data" of the working directory.
#include "tl/app/batch_run.h"

int main() { return tl::runBatch(tl::BatchOptions{}); }
