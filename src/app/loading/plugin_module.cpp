#include "tl/app/loading/plugin_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "tl/app/loading/module_file.h"

namespace tl {

const char* const kModuleFolderFromProgram = TL_MODULE_FOLDER_FROM_PROGRAM;

namespace {

// dlerror()'s text without the module's path in front, which the message
// names already.
std::string loaderProblem(const std::string& path) {
  const char* text = dlerror();
  if (text == nullptr) return "unknown loader error";
  std::string problem = text;
  const std::string prefix = path + ": ";
  if (problem.compare(0, prefix.size(), prefix) == 0) problem.erase(0, prefix.size());
  return problem;
}

}  // namespace

ModuleUnavailable::ModuleUnavailable(const std::string& kind, const std::string& path,
                                     const std::string& reason)
    : std::runtime_error("the " + kind + " " + path + " cannot be loaded: " + reason),
      path_(path),
      reason_(reason) {}

PluginModule::PluginModule(const char* kind, const char* fileName, const char* entryName)
    : kind_(kind), fileName_(fileName), entryName_(entryName) {}

void* PluginModule::entry() {
  std::call_once(loaded_, [this] { load(); });
  if (entry_ == nullptr) throw ModuleUnavailable(kind_, path_, problem_);
  return entry_;
}

void PluginModule::load() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !program.is_absolute()) {
    path_ = fileName_;
    problem_ = "the program's own folder is unknown (/proc/self/exe: " +
               (error ? error.message() : std::string("not an absolute path")) + ")";
    return;
  }
  path_ = (program.parent_path() / kModuleFolderFromProgram / fileName_).lexically_normal();
  // A damaged module is treated as a missing one: the loader would map it
  // as its headers say and crash on the first page beyond its end.
  if (const Done checked = checkModuleFile(path_); !checked) {
    problem_ = checked.reason();
    return;
  }
  // Kept open for good, also when its entry is missing: unloading the
  // libraries it pulled in could run their teardown at a bad moment.
  void* handle = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    problem_ = loaderProblem(path_);
    return;
  }
  entry_ = dlsym(handle, entryName_);
  if (entry_ == nullptr) problem_ = loaderProblem(path_);
}

}  // namespace tl
