#include "tl/app/run/process_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <opencv2/core/utility.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tl {

namespace {
constexpr unsigned kWorkersPerArena = 4;
}  // namespace

void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as every lower one is open.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void prepareProcessForDetection() {
  // Everything runs on this thread. The image library would otherwise run
  // the closings of whole photographs on its own worker threads, which gain
  // nothing on two cores and keep spinning afterwards, taking turns with
  // this thread on a machine with few or busy cores.
  cv::setNumThreads(1);

#if defined(__GLIBC__)
  // Every photograph needs a dozen buffers of its own size: masks, closed
  // masks, the contour finder's copies. By default the allocator maps each
  // large one afresh and gives it back when freed, so the system has to
  // supply and clear new pages for every photograph. Served from the heap
  // and kept there, they are reused instead. 32 MiB is the largest
  // threshold the allocator takes.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
#endif
}

void shareAllocatorArenas(unsigned workers) {
#if defined(__GLIBC__)
  // The allocator gives each thread an arena of its own, and each arena keeps
  // the largest set of photograph-sized buffers its thread ever held, so the
  // peak grows by a photograph's worth of spare memory per worker. Four
  // workers to an arena reuse each other's freed buffers; measured on 15
  // workers, a tenth less peak memory for a few percent of wall time.
  const unsigned arenas = workers / kWorkersPerArena + (workers % kWorkersPerArena != 0);
  mallopt(M_ARENA_MAX, static_cast<int>(arenas > 0 ? arenas : 1));
#else
  (void)workers;
#endif
}

}  // namespace tl
