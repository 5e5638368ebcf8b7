#pragma once
// Reading and writing JSON documents on nlohmann/json, with the traps handled in
// one place: typed reads refuse values of the wrong type or range, a missing key
// is told apart from a null one, every error carries its coding path, and writing
// refuses non-finite numbers and repairs invalid UTF-8 instead of throwing.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/geometry.hpp"
#include "core/result.hpp"
#include "core/uuid.hpp"

namespace quire::json {

using Json = nlohmann::json;

struct DecodingError {
  enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };
  Kind kind = Kind::dataCorrupted;
  // Keys from the top down; array positions as decimal indices.
  std::vector<std::string> codingPath;
  std::string description;
  // keyNotFound: the key that is missing.
  std::string key;
  // dataCorrupted because the bytes are not JSON at all.
  bool invalidJSON = false;

  friend bool operator==(const DecodingError&, const DecodingError&) = default;
};

// Thrown by Node while a document is being read; `decode` turns it into a value,
// so it never leaves this module's callers.
struct DecodeFailure {
  DecodingError error;
};

class Node {
 public:
  Node(const Json& value, std::vector<std::string> path) : value_(&value), path_(std::move(path)) {}

  const Json& raw() const { return *value_; }
  const std::vector<std::string>& path() const { return path_; }
  bool isNull() const { return value_->is_null(); }

  // Object members. `at` fails with keyNotFound when the key is absent (a null
  // value is returned as a null node); `optional` treats absent and null alike.
  Node at(std::string_view key) const;
  std::optional<Node> optional(std::string_view key) const;
  bool contains(std::string_view key) const;

  bool boolean() const;
  // Any finite JSON number.
  double number() const;
  // A JSON number that is a whole number within the range of T.
  template <class T>
  T integer() const;
  std::string string() const;
  // A UUID text in the standard form, either case.
  Uuid uuid() const;
  std::vector<Node> array() const;
  // A rectangle written as [[x, y], [width, height]].
  Rect rect() const;
  // The members of an object, keys sorted.
  std::vector<std::pair<std::string, Node>> members() const;

  template <class T, class F>
  std::vector<T> arrayOf(F&& decodeElement) const {
    std::vector<T> out;
    for (const Node& n : array()) out.push_back(decodeElement(n));
    return out;
  }

  [[noreturn]] void corrupted(std::string description) const;
  [[noreturn]] void typeMismatch(std::string_view expected) const;

 private:
  void requireObject() const;
  bool integralIn(long double lo, long double hi, int64_t* si, uint64_t* ui) const;

  const Json* value_;
  std::vector<std::string> path_;
};

// A text that names a case of E (looked up with E::fromJsonText); any other text
// is corrupted data at the node's path.
template <class E>
E caseNamed(const Node& node, std::string_view typeName) {
  std::string text = node.string();
  auto found = E::fromJsonText(text);
  if (!found) node.corrupted("Cannot initialize " + std::string(typeName) + " from invalid String value " + text);
  return *found;
}

// Far deeper than any file the program writes: deeper nesting is refused
// before the parser spends time and memory on it.
inline constexpr size_t maxDepth = 64;

// Parses bytes; syntax errors, invalid UTF-8 and nesting deeper than
// `maxDepth` give a dataCorrupted error with invalidJSON set.
Result<Json, DecodingError> parse(std::string_view bytes);

// Parses bytes and reads the root with `decodeRoot(const Node&)`, turning every
// failure into a value.
template <class F>
auto decode(std::string_view bytes, F&& decodeRoot)
    -> Result<decltype(decodeRoot(std::declval<const Node&>())), DecodingError> {
  auto parsed = parse(bytes);
  if (!parsed) return fail(parsed.error());
  try {
    return decodeRoot(Node(parsed.value(), {}));
  } catch (const DecodeFailure& f) {
    return fail(f.error);
  }
}

// The description of a JSON value kind as decoders report it ("a string").
std::string kindName(const Json& value);

// The form `Node::rect` reads.
Json rectJson(const Rect& r);

enum class Style { compact, pretty };

// Keys of every object come out sorted. Fails (nullopt) when the value holds a
// non-finite number, which would otherwise be written as null and fail to read
// back. Invalid UTF-8 in texts is replaced, never thrown.
std::optional<std::string> encode(const Json& value, Style style);

template <class T>
T Node::integer() const {
  static_assert(std::numeric_limits<T>::is_integer);
  int64_t si = 0;
  uint64_t ui = 0;
  if (!integralIn(static_cast<long double>(std::numeric_limits<T>::min()),
                  static_cast<long double>(std::numeric_limits<T>::max()), &si, &ui)) {
    corrupted("Parsed JSON number <" + value_->dump() + "> does not fit in the expected integer type.");
  }
  if constexpr (std::numeric_limits<T>::is_signed) {
    return static_cast<T>(si);
  } else {
    return static_cast<T>(ui);
  }
}

}  // namespace quire::json
