// TextField: text, HTML text, variable binding and the basic properties.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "movie/avm1/Utf16.h"
#include "movie/avm1/builtins/Builtins.h"
#include "movie/avm1/builtins/Geom.h"
#include "movie/avm1/builtins/StyleSheet.h"
#include "movie/display/EditText.h"
#include "movie/render/TextLayout.h"

namespace quorvane::movie::avm1::builtins {

using display::EditText;

namespace {

// A bound field shows its variable's current value as soon as it is read.
void PullVariable(Activation& act, EditText* t) {
  // Fields with no variable name, and fields marked removed, are left as they are. Every getter
  // that reads or measures the text calls this first, so the text and layout it works from are
  // fresh.
  if (!t->variable.empty() && !t->removed) t->SyncFromVariable(act);
}

// A field whose scroll position moved tells its listeners, itself first.
void TellScrolled(Activation& act, EditText* t) {
  // The field itself is the single argument of onScroller, so one handler can serve several
  // fields.
  const Value field(static_cast<Object*>(t));
  BroadcastMessage(act, t, "onScroller", std::span<const Value>(&field, 1));
}

// flash.text.TextRenderer (SWF 8): the advanced anti-aliasing settings. The
// renderer draws text its own way, so the tables a movie hands over are
// taken and not used; maxLevel keeps the quality levels the player knows
// (3, 4 and 7, 4 by default) and ignores others.
void InstallTextRenderer(Runtime& rt) {
  // flash.text is made hidden from for-in and only for SWF 8 and later. TextRenderer hangs off it
  // the same way.
  Object* package = PackageObject(rt, FlashPackage(rt), "text", kDontEnum | kVersion8);
  Object* proto = rt.NewObject();
  FunctionObject* ctor = rt.NewNative("TextRenderer", [](Activation&, Object*, Args) { return Value(); }, proto);
  package->DefineValue("TextRenderer", Value(static_cast<Object*>(ctor)), kDontEnum);
  rt.Method(ctor, "setAdvancedAntialiasingTable", [](Activation&, Object*, Args) { return Value(); });
  // The level lives in a shared_ptr captured by both accessor closures, so getter and setter see
  // one value. It belongs to this runtime's TextRenderer, not to any object, and it starts at 4.
  auto level = std::make_shared<double>(4);
  rt.Accessor(
      ctor, "maxLevel", [level](Activation&, Object*, Args) { return Value(*level); },
      [level](Activation& act, Object*, Args args) -> Value {
        const double n = act.ToNumber(Arg(args, 0));
        // Any other number, NaN included, keeps the previous level. For example, setting 5 after 7
        // still reads 7.
        if (n == 3 || n == 4 || n == 7) *level = n;
        return Value();
      });
}

// autoSize from a script: true is "left", false and unknown names "none".
EditText::AutoSize AutoSizeFrom(Activation& act, const Value& v) {
  // Booleans are checked before ToString because true would become "true", which matches no name
  // and would give None instead of Left.
  if (v.IsBoolean()) return v.AsBoolean() ? EditText::AutoSize::Left : EditText::AutoSize::None;
  std::string s = AsciiLower(act.ToString(v));  // a name in any ASCII case
  if (s == "left") return EditText::AutoSize::Left;
  if (s == "center") return EditText::AutoSize::Center;
  if (s == "right") return EditText::AutoSize::Right;
  return EditText::AutoSize::None;
}

// Pairs a lower-case name with the enum value it stands for. The tables below list the names
// exactly as the getters return them.
template <typename E>
struct SettingName {
  const char* name;
  E value;
};
constexpr SettingName<EditText::Type> kTypeNames[] = {{"dynamic", EditText::Type::Dynamic},
                                                      {"input", EditText::Type::Input}};
constexpr SettingName<EditText::AntiAlias> kAntiAliasNames[] = {{"normal", EditText::AntiAlias::Normal},
                                                                {"advanced", EditText::AntiAlias::Advanced}};
constexpr SettingName<EditText::GridFit> kGridFitNames[] = {{"none", EditText::GridFit::None},
                                                            {"pixel", EditText::GridFit::Pixel},
                                                            {"subpixel", EditText::GridFit::Subpixel}};

// The getter returns the first name whose value equals the field, and undefined for a non-field or
// an unlisted value. The setter lower-cases its argument and compares it to each name, so "INPUT"
// sets Type::Input. A value that matches no name leaves the field unchanged.
template <typename Define, typename E, size_t N>
void EnumProperty(Define& property, const char* name, E EditText::*field, const SettingName<E> (&names)[N],
                  uint16_t flags) {
  const SettingName<E>* table = names;
  property(
      name,
      [field, table](Activation&, Object* self, Args) -> Value {
        auto* t = dynamic_cast<EditText*>(self);
        if (!t) return Value();
        for (size_t i = 0; i < N; ++i)
          if (table[i].value == t->*field) return Value(table[i].name);
        return Value();
      },
      [field, table](Activation& act, Object* self, Args args) -> Value {
        auto* t = dynamic_cast<EditText*>(self);
        if (!t) return Value();
        const std::string v = AsciiLower(act.ToString(Arg(args, 0)));
        for (size_t i = 0; i < N; ++i)
          if (v == table[i].name) t->*field = table[i].value;
        return Value();
      },
      flags);
}

// The method or setter, then the field's auto-size box fitted to what it changed.
NativeFunction RefitAfter(NativeFunction change) {
  // The refit runs after every call, whatever the change did. It runs only when self is an
  // EditText, and the change's own result is passed through.
  return [change = std::move(change)](Activation& act, Object* self, Args args) -> Value {
    Value result = change(act, self, args);
    if (auto* t = dynamic_cast<EditText*>(self)) render::FitAutoSize(*t);
    return result;
  };
}

}  // namespace

void InstallTextField(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  rt.textFieldProto = proto;
  FunctionObject* ctor = MakeClass(rt, "TextField", proto, [](Activation&, Object*, Args) -> Value { return Value(); });
  // The sheet class is installed on the constructor, so scripts reach it as TextField.StyleSheet.
  InstallStyleSheet(rt, ctor);
  InstallTextRenderer(rt);
  // Yields nullptr for any object that is not a text field, which is why every accessor below
  // answers undefined when applied to another object.
  auto text = [](Object* self) { return dynamic_cast<EditText*>(self); };
  // The properties are gathered here and put on the prototype in the order
  // the player enumerates them (see kPropertyOrder).
  struct Definition {
    NativeFunction get, set;
    uint16_t flags = 0;
  };
  // Keyed by name, so a second property() call with the same name replaces the earlier definition.
  // Only names listed in kPropertyOrder are ever installed.
  std::map<std::string, Definition, std::less<>> properties;
  // Whatever a script sets may change the text's extent: an auto-sized box follows it.
  auto property = [&](const char* name, NativeFunction get, NativeFunction set, uint16_t flags = 0) {
    // Only setters are wrapped, since getters never change the extent. A null setter stays null,
    // which leaves the property read-only.
    if (set) set = RefitAfter(std::move(set));
    properties[name] = Definition{std::move(get), std::move(set), flags};
  };
  property("text",
      [text](Activation& act, Object* self, Args) -> Value {
        auto* t = text(self);
        if (t) PullVariable(act, t);
        return t ? Value(t->text) : Value();
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        if (auto* t = text(self)) {
          // A styled field parses its text as HTML. Otherwise htmlText mirrors the plain text, the
          // styled-source flag drops, and all format runs go.
          if (t->styleSheet) {
            t->SetStyledHtml(act.ToString(Arg(args, 0)));  // a styled field reads its text as HTML
          } else {
            t->text = act.ToString(Arg(args, 0));
            t->htmlText = t->text;
            t->styledSource = false;
            t->runs.clear();  // new text takes the new-text format
          }
          // Runs after both branches, so a bound variable always receives the new text.
          t->SyncToVariable(act);
        }
        return Value();
      });
  property("htmlText",
      [text](Activation& act, Object* self, Args) -> Value {
        auto* t = text(self);
        if (t) PullVariable(act, t);
        // Plain fields answer their raw text here; HTML or styled fields rebuild their markup
        // through GetHtml.
        return t ? Value(t->html || t->styleSheet ? t->GetHtml() : t->text) : Value();
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        if (auto* t = text(self)) {
          std::string value = act.ToString(Arg(args, 0));
          if (t->styleSheet) {
            t->SetStyledHtml(value);
          } else if (t->html) {
            t->SetHtml(value);
          } else {
            // With html off, markup is not parsed: tags stay in the text as literal characters.
            t->htmlText = t->text = value;
            t->runs.clear();
          }
          t->SyncToVariable(act);
        }
        return Value();
      });
  property("variable",
      [text](Activation&, Object* self, Args) -> Value {
        auto* t = text(self);
        if (!t) return Value();
        // An empty variable name means the field is unbound, and it reads as null.
        return t->variable.empty() ? Value::Null() : Value(t->variable);
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        if (auto* t = text(self)) {
          Value v = Arg(args, 0);
          // Null or undefined clear the name. A non-empty name registers the field with the stage
          // and pulls the variable's value at once; an empty one does neither.
          t->variable = v.IsNullish() ? std::string() : act.ToString(v);
          if (!t->variable.empty()) {
            act.rt().stage->RegisterBoundText(t);
            t->SyncFromVariable(act);
          }
        }
        return Value();
      });
  property("length", [text](Activation&, Object* self, Args) -> Value {
    auto* t = text(self);
    // Counts UTF-16 units of the UTF-8 text, so "a😀" has length 3: the emoji counts as a surrogate
    // pair.
    return t ? Value(static_cast<double>(Utf16Length(t->text))) : Value();
  }, nullptr);
  struct BoolProp {
    const char* name;
    bool EditText::*field;
  };
  // Each entry gives a getter that reads the bool member directly and a setter that stores
  // ToBoolean of its argument. For example, the string "0" still sets true under AVM1 rules.
  for (auto p : {BoolProp{"html", &EditText::html}, BoolProp{"multiline", &EditText::multiline},
                 BoolProp{"wordWrap", &EditText::wordWrap}, BoolProp{"password", &EditText::password},
                 BoolProp{"selectable", &EditText::selectable}, BoolProp{"border", &EditText::border},
                 BoolProp{"background", &EditText::background}, BoolProp{"embedFonts", &EditText::embedFonts},
                 BoolProp{"condenseWhite", &EditText::condenseWhite}}) {
    // Copied out of the loop variable so each closure captures its own member pointer.
    auto field = p.field;
    property(
        p.name,
        [text, field](Activation&, Object* self, Args) -> Value {
          auto* t = text(self);
          return t ? Value(t->*field) : Value();
        },
        [text, field](Activation& act, Object* self, Args args) -> Value {
          if (auto* t = text(self)) t->*field = act.ToBoolean(Arg(args, 0));
          return Value();
        });
  }
  struct NumProp {
    const char* name;
    uint32_t EditText::*field;
  };
  for (auto p : {NumProp{"textColor", &EditText::textColor}, NumProp{"backgroundColor", &EditText::backgroundColor},
                 NumProp{"borderColor", &EditText::borderColor}}) {
    auto field = p.field;
    property(
        p.name,
        [text, field](Activation&, Object* self, Args) -> Value {
          auto* t = text(self);
          if (!t) return Value();
          // Text colour goes through TextColor and SetTextColor instead of the raw member;
          // background and border colours read and write their members directly.
          if (field == &EditText::textColor) return Value(static_cast<double>(t->TextColor()));
          return Value(static_cast<double>(t->*field));
        },
        [text, field](Activation& act, Object* self, Args args) -> Value {
          auto* t = text(self);
          if (!t) return Value();
          // ToUint32 wraps the number, and the mask keeps 24 bits. So -1 becomes 0xffffff, and
          // 0x1ff0000 becomes 0xff0000.
          uint32_t color = ToUint32(act.ToNumber(Arg(args, 0))) & 0xffffff;
          if (field == &EditText::textColor) t->SetTextColor(color);
          else t->*field = color;
          return Value();
        });
  }
  property("autoSize",
      [text](Activation&, Object* self, Args) -> Value {
        auto* t = text(self);
        if (!t) return Value();
        // Every enum value returns its name; None breaks out to the shared "none" below.
        switch (t->autoSize) {
          case EditText::AutoSize::Left: return Value("left");
          case EditText::AutoSize::Center: return Value("center");
          case EditText::AutoSize::Right: return Value("right");
          case EditText::AutoSize::None: break;
        }
        return Value("none");
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        if (auto* t = text(self)) t->autoSize = AutoSizeFrom(act, Arg(args, 0));
        return Value();
      });
  // restrict: null without a limit; set from any value's text, null and
  // undefined clearing it.
  property("restrict",
      [text](Activation&, Object* self, Args) -> Value {
        auto* t = text(self);
        if (!t) return Value();
        return t->restrict.empty() ? Value::Null() : Value(t->restrict);
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        if (auto* t = text(self)) {
          Value v = Arg(args, 0);
          t->restrict = v.IsNullish() ? std::string() : act.ToString(v);
        }
        return Value();
      });
  property("maxChars",
      [text](Activation&, Object* self, Args) -> Value {
        auto* t = text(self);
        if (!t) return Value();
        // Zero means no limit and reads as null, so setting 0 removes the limit. The setter stores
        // ToInt32 unchanged, negatives included.
        return t->maxChars ? Value(static_cast<double>(t->maxChars)) : Value::Null();
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        if (auto* t = text(self)) t->maxChars = act.ToInt32(Arg(args, 0));
        return Value();
      });
  // What the layout measures: the text's size (whole pixels, the fraction cut
  // off) and the scroll range.
  struct MetricProp {
    const char* name;
    double (*read)(const render::FieldMetrics&);
  };
  // Width and height are floored (120.7 reads 120); maxhscroll keeps its fraction; the line counts
  // are integers turned into numbers.
  for (auto p : {MetricProp{"textWidth", [](const render::FieldMetrics& m) { return std::floor(m.textWidth); }},
                 MetricProp{"textHeight", [](const render::FieldMetrics& m) { return std::floor(m.textHeight); }},
                 MetricProp{"maxscroll", [](const render::FieldMetrics& m) { return double(m.maxScroll); }},
                 MetricProp{"bottomScroll", [](const render::FieldMetrics& m) { return double(m.bottomScroll); }},
                 MetricProp{"maxhscroll", [](const render::FieldMetrics& m) { return m.maxHScroll; }}}) {
    auto read = p.read;
    property(p.name, [text, read](Activation& act, Object* self, Args) -> Value {
      auto* t = text(self);
      if (!t) return Value();
      // Each read pulls the variable and measures the field anew; nothing here is cached.
      PullVariable(act, t);
      return Value(read(render::MeasureField(*t)));
    }, nullptr);
  }
  property("scroll",
      [text](Activation& act, Object* self, Args) -> Value {
        auto* t = text(self);
        if (!t) return Value();
        // A field whose text got shorter shows its last page.
        PullVariable(act, t);
        // Only the answer is clamped, not the stored value: with scroll 10 and maxScroll 4 this
        // reads 4 while t->scroll stays 10.
        return Value(static_cast<double>(std::clamp(static_cast<int>(t->scroll), 1, render::MeasureField(*t).maxScroll)));
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        if (auto* t = text(self)) {
          PullVariable(act, t);
          // The player keeps the first line's index (scroll - 1) as a 32-bit
          // integer, wrapping on the way, and clamps that to the lines there are.
          const int32_t line = static_cast<int32_t>(static_cast<uint32_t>(act.ToInt32(Arg(args, 0))) - 1u);
          const double before = t->scroll;
          t->scroll = std::clamp(line, 0, std::max(0, render::MeasureField(*t).maxScroll - 1)) + 1;
          // onScroller is broadcast only when the stored position actually changed.
          if (t->scroll != before) TellScrolled(act, t);
        }
        return Value();
      });
  property("hscroll",
      [text](Activation&, Object* self, Args) -> Value {
        auto* t = text(self);
        // Reads without pulling the variable, and a negative stored value reads as 0.
        return t ? Value(std::max(0.0, t->hscroll)) : Value();
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        if (auto* t = text(self)) {
          PullVariable(act, t);
          double limit = render::MeasureField(*t).maxHScroll;
          const double before = t->hscroll;
          // ToInt32 drops fractions, so 3.7 becomes 3, then the value is clamped to [0,
          // maxHScroll].
          t->hscroll = std::clamp(static_cast<double>(act.ToInt32(Arg(args, 0))), 0.0, limit);
          if (t->hscroll != before) TellScrolled(act, t);
        }
        return Value();
      });
  property("tabIndex",
      [text](Activation&, Object* self, Args) -> Value {
        auto* t = text(self);
        // An unset index reads undefined; null or undefined clear it, and any other value is
        // stored through ToInt32.
        return t && t->tabIndex ? Value(static_cast<double>(*t->tabIndex)) : Value();
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        if (auto* t = text(self)) {
          Value v = Arg(args, 0);
          t->tabIndex = v.IsNullish() ? std::nullopt : std::optional<int32_t>(act.ToInt32(v));
        }
        return Value();
      });
  // Properties naming one of a few settings: read as the name, set from a
  // name in any case of its ASCII letters; anything else changes nothing.
  EnumProperty(property, "type", &EditText::type, kTypeNames, 0);
  // antiAliasType and gridFitType are flagged kVersion8, like the renderer settings; type has no
  // version flag.
  EnumProperty(property, "antiAliasType", &EditText::antiAlias, kAntiAliasNames, kVersion8);
  EnumProperty(property, "gridFitType", &EditText::gridFit, kGridFitNames, kVersion8);
  // sharpness and thickness keep any number; one that is not (NaN) changes nothing.
  for (auto entry : {std::pair{"sharpness", &EditText::sharpness}, std::pair{"thickness", &EditText::thickness}}) {
    auto field = entry.second;
    property(entry.first,
        [text, field](Activation&, Object* self, Args) -> Value {
          auto* t = text(self);
          return t ? Value(t->*field) : Value();
        },
        [text, field](Activation& act, Object* self, Args args) -> Value {
          auto* t = text(self);
          // The argument is converted only for a real field. NaN is rejected, but infinities are
          // stored.
          double v = t ? act.ToNumber(Arg(args, 0)) : 0;
          if (t && !std::isnan(v)) t->*field = v;
          return Value();
        },
        kVersion8);
  }
  property("styleSheet",
      [text](Activation&, Object* self, Args) -> Value {
        auto* t = text(self);
        return t && t->styleSheet ? Value(t->styleSheet) : Value();
      },
      [text](Activation&, Object* self, Args args) -> Value {
        // Any object but a display object styles the field; anything else takes the sheet away.
        Object* sheet = Arg(args, 0).AsObject();
        // A display object such as a movie clip is turned into null, so assigning one removes the
        // field's sheet.
        if (sheet && sheet->IsDisplayObject()) sheet = nullptr;
        if (auto* t = text(self)) t->SetStyleSheet(sheet);
        return Value();
      });
  rt.Method(proto, "getDepth", [](Activation&, Object* self, Args) -> Value {
    auto* d = dynamic_cast<display::DisplayObject*>(self);
    // User depths are stored offset by 16384, so a field at stored depth 16384 reports 0.
    return d ? Value(static_cast<double>(d->depth - 16384)) : Value();
  });
  rt.Method(proto, "removeTextField", [](Activation&, Object* self, Args) -> Value {
    auto* d = dynamic_cast<display::DisplayObject*>(self);
    // Only children at depth 16384 or above, whose parent is a movie clip, are removed; for
    // anything else the call does nothing.
    if (d && d->parent && d->depth >= 16384)
      if (auto* p = d->parent->AsMovieClip()) p->RemoveChild(d);
    return Value();
  });
  property("mouseWheelEnabled",
      [text](Activation&, Object* self, Args) -> Value {
        auto* t = text(self);
        return t ? Value(t->mouseWheelEnabled) : Value();
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        if (auto* t = text(self)) t->mouseWheelEnabled = act.ToBoolean(Arg(args, 0));
        return Value();
      });
  // getTextFormat() / (index) / (begin, end): what the characters agree on.
  rt.Method(proto, "getTextFormat", [text](Activation& act, Object* self, Args args) -> Value {
    auto* t = text(self);
    if (!t) return Value();
    size_t length = t->TextLength();
    // A negative index becomes 0 and one past the text becomes the length. For example, on 5
    // characters, index(0) with -3 gives 0, and with 9 gives 5.
    auto index = [&](size_t i) {
      int32_t v = act.ToInt32(args[i]);
      return v < 0 ? size_t{0} : std::min(static_cast<size_t>(v), length);
    };
    size_t begin = 0, end = length;
    // One argument asks for the single character [i, i+1). Two ask for [begin, end), which is
    // passed on even when end is before begin. None asks for the whole text.
    if (args.size() == 1) {
      begin = index(0);
      end = begin + 1;
    } else if (args.size() >= 2) {
      begin = index(0);
      end = index(1);
    }
    return Value(NewTextFormat(act.rt(), t->FormatOf(begin, end)));
  });
  rt.Method(proto, "setTextFormat", RefitAfter([text](Activation& act, Object* self, Args args) -> Value {
    auto* t = text(self);
    if (!t || args.empty()) return Value();
    // The format is always the last argument, so (format), (index, format) and (begin, end,
    // format) all work. A last argument that is not a TextFormat makes the call do nothing.
    display::CharFormat* f = AsTextFormat(args.back().AsObject());
    if (!f) return Value();
    size_t length = t->TextLength();
    auto index = [&](size_t i) {
      int32_t v = act.ToInt32(args[i]);
      return v < 0 ? size_t{0} : std::min(static_cast<size_t>(v), length);
    };
    size_t begin = 0, end = length;
    // The ranges follow getTextFormat, shifted by one argument for the trailing format.
    if (args.size() == 2) {
      begin = index(0);
      end = begin + 1;
    } else if (args.size() >= 3) {
      begin = index(0);
      end = index(1);
    }
    t->ApplyFormat(begin, end, *f);
    return Value();
  }));
  rt.Method(proto, "getNewTextFormat", [text](Activation& act, Object* self, Args) -> Value {
    auto* t = text(self);
    return t ? Value(NewTextFormat(act.rt(), t->newFormat)) : Value();
  });
  rt.Method(proto, "setNewTextFormat", [text](Activation&, Object* self, Args args) -> Value {
    auto* t = text(self);
    // The passed format is merged into the existing new-text format through MergeFrom rather than
    // replacing it; non-TextFormat arguments are ignored.
    if (display::CharFormat* f = t ? AsTextFormat(Arg(args, 0).AsObject()) : nullptr) t->newFormat.MergeFrom(*f);
    return Value();
  });
  // replaceSel(text): the selection (or the caret) becomes the text, with a
  // caret after it.
  rt.Method(proto, "replaceSel", RefitAfter([text](Activation& act, Object* self, Args args) -> Value {
    auto* t = text(self);
    if (!t || args.empty()) return Value();
    // The selection bounds come from the field itself, so with no selection the text is inserted
    // at the caret.
    t->ReplaceUnits(t->SelectionBegin(), t->SelectionEnd(), act.ToString(args[0]));
    t->SyncToVariable(act);
    return Value();
  }));
  // replaceText(begin, end, text): the characters [begin, end) become the text;
  // nothing happens for a range that is not within the text.
  rt.Method(proto, "replaceText", RefitAfter([text](Activation& act, Object* self, Args args) -> Value {
    auto* t = text(self);
    if (!t || args.size() < 3) return Value();
    const int32_t begin = act.ToInt32(args[0]), end = act.ToInt32(args[1]);
    const std::string inserted = act.ToString(args[2]);
    const size_t length = t->TextLength();
    // Negative begins, reversed ranges and begins past the end are rejected; an end past the text
    // is cut to its length. With length 5, (2, 99, "x") replaces characters 2 to 5.
    if (begin < 0 || end < begin || static_cast<size_t>(begin) > length) return Value();
    const size_t to = std::min(static_cast<size_t>(end), length);
    // Character indices are UTF-16 units, turned into UTF-8 byte offsets before the bytes are
    // replaced.
    t->ReplaceBytes(Utf8OffsetOfUnit(t->text, static_cast<size_t>(begin)), Utf8OffsetOfUnit(t->text, to), inserted);
    t->SyncToVariable(act);
    return Value();
  }), kDontEnum | kVersion7);
  // Newest first when enumerated: the last name here is the first a for-in sees.
  static const char* const kPropertyOrder[] = {
      "gridFitType", "antiAliasType", "thickness", "sharpness", "filters", "scroll", "maxscroll",
      "borderColor", "backgroundColor", "textColor", "tabIndex", "autoSize", "text", "type", "htmlText",
      "variable", "hscroll", "maxhscroll", "maxChars", "embedFonts", "html", "border", "background",
      "wordWrap", "password", "multiline", "selectable", "length", "bottomScroll", "textWidth",
      "textHeight", "restrict", "condenseWhite", "mouseWheelEnabled", "styleSheet"};
  // Every listed name except filters must have a property() definition, or at() throws
  // std::out_of_range.
  for (const char* name : kPropertyOrder) {
    if (std::string_view(name) == "filters") {
      // The very accessors of MovieClip.prototype.filters: a field keeps its
      // filters as a clip does.
      const avm1::Property* clips = rt.movieClipProto->Props().Find("filters", true);
      // Shares the clip's accessors only if MovieClip.prototype already has filters; otherwise
      // fields get no filters property.
      if (clips) proto->DefineAccessor(name, clips->getter, clips->setter, kVersion8);
      continue;
    }
    auto& p = properties.at(name);
    // The functions are moved out of the map, which is discarded when installation ends; the flags
    // travel with each definition.
    rt.Accessor(proto, name, std::move(p.get), std::move(p.set), p.flags);
  }
}

}  // namespace quorvane::movie::avm1::builtins
