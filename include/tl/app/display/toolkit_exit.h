// The window toolkit (Qt) ends the whole process with exit(1) when it loses
// its display connection: the display ends, or the window manager kills its
// client. That may happen in any window call (on the thread that makes them,
// Qt's GUI thread), while worker threads are still at work on photographs.
// exit() would then run the static destructors under those workers (the
// image library's, the allocator's, the sanitizers' checks), which may crash
// or hang the end of the run.
#pragma once

#include <functional>

namespace tl {

// From now on, an exit() (the toolkit's) ends the process at once with
// `status` instead: the work given to finishBeforeToolkitEnds done,
// standard output and error flushed, then _Exit, so no destructor runs
// beside a worker. Every other output file is already whole at that moment
// (written whole or by whole records, and only between window calls), so
// what was reported so far stays. May be called again to change the status.
void endAtOnceIfToolkitEnds(int status);

// What such an end does first, on the thread that makes the window calls:
// write out an output file that is kept in memory until the run ends (a
// JSON detections file), so that it too holds what was reported. Empty:
// nothing. Its exceptions are swallowed; the process ends anyway.
void finishBeforeToolkitEnds(std::function<void()> finish);

// exit() runs as usual again.
void endAsUsualIfToolkitEnds();

}  // namespace tl
