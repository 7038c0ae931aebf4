#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quorv::common {

// An expected refusal: the command does not go on, and `reason` is the text the window shows
// (the program's own wording). Unreadable input is not a refusal: it throws InputError.
struct Refusal {
  std::string reason;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// A check that either lets a command go on (no value) or refuses it is written
// std::optional<Refusal>; a computation that gives a value or refuses returns OrRefusal<T>.
template <class T>
class OrRefusal {
 public:
  OrRefusal(T value) : content_(std::in_place_index<0>, std::move(value)) {}            // NOLINT: implicit
  OrRefusal(Refusal refusal) : content_(std::in_place_index<1>, std::move(refusal)) {}  // NOLINT

  bool has_value() const { return content_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // The value; only when has_value().
  const T& value() const& { return std::get<0>(content_); }
  T& value() & { return std::get<0>(content_); }
  T&& value() && { return std::get<0>(std::move(content_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  // The refusal; only when !has_value().
  const Refusal& refusal() const { return std::get<1>(content_); }
  const std::string& reason() const { return refusal().reason; }

 private:
  std::variant<T, Refusal> content_;
};

}  // namespace quorv::common
