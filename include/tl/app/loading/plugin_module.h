// Parts of tl-detect that live in modules of their own, loaded only when a
// run needs them. The image library's readers and writers of every format
// and its windows pull in some 150 shared libraries (GDAL, poppler, HDF5,
// Qt, ...), which cost tens of megabytes and a tenth of a second at every
// start; most runs decode and encode their JPEGs directly and show no
// window, and never load them.
#pragma once

#include <mutex>
#include <stdexcept>
#include <string>

namespace tl {

// The folder of the modules relative to the folder of the running program,
// the same in the build tree and in the installed tree (bin/ and
// lib/tl-detect/, say).
extern const char* const kModuleFolderFromProgram;

// A module that cannot be loaded. what(): "the KIND PATH cannot be loaded:
// REASON".
class ModuleUnavailable : public std::runtime_error {
 public:
  ModuleUnavailable(const std::string& kind, const std::string& path, const std::string& reason);
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// One module file, loaded the first time its entry is asked for and kept
// loaded until the process ends. It is loaded by its absolute path in the
// modules folder beside the running program (found through /proc/self/exe),
// never through a search path, the current folder or the environment.
class PluginModule {
 public:
  // `kind` names the module in messages ("image codec module"); `fileName`
  // is its file in the modules folder, `entryName` the function it exports
  // for the program to call. The texts must outlive the object.
  PluginModule(const char* kind, const char* fileName, const char* entryName);

  // The address of the module's entry function, for the caller to cast to
  // its type. Loads the module on the first call, from whichever thread
  // makes it; throws ModuleUnavailable on that call and every later one
  // when it could not be loaded.
  void* entry();

 private:
  void load();

  const char* kind_;
  const char* fileName_;
  const char* entryName_;
  std::once_flag loaded_;
  void* entry_ = nullptr;
  std::string path_;
  std::string problem_;
};

}  // namespace tl
