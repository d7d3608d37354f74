/*
 * Decodes an AMF0 script tag body: a name string, then an optional argument value. AmfReader walks
 * the bytes with a cursor and a sticky ok flag. Once a read runs past the end, each later read
 * returns an empty value, and ReadAmfCall reports nullopt. Value dispatches on the type byte. It
 * recurses through Members for objects and ECMA arrays, and through a counted loop for strict
 * arrays.
 */
#include "movie/video/Amf.h"

#include <cstring>

namespace quorvane::movie::video {

namespace {

struct AmfReader {
  std::span<const uint8_t> d;
  size_t at = 0;
  bool ok = true;

  bool Need(size_t n) {
    // Subtracting from the size rather than adding n to at keeps a huge length from overflowing.
    // at never passes the size, because it only advances after a successful Need.
    if (!ok || d.size() - at < n) ok = false;
    return ok;
  }
  uint32_t Be(int bytes) {
    if (!Need(static_cast<size_t>(bytes))) return 0;
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | d[at++];
    return v;
  }
  double Double() {
    if (!Need(8)) return 0;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | d[at++];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  std::string Text(size_t length) {
    if (!Need(length)) return {};
    std::string s(reinterpret_cast<const char*>(d.data() + at), length);
    at += length;
    return s;
  }
  // Members up to the end marker (an empty name and type 9).
  void Members(AmfValue& v, int depth) {
    while (ok) {
      std::string name = Text(Be(2));
      if (!ok) return;
      // Only an empty name followed by byte 9 ends the list. An empty name with any other type
      // byte is read as an ordinary member.
      if (name.empty() && at < d.size() && d[at] == 9) {
        ++at;
        return;
      }
      AmfValue member = Value(depth + 1);
      v.members.emplace_back(std::move(name), std::move(member));
    }
  }
  AmfValue Value(int depth) {
    AmfValue v;
    if (depth > 32 || !Need(1)) {
      ok = false;
      return v;
    }
    switch (d[at++]) {
      case 0: v.type = AmfValue::Type::Number; v.number = Double(); break;
      case 1: v.type = AmfValue::Type::Boolean; v.boolean = Be(1) != 0; break;
      case 2: v.type = AmfValue::Type::String; v.text = Text(Be(2)); break;
      case 12: v.type = AmfValue::Type::String; v.text = Text(Be(4)); break;
      case 3: v.type = AmfValue::Type::Object; Members(v, depth); break;
      // ECMA array: the four-byte count is read and ignored, and the members run to the end
      // marker.
      case 8: v.type = AmfValue::Type::Array; Be(4); Members(v, depth); break;
      case 10: {
        v.type = AmfValue::Type::Array;
        uint32_t count = Be(4);
        for (uint32_t i = 0; i < count && ok; ++i) {
          AmfValue element = Value(depth + 1);
          v.members.emplace_back(std::to_string(i), std::move(element));
        }
        break;
      }
      // Date: the milliseconds, then a two-byte time zone field that is skipped.
      case 11: v.type = AmfValue::Type::Date; v.number = Double(); Be(2); break;
      case 5: v.type = AmfValue::Type::Null; break;
      case 6: v.type = AmfValue::Type::Undefined; break;
      default: ok = false; break;
    }
    return v;
  }
};

}  // namespace

std::optional<AmfCall> ReadAmfCall(std::span<const uint8_t> body) {
  AmfReader r{body};
  AmfValue name = r.Value(0);
  if (!r.ok || name.type != AmfValue::Type::String) return std::nullopt;
  AmfCall call;
  call.name = std::move(name.text);
  if (r.at < body.size()) call.argument = r.Value(0);
  if (!r.ok) return std::nullopt;
  return call;
}

}  // namespace quorvane::movie::video
