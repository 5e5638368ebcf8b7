/*
 * Reads JSON into typed values and writes it back. Bytes first pass a nesting scan, then the
 * parser, and the resulting tree is read through Node, which pairs a pointer to a value with the
 * path that led to it. Stepping down to a member or item copies the path and appends a key or
 * index, so a failed read can throw a DecodeFailure that tells where it happened. Nodes do not own
 * the tree: the root must outlive them, as it does inside `decode`. Writing checks the whole tree
 * for non-finite numbers before dumping it.
 */
#include "core/json_support.hpp"

#include <cmath>

namespace quire::json {

namespace {

[[noreturn]] void raise(DecodingError::Kind kind, std::vector<std::string> path, std::string description,
                        std::string key = {}) {
  // The last field, invalidJSON, stays false: these errors concern a value that exists as JSON but
  // has the wrong content.
  throw DecodeFailure{DecodingError{kind, std::move(path), std::move(description), std::move(key), false}};
}

// Walks with its own stack instead of recursion, so the depth of the value does not add call
// frames here. The visiting order is irrelevant, since one hit decides the answer.
bool hasNonFinite(const Json& root) {
  std::vector<const Json*> stack{&root};
  while (!stack.empty()) {
    const Json* j = stack.back();
    stack.pop_back();
    if (j->is_number_float()) {
      if (!std::isfinite(j->get<double>())) return true;
    } else if (j->is_structured()) {
      for (const auto& child : *j) stack.push_back(&child);
    }
  }
  return false;
}

}  // namespace

std::string kindName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "a dictionary";
    default: return "an unsupported value";
  }
}

void Node::typeMismatch(std::string_view expected) const {
  // Null gets its own error kind, so a caller can tell a value that is missing from one of the
  // wrong type.
  if (value_->is_null()) {
    raise(DecodingError::Kind::valueNotFound, path_,
          "Expected " + std::string(expected) + " value but found null instead.");
  }
  raise(DecodingError::Kind::typeMismatch, path_,
        "Expected to decode " + std::string(expected) + " but found " + kindName(*value_) + " instead.");
}

void Node::corrupted(std::string description) const {
  raise(DecodingError::Kind::dataCorrupted, path_, std::move(description));
}

void Node::requireObject() const {
  if (!value_->is_object()) typeMismatch("Dictionary");
}

Node Node::at(std::string_view key) const {
  requireObject();
  auto it = value_->find(key);
  if (it == value_->end()) {
    // The path is that of the enclosing object; the absent key travels separately in the error's
    // key field.
    raise(DecodingError::Kind::keyNotFound, path_, "No value associated with key \"" + std::string(key) + "\".",
          std::string(key));
  }
  auto p = path_;
  p.emplace_back(key);
  return Node(*it, std::move(p));
}

std::optional<Node> Node::optional(std::string_view key) const {
  requireObject();
  auto it = value_->find(key);
  if (it == value_->end()) return std::nullopt;
  const Json& found = *it;
  if (found.is_null()) return std::nullopt;
  auto p = path_;
  p.emplace_back(key);
  return Node(found, std::move(p));
}

// Unlike `at` and `optional`, this does not throw on a value that is not an object, and a member
// holding null counts as present.
bool Node::contains(std::string_view key) const { return value_->is_object() && value_->contains(key); }

bool Node::boolean() const {
  if (!value_->is_boolean()) typeMismatch("Bool");
  return value_->get<bool>();
}

double Node::number() const {
  if (!value_->is_number()) typeMismatch("Double");
  double d = value_->get<double>();
  if (!std::isfinite(d)) corrupted("Parsed JSON number is not finite.");
  return d;
}

// Fills both outputs on success, and the one that cannot represent the value gets 0; `integer`
// then picks by the signedness of T. A float counts when it has no fraction: 3.0 reads as 3, while
// 3.5 is refused.
bool Node::integralIn(long double lo, long double hi, int64_t* si, uint64_t* ui) const {
  if (!value_->is_number()) typeMismatch("Int");
  // Must come before the is_number_integer test, which is true for unsigned storage as well; there
  // a value above the int64 maximum would turn negative.
  if (value_->is_number_unsigned()) {
    uint64_t u = value_->get<uint64_t>();
    // The lower bound needs no test, because no integer type has a minimum above 0.
    if (static_cast<long double>(u) > hi) return false;
    *ui = u;
    *si = u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(u) : 0;
    return true;
  }
  if (value_->is_number_integer()) {
    int64_t s = value_->get<int64_t>();
    if (static_cast<long double>(s) < lo || static_cast<long double>(s) > hi) return false;
    *si = s;
    *ui = s >= 0 ? static_cast<uint64_t>(s) : 0;
    return true;
  }
  double d = value_->get<double>();
  // Infinity equals its own truncation, so the whole-number test alone would let it through.
  if (!std::isfinite(d) || std::trunc(d) != d) return false;
  long double ld = d;
  // Keep well inside int64 so the conversions below are defined.
  if (ld < lo || ld > hi || ld < -9.2e18L || ld > 1.8e19L) return false;
  // The sign decides the conversion, since casting a negative double to an unsigned type is
  // undefined.
  if (d < 0) {
    *si = static_cast<int64_t>(d);
    *ui = 0;
  } else {
    *ui = static_cast<uint64_t>(d);
    *si = d < 9.2e18 ? static_cast<int64_t>(d) : 0;
  }
  return true;
}

std::string Node::string() const {
  if (!value_->is_string()) typeMismatch("String");
  return value_->get<std::string>();
}

Uuid Node::uuid() const {
  std::string text = string();
  auto parsed = Uuid::parse(text);
  if (!parsed) corrupted("Attempted to decode UUID from invalid UUID string.");
  return *parsed;
}

std::vector<Node> Node::array() const {
  if (!value_->is_array()) typeMismatch("Array");
  std::vector<Node> out;
  out.reserve(value_->size());
  size_t i = 0;
  for (const auto& e : *value_) {
    auto p = path_;
    p.push_back(std::to_string(i++));
    out.emplace_back(e, std::move(p));
  }
  return out;
}

// For example, [[10, 20], [300, 200]] gives origin (10, 20), width 300 and height 200. Items after
// the second are ignored at both levels.
Rect Node::rect() const {
  // Reads the first two items of an array; a shorter one runs out like a sequence.
  auto firstTwo = [](const Node& n) {
    std::vector<Node> items = n.array();
    if (items.size() < 2) {
      auto p = n.path();
      // The path ends in the first missing index: a rectangle whose origin is [5] fails at "0",
      // "1" below its own path.
      p.push_back(std::to_string(items.size()));
      raise(DecodingError::Kind::valueNotFound, std::move(p), "Unkeyed container is at end.");
    }
    return items;
  };
  std::vector<Node> parts = firstTwo(*this);
  std::vector<Node> origin = firstTwo(parts[0]);
  std::vector<Node> size = firstTwo(parts[1]);
  return Rect(origin[0].number(), origin[1].number(), size[0].number(), size[1].number());
}

Json rectJson(const Rect& r) {
  return Json::array({Json::array({r.origin.x, r.origin.y}), Json::array({r.size.width, r.size.height})});
}

// Members holding null are included, unlike with `optional`, so callers must expect null nodes.
std::vector<std::pair<std::string, Node>> Node::members() const {
  requireObject();
  std::vector<std::pair<std::string, Node>> out;
  for (auto it = value_->begin(); it != value_->end(); ++it) {
    auto p = path_;
    p.push_back(it.key());
    out.emplace_back(it.key(), Node(it.value(), std::move(p)));
  }
  return out;
}

namespace {

// Where the bytes open more arrays and objects at once than `limit`; none when
// they never do. Stops there, so a file of brackets costs next to nothing.
std::optional<size_t> tooDeepAt(std::string_view bytes, size_t limit) {
  // Counts brackets of both kinds together without matching them; a wrong pairing such as [} is
  // left to the parser.
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // Brackets inside texts are not nesting and must not count.
    if (inString) {
      // Skips the escaped character, so an escaped quote does not end the text and an escaped
      // backslash does not hide the quote after it.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Depth equal to the limit still passes: with a limit of 64, the 65th bracket open at once
      // is the one reported.
      if (++depth > limit) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth test in the condition keeps stray closing brackets from wrapping the unsigned
      // count, which would make a plain syntax error look like deep nesting.
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<Json, DecodingError> parse(std::string_view bytes) {
  // Runs before the parser so that its work is bounded too. The offset is zero-based and the
  // message counts from 1, so 65 opening brackets in a row are reported at byte 65.
  if (const auto at = tooDeepAt(bytes, maxDepth)) {
    DecodingError err;
    err.kind = DecodingError::Kind::dataCorrupted;
    err.invalidJSON = true;
    err.description = "arrays and objects nested deeper than " + std::to_string(maxDepth) + " levels at byte " +
                      std::to_string(*at + 1);
    return fail(std::move(err));
  }
  try {
    return Json::parse(bytes.begin(), bytes.end());
  } catch (const Json::exception& e) {
    DecodingError err;
    err.kind = DecodingError::Kind::dataCorrupted;
    err.invalidJSON = true;
    err.description = e.what();
    return fail(std::move(err));
  }
}

std::optional<std::string> encode(const Json& value, Style style) {
  if (hasNonFinite(value)) return std::nullopt;
  try {
    // An indent of -1 puts everything on one line. The false keeps non-ASCII characters as UTF-8
    // instead of escaping them.
    return value.dump(style == Style::pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

}  // namespace quire::json
