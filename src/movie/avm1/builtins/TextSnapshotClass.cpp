// TextSnapshot: the characters of a clip's static texts, captured when the
// snapshot is made (one chunk per text object, in depth order), and
// MovieClip.getTextSnapshot.

#include <algorithm>
#include <map>
#include <optional>

#include "movie/avm1/Utf16.h"
#include "movie/avm1/builtins/Builtins.h"
#include "movie/display/MovieClip.h"
#include "movie/swf/Font.h"
#include "movie/swf/SwfError.h"
#include "movie/swf/Text.h"

namespace quorvane::movie::avm1::builtins {

namespace {

// SnapshotData holds the text of a clip's static texts as UTF-16 chunks. The TextSnapshot
// constructor fills it once through Capture. Capture visits the clip's children in the order
// Children() yields them and decodes each static text's glyphs into characters through TextOf,
// sharing one font cache for the capture. getCount sums the chunk lengths, getText cuts an index
// range across the chunks, and findText searches their concatenation. The selection, hit-test and
// run-info methods only check their arguments and answer fixed values. MovieClip.getTextSnapshot
// builds a snapshot by constructing whatever _global.TextSnapshot is at the time of the call.
class SnapshotData : public NativeData {
 public:
  std::vector<std::u16string> chunks;
  size_t Count() const {
    size_t n = 0;
    for (const auto& c : chunks) n += c.size();
    return n;
  }
  std::u16string All() const {
    std::u16string s;
    for (const auto& c : chunks) s += c;
    return s;
  }
};

SnapshotData* AsSnapshot(Object* o) { return o ? dynamic_cast<SnapshotData*>(o->nativeData.get()) : nullptr; }

using FontCache = std::map<uint16_t, std::optional<swf::FontDef>>;

// Failures are cached as nullopt too, so a missing, non-font or malformed character is looked up
// and parsed only once per capture.
const swf::FontDef* FontFor(const swf::Movie& movie, uint16_t id, FontCache& cache) {
  auto it = cache.find(id);
  if (it == cache.end()) {
    std::optional<swf::FontDef> font;
    const swf::Character* c = movie.FindCharacter(id);
    if (c && c->kind == swf::CharacterKind::Font) {
      try {
        font = swf::ParseFont(c->body, c->tagCode, movie.header.version);
      } catch (const swf::SwfError&) {
      }
    }
    // emplace returns the new entry, so the lookup below serves both a cache hit and a miss.
    it = cache.emplace(id, std::move(font)).first;
  }
  return it->second ? &*it->second : nullptr;
}

// The characters a static text shows, from its glyphs' codes.
std::u16string TextOf(const swf::Movie& movie, const swf::Character& c, FontCache& fonts) {
  std::u16string out;
  swf::TextDef def;
  try {
    // A text that fails to parse contributes an empty string, which Capture then skips.
    def = swf::ParseText(c.body, c.tagCode);
  } catch (const swf::SwfError&) {
    return out;
  }
  std::optional<uint16_t> fontId;
  for (const auto& record : def.records) {
    // A record without its own font id keeps the last font set by an earlier record.
    if (record.fontId) fontId = record.fontId;
    const swf::FontDef* font = fontId ? FontFor(movie, *fontId, fonts) : nullptr;
    if (!font) continue;
    for (const auto& g : record.glyphs) {
      // A glyph index outside the font's table is dropped, not replaced.
      if (g.index >= font->glyphs.size()) continue;
      uint32_t code = font->glyphs[g.index].code;
      // Codes above the BMP are split into a surrogate pair. For example, 0x1F600 less 0x10000 is
      // 0xF600. Shifting right by 10 gives 0x3D, so the high unit is 0xD83D, and the low ten bits
      // are 0x200, so the low unit is 0xDE00.
      if (code >= 0x10000) {
        code -= 0x10000;
        out += static_cast<char16_t>(0xd800 + (code >> 10));
        out += static_cast<char16_t>(0xdc00 + (code & 0x3ff));
      } else {
        out += static_cast<char16_t>(code);
      }
    }
  }
  return out;
}

void Capture(SnapshotData& data, display::MovieClip* mc) {
  // The cache lives for one capture only. Snapshots never share parsed fonts.
  FontCache fonts;
  for (const auto& [depth, child] : mc->Children()) {
    auto* text = dynamic_cast<display::Graphic*>(child);
    if (!text || !text->snapshotText || !text->character || !text->movie) continue;
    if (text->character->kind != swf::CharacterKind::Text) continue;
    std::u16string s = TextOf(*text->movie, *text->character, fonts);
    // Empty texts add no chunk, so every stored chunk holds at least one unit.
    if (!s.empty()) data.chunks.push_back(std::move(s));
  }
}

// An index argument: a whole number, negatives as zero.
size_t IndexArg(Activation& act, const Value& v) {
  double n = act.ToNumber(v);
  // NaN, zero and negatives give 0. Positive fractions truncate, so 3.9 gives 3.
  if (std::isnan(n) || n <= 0) return 0;
  return n >= 2147483647.0 ? 2147483647u : static_cast<size_t>(n);
}

Value GetText(Activation& act, Object* self, Args args) {
  SnapshotData* data = AsSnapshot(self);
  // Anything other than two or three arguments, or an empty snapshot, answers undefined.
  if (!data || args.size() < 2 || args.size() > 3) return Value();
  size_t count = data->Count();
  if (count == 0) return Value();
  // start clamps to the last index. end clamps to count but is raised to at least start + 1, so at
  // least one unit is returned. With count 10, getText(20, 5) gives start 9 and end 10, which is
  // the last unit. getText(3, 3) returns one unit.
  size_t start = std::min(IndexArg(act, args[0]), count - 1);
  size_t end = std::max(std::min(IndexArg(act, args[1]), count), start + 1);
  bool lineEndings = args.size() > 2 && act.ToBoolean(args[2]);
  std::u16string out;
  size_t at = 0;
  bool first = true;
  for (const auto& chunk : data->chunks) {
    // [from, to) is the overlap of the requested range with this chunk's span [at, at + size) in
    // the concatenated text.
    size_t from = std::max(start, at), to = std::min(end, at + chunk.size());
    if (from < to) {
      // With the third argument true, a newline separates the pieces taken from successive chunks.
      // No newline comes before the first piece.
      if (!first && lineEndings) out += u'\n';
      out.append(chunk, from - at, to - from);
      first = false;
    }
    at += chunk.size();
  }
  return Value(ToUtf8(out));
}

Value FindText(Activation& act, Object* self, Args args) {
  SnapshotData* data = AsSnapshot(self);
  if (!data || args.size() != 3) return Value();
  double fromN = act.ToNumber(args[0]);
  std::u16string needle = ToUtf16(act.ToString(args[1]));
  bool caseSensitive = act.ToBoolean(args[2]);
  // An empty needle, a NaN start or a negative start finds nothing.
  if (needle.empty() || std::isnan(fromN) || fromN < 0) return Value(-1.0);
  std::u16string all = data->All();
  size_t from = static_cast<size_t>(std::min(fromN, 2147483647.0));
  // A start at or past the end finds nothing, without searching.
  if (from >= all.size()) return Value(-1.0);
  if (!caseSensitive) {
    // Both sides are lowercased with SwfToLower before the search, so the index found matches the
    // original text position one for one.
    for (auto& c : all) c = SwfToLower(c);
    for (auto& c : needle) c = SwfToLower(c);
  }
  size_t at = all.find(needle, from);
  return Value(at == std::u16string::npos ? -1.0 : static_cast<double>(at));
}

}  // namespace

void InstallTextSnapshot(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  // A missing or non-clip argument leaves the snapshot with no chunks, so it counts zero.
  FunctionObject* ctor = MakeClass(rt, "TextSnapshot", proto, [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    auto data = std::make_unique<SnapshotData>();
    if (auto* mc = dynamic_cast<display::MovieClip*>(Arg(args, 0).AsObject())) Capture(*data, mc);
    self->nativeData = std::move(data);
    return Value(self);
  });
  (void)ctor;

  // Enumerable, in this order (the newest is listed first).
  const uint16_t flags = kDontDelete | kVersion6;
  rt.Method(
      proto, "getCount",
      [](Activation&, Object* self, Args args) -> Value {
        SnapshotData* data = AsSnapshot(self);
        // getCount answers undefined if it is given any argument.
        if (!data || !args.empty()) return Value();
        return Value(static_cast<double>(data->Count()));
      },
      flags);
  // setSelected and setSelectColor accept anything and change nothing.
  rt.Method(proto, "setSelected", [](Activation&, Object*, Args) -> Value { return Value(); }, flags);
  rt.Method(
      proto, "getSelected",
      [](Activation&, Object* self, Args args) -> Value {
        // No selection is tracked, so a call with two arguments always answers false.
        if (!AsSnapshot(self) || args.size() != 2) return Value();
        return Value(false);
      },
      flags);
  rt.Method(proto, "getText", GetText, flags);
  rt.Method(
      proto, "getSelectedText",
      [](Activation& act, Object* self, Args args) -> Value {
        // The selected text is always empty.
        if (!AsSnapshot(self) || args.size() > 1) return Value();
        return Value("");
      },
      flags);
  rt.Method(
      proto, "hitTestTextNearPos",
      [](Activation&, Object* self, Args args) -> Value {
        // A valid call always reports no character near the point.
        if (!AsSnapshot(self) || args.size() < 2 || args.size() > 3) return Value();
        return Value(-1.0);
      },
      flags);
  rt.Method(proto, "findText", FindText, flags);
  rt.Method(proto, "setSelectColor", [](Activation&, Object*, Args) -> Value { return Value(); }, flags);
  rt.Method(
      proto, "getTextRunInfo",
      [](Activation& act, Object* self, Args args) -> Value {
        if (!AsSnapshot(self) || args.size() != 2) return Value();
        // Each valid call gets a new, empty array.
        return Value(static_cast<Object*>(act.rt().NewArray()));
      },
      flags);

  // MovieClip.getTextSnapshot: constructs whatever _global.TextSnapshot is now.
  rt.Method(rt.movieClipProto, "getTextSnapshot", [](Activation& act, Object* self, Args) -> Value {
    // Called on anything but a movie clip, this returns undefined.
    if (!dynamic_cast<display::MovieClip*>(self)) return Value();
    // The constructor is looked up on every call, so a script that replaces _global.TextSnapshot
    // changes what this builds.
    Value ctorValue = act.Get(act.rt().global, "TextSnapshot");
    Value arg(self);
    return act.Construct(ctorValue, std::span<const Value>(&arg, 1));
  });
}

}  // namespace quorvane::movie::avm1::builtins
