// The one shape of an answer that may fail, for the classifier file, the app
// and the tools: a value, or the problem that kept it from being made, with
// its reason in words for a message. Exceptions are left for the image
// library's and the window library's modules that cannot be loaded
// (ModuleUnavailable) and for failures of the allocator and the libraries.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tl {

// Why something could not be done: a reason in words, without the name of
// the file (the message that says it names the file).
struct Problem {
  std::string reason;
};

// A `T`, or a `Why` (a Problem, or a record that also tells what kind of
// problem it is). Test it as a bool; value() and problem() may only be asked
// of the side it holds.
template <class T, class Why = Problem>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Why problem) : state_(std::in_place_index<1>, std::move(problem)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Why& problem() const& { return std::get<1>(state_); }
  Why&& problem() && { return std::get<1>(std::move(state_)); }
  // The problem's reason; empty when there is a value.
  const std::string& reason() const { return ok() ? noReason() : problem().reason; }

 private:
  static const std::string& noReason() {
    static const std::string empty;
    return empty;
  }
  std::variant<T, Why> state_;
};

// Done, or the problem: Result<void>.
template <class Why>
class [[nodiscard]] Result<void, Why> {
 public:
  Result() = default;
  Result(Why problem) : problem_(std::move(problem)) {}

  bool ok() const { return !problem_; }
  explicit operator bool() const { return ok(); }

  const Why& problem() const { return *problem_; }
  const std::string& reason() const { return ok() ? noReason() : problem_->reason; }

 private:
  static const std::string& noReason() {
    static const std::string empty;
    return empty;
  }
  std::optional<Why> problem_;
};

using Done = Result<void>;

}  // namespace tl
