// output_digest FILE: writes every bit the detector computes on a fixed set
// of inputs into FILE and prints one checksum per section. Two builds agree
// on their outputs exactly when their files are byte for byte the same, so a
// change meant only for speed is checked with `cmp` against a run made
// before it. With --photographs FOLDER it writes the photographs instead.
//
// The checksum lines are what tests/golden/output_digest.txt holds:
// scripts/update-golden.sh rewrites that file from them.
//
// Covered: the two per-pixel gradient functions over every (dx, dy) pair;
// both descriptors on random patches (several sizes and parameters, views
// with a row stride); the colour masks, the closed masks and the Candidates
// of drawn and random photographs; every scale step's boxes and features;
// the Detections and scores under constant and random classifier sets; and
// the whole pipeline reading a classifier file.
#include <cstdio>
#include <cstring>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "digest.h"
#include "tl/app/run/process_setup.h"

int main(int argc, char** argv) {
  // Leading --opencv_threads=N (the image library's internal loops on N
  // threads) and --process_setup (tl-detect's settings), to show that the
  // outputs depend on neither.
  const char* threadsFlag = "--opencv_threads=";
  while (argc > 1 && std::strncmp(argv[1], "--", 2) == 0 &&
         std::strcmp(argv[1], "--photographs") != 0) {
    if (std::strncmp(argv[1], threadsFlag, std::strlen(threadsFlag)) == 0) {
      cv::setNumThreads(std::atoi(argv[1] + std::strlen(threadsFlag)));
    } else if (std::strcmp(argv[1], "--process_setup") == 0) {
      tl::prepareProcessForDetection();
    } else {
      std::printf("unknown option \"%s\"\n", argv[1]);
      return 2;
    }
    --argc;
    ++argv;
  }
  if (argc == 3 && std::strcmp(argv[1], "--photographs") == 0) {
    // The photographs alone, PNG-encoded under .jpg names, for whole runs of
    // tl-detect on the same inputs.
    const std::vector<cv::Mat> list = tl::digest::digestPhotographs();
    for (std::size_t p = 0; p < list.size(); ++p) {
      char name[32];
      std::snprintf(name, sizeof name, "/%02zu.jpg", p);
      std::vector<uchar> encoded;
      if (!cv::imencode(".png", list[p], encoded)) return 1;
      std::FILE* file = std::fopen((std::string(argv[2]) + name).c_str(), "wb");
      if (file == nullptr) return 1;
      const bool written = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
      if (std::fclose(file) != 0 || !written) return 1;
    }
    return 0;
  }
  if (argc != 2) {
    std::fputs(
        "usage: output_digest [--opencv_threads=N] [--process_setup] FILE\n"
        "       output_digest --photographs FOLDER\n",
        stdout);
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::printf("cannot write \"%s\"\n", argv[1]);
    return 1;
  }
  tl::digest::Digest digest(file, stdout);
  tl::digest::digestEverything(digest);
  const bool closed = std::fclose(file) == 0;
  return closed ? 0 : 1;
}
