/*
 * Holds a T or an E in one variant told apart by index, with Failure wrapping errors so the two
 * constructors stay distinct even when T and E are the same type.
 */
#pragma once
// A value or an error; the program's failures travel as values, not exceptions.
#include <cassert>
#include <utility>
#include <variant>

namespace quire {

template <class E>
struct Failure {
  E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& e) { return {std::forward<E>(e)}; }

template <class T, class E>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(implicit)
  Result(Failure<E> f) : v_(std::in_place_index<1>, std::move(f.error)) {}  // NOLINT(implicit)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // With NDEBUG the assert is gone, and reading the side that isn't held makes std::get throw
  // std::bad_variant_access.
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T& value() & { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }

  const E& error() const { assert(!ok()); return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

}  // namespace quire
