#pragma once
// AMF0 values, as FLV files carry their script data (onMetaData, onCuePoint):
// numbers, booleans, strings, dates, null and undefined, objects and arrays.
// Read into this neutral form on the reading thread; the NetStream class turns
// them into script values on the main thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::movie::video {

struct AmfMember;

struct AmfValue {
  enum class Type { Number, Boolean, String, Object, Array, Null, Undefined, Date };
  Type type = Type::Undefined;
  double number = 0;  // Number, Date (ms since 1970)
  bool boolean = false;
  std::string text;
  // Object members in file order; an Array's elements by index ("0", "1", ...)
  // and, for an ECMA array, its named members too.
  std::vector<AmfMember> members;
};

// A named member of an object or array. A type of its own rather than a pair:
// a pair of an incomplete AmfValue cannot be named inside AmfValue itself.
struct AmfMember {
  AmfMember(std::string n, AmfValue v) : name(std::move(n)), value(std::move(v)) {}
  std::string name;
  AmfValue value;
};

// A script data tag: the handler's name ("onMetaData") and its argument.
struct AmfCall {
  std::string name;
  AmfValue argument;
};

// Reads a script data tag body; nullopt when it is damaged (nesting deeper
// than 32 levels, lengths past the end, unknown types).
std::optional<AmfCall> ReadAmfCall(std::span<const uint8_t> body);

}  // namespace quorvane::movie::video
