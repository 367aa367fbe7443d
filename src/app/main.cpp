// tl-detect: finds and classifies the traffic lights of the photographs in
// "test data" of the working directory.
#include "tl/batch_run.h"

int main() { return tl::runBatch(); }
