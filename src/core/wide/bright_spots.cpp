#include "wide/bright_spots.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace tl::wide {
namespace {

// A row is cut into runs of unset and set pixels in turn. The set runs are
// joined to those of the row above that touch them on a side or a corner
// (8-connected spots), the unset runs to those above them that share a
// column (4-connected gaps). A gap that reaches no edge of the mask is a
// hole: its spot's outline encloses it, and with it every spot within.
struct Run {
  int begin;
  int end;
  bool set;
};

class DisjointSets {
 public:
  void reset(std::size_t count) {
    parent_.resize(count);
    std::iota(parent_.begin(), parent_.end(), 0);
  }
  int find(int x) {
    while (parent_[static_cast<std::size_t>(x)] != x) {
      int& up = parent_[static_cast<std::size_t>(x)];
      up = parent_[static_cast<std::size_t>(up)];
      x = up;
    }
    return x;
  }
  // The root that stays is the smaller one, the first to start in reading
  // order.
  void join(int a, int b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (a > b) std::swap(a, b);
    parent_[static_cast<std::size_t>(b)] = a;
  }
  // Joins `x`'s set to that of `root`, a root, and returns the root that
  // stays: join without looking for `root`'s root again.
  int joinToRoot(int x, int root) {
    x = find(x);
    if (x == root) return root;
    if (x < root) {
      parent_[static_cast<std::size_t>(root)] = x;
      return x;
    }
    parent_[static_cast<std::size_t>(x)] = root;
    return root;
  }
  // Every element's root in one pass, each root being smaller than all of
  // its tree: afterwards find is a single look-up.
  void flatten() {
    for (std::size_t x = 0; x < parent_.size(); ++x)
      parent_[x] = parent_[static_cast<std::size_t>(parent_[x])];
  }
  int rootOf(int x) const { return parent_[static_cast<std::size_t>(x)]; }

 private:
  std::vector<int> parent_;
};

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define TL_RUNS_BY_WORDS 1
#endif

// The first column from `c` on whose pixel is set (`Set`) or unset, or
// `width`. Most runs are shorter than eight pixels and most gaps longer:
// eight pixels are read as one word, and the first byte that ends the run
// is found from the word's lowest flagged bit (bytes are in ascending order
// within the word). `readable` bytes from `row` on may be read (at least
// `width`): the last pixels of a row are read as one word too when it
// reaches no further, the bytes past the row flagged as ends.
template <bool Set>
int endOfRun(const uint8_t* row, int c, int width, std::ptrdiff_t readable) {
#if defined(TL_RUNS_BY_WORDS)
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const auto endsIn = [](uint64_t word) {
    // Set: the high bit of each zero byte; borrows can flag bytes above
    // the first zero byte only, never below it.
    return Set ? (word - kOnes) & ~word & kHighs : word;
  };
  while (c + 8 <= width) {
    uint64_t word;
    std::memcpy(&word, row + c, sizeof word);
    const uint64_t ends = endsIn(word);
    if (ends != 0) return c + __builtin_ctzll(ends) / 8;
    c += 8;
  }
  if (c < width && c + 8 <= readable) {
    uint64_t word;
    std::memcpy(&word, row + c, sizeof word);
    const uint64_t ends = endsIn(word) | (uint64_t{0x80} << (8 * (width - c)));
    return c + __builtin_ctzll(ends) / 8;
  }
#else
  (void)readable;
#endif
  while (c < width && (row[c] != 0) == Set) ++c;
  return c;
}

// Appends the runs of one row of `width` pixels, `readable` bytes of which
// may be read (at least `width`).
void cutRow(const uint8_t* row, int width, std::ptrdiff_t readable, std::vector<Run>& runs) {
  int c = 0;
  while (c < width) {
    const int begin = c;
    const bool set = row[c] != 0;
    c = set ? endOfRun<true>(row, c, width, readable) : endOfRun<false>(row, c, width, readable);
    runs.push_back(Run{begin, c, set});
  }
}

struct Workspace {
  std::vector<Run> runs;
  std::vector<int> rowStarts;  // rows + 1 offsets into runs
  std::vector<std::pair<int, int>> borders;  // (set run, unset run) sharing a side
  std::vector<uint8_t> open;                 // per unset root: reaches an edge
  std::vector<int> holeOwner;                // per unset root: a set run about it, or -1
  std::vector<int> spotOf;                   // per root: its spot, or -1
  std::vector<int> runSpot;                  // per set run: its spot
  std::vector<int> fill;
  std::vector<int> counts;                   // per spot: its runs
  DisjointSets sets;
};

// The spots of the runs in `w` (each row's runs of unset and set pixels in
// turn from column 0 to `width`, rows one after another), with their peaks
// in `topHat` (the runs' coordinates): findBrightSpots once the rows are cut.
void spotsOfRuns(Workspace& w, int rows, int width, const cv::Mat& topHat, cv::Point offset,
                 int smallest, SpotList& found) {
  found.spots.clear();
  found.runs.clear();
  w.borders.clear();
  w.sets.reset(w.runs.size());
  for (int r = 1; r < rows; ++r) {
    const std::size_t previousBegin = static_cast<std::size_t>(w.rowStarts[r - 1]);
    const std::size_t previousEnd = static_cast<std::size_t>(w.rowStarts[r]);
    const std::size_t currentEnd = static_cast<std::size_t>(w.rowStarts[r + 1]);
    // Both rows cover every column in order, so one sweep finds every pair
    // that shares a column or, for set runs, a corner.
    std::size_t above = previousBegin;
    for (std::size_t k = previousEnd; k < currentEnd; ++k) {
      const Run& run = w.runs[k];
      while (above < previousEnd && w.runs[above].end < run.begin) ++above;
      // The run's root as its joins move it: the run starts as its own.
      int root = static_cast<int>(k);
      for (std::size_t a = above; a < previousEnd && w.runs[a].begin <= run.end; ++a) {
        const Run& up = w.runs[a];
        const bool sharesColumn = up.begin < run.end && run.begin < up.end;
        if (run.set == up.set) {
          if (run.set || sharesColumn) root = w.sets.joinToRoot(static_cast<int>(a), root);
        } else if (sharesColumn) {
          w.borders.emplace_back(static_cast<int>(run.set ? k : a), static_cast<int>(run.set ? a : k));
        }
      }
      if (k > previousEnd && run.set != w.runs[k - 1].set) {
        const int left = static_cast<int>(k - 1), self = static_cast<int>(k);
        w.borders.emplace_back(run.set ? self : left, run.set ? left : self);
      }
    }
  }
  // Side neighbours in the first row.
  if (rows > 0) {
    for (int k = 1; k < w.rowStarts[1]; ++k) {
      const bool set = w.runs[static_cast<std::size_t>(k)].set;
      w.borders.emplace_back(set ? k : k - 1, set ? k - 1 : k);
    }
  }
  const std::size_t runCount = w.runs.size();

  w.sets.flatten();

  // Gaps that reach an edge lie outside every outline.
  w.open.assign(runCount, 0);
  for (int r = 0; r < rows; ++r) {
    for (int k = w.rowStarts[r]; k < w.rowStarts[r + 1]; ++k) {
      const Run& run = w.runs[static_cast<std::size_t>(k)];
      if (run.set) continue;
      if (r == 0 || r == rows - 1 || run.begin == 0 || run.end == width)
        w.open[static_cast<std::size_t>(w.sets.rootOf(k))] = 1;
    }
  }
  // Every spot about or within a hole is one outline's.
  w.holeOwner.assign(runCount, -1);
  bool holes = false;
  for (const auto& [setRun, unsetRun] : w.borders) {
    const int gap = w.sets.rootOf(unsetRun);
    if (w.open[static_cast<std::size_t>(gap)]) continue;
    int& owner = w.holeOwner[static_cast<std::size_t>(gap)];
    if (owner < 0) {
      owner = setRun;
    } else {
      w.sets.join(owner, setRun);
      holes = true;
    }
  }
  if (holes) w.sets.flatten();

  // Spots numbered by their first run in reading order; boxes, areas and
  // peaks from their runs.
  w.spotOf.assign(runCount, -1);
  w.runSpot.assign(runCount, -1);
  std::vector<BrightSpot>& spots = found.spots;
  std::vector<int>& counts = w.counts;
  counts.clear();
  for (int r = 0; r < rows; ++r) {
    const uint8_t* hat = topHat.ptr<uint8_t>(r);
    for (int k = w.rowStarts[r]; k < w.rowStarts[r + 1]; ++k) {
      const Run& run = w.runs[static_cast<std::size_t>(k)];
      if (!run.set) continue;
      int& spot = w.spotOf[static_cast<std::size_t>(w.sets.rootOf(k))];
      if (spot < 0) {
        spot = static_cast<int>(spots.size());
        spots.push_back(BrightSpot{cv::Rect(run.begin, r, run.end - run.begin, 1), 0, 0, 0, 0});
        counts.push_back(0);
      }
      w.runSpot[static_cast<std::size_t>(k)] = spot;
      BrightSpot& s = spots[static_cast<std::size_t>(spot)];
      const int left = std::min(s.box.x, run.begin);
      const int right = std::max(s.box.x + s.box.width, run.end);
      s.box = cv::Rect(left, s.box.y, right - left, r - s.box.y + 1);
      s.area += run.end - run.begin;
      uint8_t peak = 0;
      for (int c = run.begin; c < run.end; ++c) peak = std::max(peak, hat[c]);
      s.peak = std::max(s.peak, static_cast<int>(peak));
      ++counts[static_cast<std::size_t>(spot)];
    }
  }
  // Each spot's runs together, row by row.
  w.fill.assign(spots.size(), 0);
  int next = 0;
  for (std::size_t s = 0; s < spots.size(); ++s) {
    spots[s].firstRun = next;
    spots[s].runCount = counts[s];
    w.fill[s] = next;
    next += counts[s];
  }
  found.runs.resize(static_cast<std::size_t>(next));
  for (int r = 0; r < rows; ++r) {
    for (int k = w.rowStarts[r]; k < w.rowStarts[r + 1]; ++k) {
      const int spot = w.runSpot[static_cast<std::size_t>(k)];
      if (spot < 0) continue;
      const Run& run = w.runs[static_cast<std::size_t>(k)];
      found.runs[static_cast<std::size_t>(w.fill[static_cast<std::size_t>(spot)]++)] =
          SpotRun{r, run.begin, run.end};
    }
  }
  // The library's outlines come last started first; small spots leave.
  std::reverse(spots.begin(), spots.end());
  spots.erase(std::remove_if(spots.begin(), spots.end(),
                             [&](const BrightSpot& s) {
                               return std::max(s.box.width, s.box.height) < smallest;
                             }),
              spots.end());
  for (BrightSpot& s : spots) s.box += offset;
}

}  // namespace

void findBrightSpots(const cv::Mat& mask, const cv::Mat& topHat, cv::Point offset, int smallest,
                     SpotList& found) {
  CV_Assert(mask.type() == CV_8UC1 && topHat.type() == CV_8UC1 && mask.size() == topHat.size());
  thread_local Workspace w;
  w.runs.clear();
  w.rowStarts.assign(1, 0);
  for (int r = 0; r < mask.rows; ++r) {
    const uint8_t* row = mask.ptr<uint8_t>(r);
    cutRow(row, mask.cols, mask.dataend - row, w.runs);
    w.rowStarts.push_back(static_cast<int>(w.runs.size()));
  }
  spotsOfRuns(w, mask.rows, mask.cols, topHat, offset, smallest, found);
}

cv::Mat markSpotAbove(const SpotList& found, const BrightSpot& spot, const cv::Mat& topHat,
                      cv::Point offset, int threshold) {
  thread_local std::vector<uint8_t> store;
  const std::size_t bytes = static_cast<std::size_t>(spot.box.area());
  store.assign(bytes, 0);
  cv::Mat local(spot.box.size(), CV_8UC1, store.data());
  const int left = spot.box.x - offset.x, top = spot.box.y - offset.y;
  for (int i = spot.firstRun; i < spot.firstRun + spot.runCount; ++i) {
    const SpotRun& run = found.runs[static_cast<std::size_t>(i)];
    const uint8_t* hat = topHat.ptr<uint8_t>(run.row);
    uint8_t* out = local.ptr<uint8_t>(run.row - top);
    for (int c = run.begin; c < run.end; ++c) out[c - left] = hat[c] >= threshold ? 255 : 0;
  }
  return local;
}

namespace {

// Each pixel becomes the largest (or smallest) of its 3 x 3 neighbours
// within the mask: along the rows into `rows`, then down the columns back.
template <bool Largest>
void filterThreeByThree(uint8_t* mask, int height, int width, std::vector<uint8_t>& rows) {
  const auto pick = [](uint8_t a, uint8_t b) { return Largest ? std::max(a, b) : std::min(a, b); };
  rows.resize(static_cast<std::size_t>(height) * width);
  for (int r = 0; r < height; ++r) {
    const uint8_t* in = mask + static_cast<std::size_t>(r) * width;
    uint8_t* out = rows.data() + static_cast<std::size_t>(r) * width;
    if (width == 1) {
      out[0] = in[0];
      continue;
    }
    out[0] = pick(in[0], in[1]);
    for (int c = 1; c + 1 < width; ++c) out[c] = pick(pick(in[c - 1], in[c]), in[c + 1]);
    out[width - 1] = pick(in[width - 2], in[width - 1]);
  }
  for (int r = 0; r < height; ++r) {
    const uint8_t* mid = rows.data() + static_cast<std::size_t>(r) * width;
    const uint8_t* up = r > 0 ? mid - width : mid;
    const uint8_t* down = r + 1 < height ? mid + width : mid;
    uint8_t* out = mask + static_cast<std::size_t>(r) * width;
    for (int c = 0; c < width; ++c) out[c] = pick(pick(up[c], mid[c]), down[c]);
  }
}

}  // namespace

void closeSmallMask(cv::Mat& mask) {
  CV_Assert(mask.type() == CV_8UC1 && mask.isContinuous());
  thread_local std::vector<uint8_t> rows;
  filterThreeByThree<true>(mask.data, mask.rows, mask.cols, rows);
  filterThreeByThree<false>(mask.data, mask.rows, mask.cols, rows);
}

}  // namespace tl::wide
