/*
 * Draws the photographs of a set on several threads, then writes one label file for all of them.
 * Workers take indices from a shared counter and leave each photograph's lights in a slot of its
 * own, so the rows come out in index order whichever thread finishes first. The first problem
 * stops further work and is the one reported; photographs written by then stay, without new
 * labels.
 */
#include "photograph_set.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "labels.h"
#include "scene.h"

namespace tl::synth {
namespace {

std::string photographName(uint32_t number, uint32_t count) {
  // At least four digits, more for larger sets, so names sort by number: with a count of 12000,
  // number 7 becomes 00007.jpg.
  const size_t digits = std::max<size_t>(4, std::to_string(count).size());
  const std::string name = std::to_string(number);
  return std::string(digits - std::min(digits, name.size()), '0') + name + ".jpg";
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the state is tested only afterwards, when a late
  // write error shows.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

bool writePhotographSet(const SetRequest& request, int64_t& lights, std::string& error) {
  const std::filesystem::path folder(request.folder);
  // Sized before the threads start and never resized, so workers can fill different slots without
  // a lock.
  std::vector<std::vector<SceneLight>> lightsOf(request.count);
  std::atomic<uint32_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex errorLock;

  // Every photograph depends only on the seed and its index, so workers can
  // take them in any order.
  const auto work = [&]() {
    for (uint32_t index = next++; index < request.count && !failed; index = next++) {
      const std::string name = photographName(index + 1, request.count);
      Photograph photograph = makePhotograph(request.seed, index, request.size, request.kind,
                                             request.looks);
      const std::string path = (folder / name).string();
      std::string problem;
      if (photograph.jpeg.empty()) {
        problem = "cannot encode " + name;
      } else if (!writeBytes(path, photograph.jpeg)) {
        problem = "cannot write " + path;
      }
      if (!problem.empty()) {
        const std::lock_guard<std::mutex> hold(errorLock);
        // exchange returns the earlier value, so only the first failing worker sets `error`.
        if (!failed.exchange(true)) error = problem;
        return;
      }
      lightsOf[index] = std::move(photograph.lights);
    }
  };
  const int jobs =
      std::clamp<int>(request.jobs, 1, static_cast<int>(std::max<uint32_t>(1, request.count)));
  std::vector<std::thread> workers;
  // The calling thread works too, so one thread fewer is started.
  for (int j = 1; j < jobs; ++j) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  if (failed) return false;

  std::vector<LabelledLight> rows;
  lights = 0;
  for (uint32_t index = 0; index < request.count; ++index) {
    const std::string name = photographName(index + 1, request.count);
    // A photograph without lights still gets a row, with an empty box.
    if (lightsOf[index].empty()) rows.push_back({name, cv::Rect(), "", ""});
    for (const SceneLight& light : lightsOf[index]) {
      rows.push_back({name, light.housing, light.colour, light.shape});
      ++lights;
    }
  }
  return writeLabelsFile((folder / kLabelsFileName).string(), rows, error);
}

}  // namespace tl::synth
