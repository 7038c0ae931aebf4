#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace quorv::shell {

// A window's control array (Text1(0) .. Text1(18)): indexed with int as the handlers count, so
// `Text1[2 * i]` needs no cast, and the index is checked on every access: a wrong index throws
// instead of reading past the end.
template <typename T, int N>
class ControlArray {
  static_assert(N > 0, "a control array holds at least one control");

 public:
  static constexpr std::size_t kCount = static_cast<std::size_t>(N);

  // As std::array's, so loops written for one keep working.
  static constexpr std::size_t size() { return kCount; }

  T& operator[](int index) { return items_[Checked(index)]; }
  const T& operator[](int index) const { return items_[Checked(index)]; }
  // Loops that walk a core's std::array beside the controls count in std::size_t.
  T& operator[](std::size_t index) { return items_.at(index); }
  const T& operator[](std::size_t index) const { return items_.at(index); }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // The controls as a plain array, for code that takes one.
  const std::array<T, kCount>& items() const { return items_; }

 private:
  static std::size_t Checked(int index) {
    if (index < 0 || index >= N) {
      throw std::out_of_range("control index " + std::to_string(index) + " outside 0.." +
                              std::to_string(N - 1));
    }
    return static_cast<std::size_t>(index);
  }

  std::array<T, kCount> items_{};
};

}  // namespace quorv::shell
