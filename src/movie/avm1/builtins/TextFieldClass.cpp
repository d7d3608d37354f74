// TextField: text, HTML text, variable binding and the basic properties.

#include "movie/avm1/Utf16.h"
#include "movie/avm1/builtins/Builtins.h"
#include "movie/display/EditText.h"

namespace quorvane::movie::avm1::builtins {

using display::EditText;

namespace {

// A bound field shows its variable's current value as soon as it is read.
void PullVariable(Activation& act, EditText* t) {
  if (!t->variable.empty() && !t->removed) t->SyncFromVariable(act);
}

}  // namespace

void InstallTextField(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  rt.textFieldProto = proto;
  MakeClass(rt, "TextField", proto, [](Activation&, Object*, Args) -> Value { return Value(); });
  auto text = [](Object* self) { return dynamic_cast<EditText*>(self); };
  rt.Accessor(
      proto, "text",
      [text](Activation& act, Object* self, Args) -> Value {
        auto* t = text(self);
        if (t) PullVariable(act, t);
        return t ? Value(t->text) : Value();
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        if (auto* t = text(self)) {
          t->text = act.ToString(Arg(args, 0));
          t->htmlText = t->text;
          t->runs.clear();  // new text takes the new-text format
          t->SyncToVariable(act);
        }
        return Value();
      });
  rt.Accessor(
      proto, "htmlText",
      [text](Activation& act, Object* self, Args) -> Value {
        auto* t = text(self);
        if (t) PullVariable(act, t);
        return t ? Value(t->html ? t->GetHtml() : t->text) : Value();
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        if (auto* t = text(self)) {
          std::string value = act.ToString(Arg(args, 0));
          if (t->html) {
            t->SetHtml(value);
          } else {
            t->htmlText = t->text = value;
            t->runs.clear();
          }
          t->SyncToVariable(act);
        }
        return Value();
      });
  rt.Accessor(
      proto, "variable",
      [text](Activation&, Object* self, Args) -> Value {
        auto* t = text(self);
        if (!t || t->variable.empty()) return Value::Null();
        return Value(t->variable);
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        if (auto* t = text(self)) {
          Value v = Arg(args, 0);
          t->variable = v.IsNullish() ? std::string() : act.ToString(v);
          if (!t->variable.empty()) {
            act.rt().stage->RegisterBoundText(t);
            t->SyncFromVariable(act);
          }
        }
        return Value();
      });
  rt.Accessor(proto, "length", [text](Activation&, Object* self, Args) -> Value {
    auto* t = text(self);
    return t ? Value(static_cast<double>(Utf16Length(t->text))) : Value();
  }, nullptr);
  struct BoolProp {
    const char* name;
    bool EditText::*field;
  };
  for (auto p : {BoolProp{"html", &EditText::html}, BoolProp{"multiline", &EditText::multiline},
                 BoolProp{"wordWrap", &EditText::wordWrap}, BoolProp{"password", &EditText::password},
                 BoolProp{"selectable", &EditText::selectable}, BoolProp{"border", &EditText::border},
                 BoolProp{"background", &EditText::background}, BoolProp{"embedFonts", &EditText::embedFonts},
                 BoolProp{"condenseWhite", &EditText::condenseWhite}}) {
    auto field = p.field;
    rt.Accessor(
        proto, p.name,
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
    rt.Accessor(
        proto, p.name,
        [text, field](Activation&, Object* self, Args) -> Value {
          auto* t = text(self);
          return t ? Value(static_cast<double>(t->*field)) : Value();
        },
        [text, field](Activation& act, Object* self, Args args) -> Value {
          if (auto* t = text(self)) t->*field = ToUint32(act.ToNumber(Arg(args, 0))) & 0xffffff;
          return Value();
        });
  }
  rt.Accessor(
      proto, "type",
      [text](Activation&, Object* self, Args) -> Value {
        auto* t = text(self);
        return t ? Value(t->type) : Value();
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        std::string v = act.ToString(Arg(args, 0));
        if (auto* t = text(self); t && (v == "input" || v == "dynamic")) t->type = v;
        return Value();
      });
  rt.Accessor(
      proto, "autoSize",
      [text](Activation&, Object* self, Args) -> Value {
        auto* t = text(self);
        return t ? Value(t->autoSize) : Value();
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        if (auto* t = text(self)) {
          Value v = Arg(args, 0);
          if (v.IsBoolean()) t->autoSize = v.AsBoolean() ? "left" : "none";
          else {
            std::string s = act.ToString(v);
            t->autoSize = (s == "left" || s == "right" || s == "center") ? s : "none";
          }
        }
        return Value();
      });
  rt.Accessor(
      proto, "maxChars",
      [text](Activation&, Object* self, Args) -> Value {
        auto* t = text(self);
        if (!t) return Value();
        return t->maxChars ? Value(static_cast<double>(t->maxChars)) : Value::Null();
      },
      [text](Activation& act, Object* self, Args args) -> Value {
        if (auto* t = text(self)) t->maxChars = act.ToInt32(Arg(args, 0));
        return Value();
      });
  rt.Accessor(proto, "textWidth", [text](Activation&, Object* self, Args) -> Value {
    auto* t = text(self);
    return t ? Value(0.0) : Value();
  }, nullptr);
  rt.Accessor(proto, "textHeight", [text](Activation&, Object* self, Args) -> Value {
    auto* t = text(self);
    return t ? Value(0.0) : Value();
  }, nullptr);
  rt.Method(proto, "getDepth", [](Activation&, Object* self, Args) -> Value {
    auto* d = dynamic_cast<display::DisplayObject*>(self);
    return d ? Value(static_cast<double>(d->depth - 16384)) : Value();
  });
  rt.Method(proto, "removeTextField", [](Activation&, Object* self, Args) -> Value {
    auto* d = dynamic_cast<display::DisplayObject*>(self);
    if (d && d->parent && d->depth >= 16384)
      if (auto* p = d->parent->AsMovieClip()) p->RemoveChild(d);
    return Value();
  });
  rt.Accessor(
      proto, "mouseWheelEnabled",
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
    auto index = [&](size_t i) {
      int32_t v = act.ToInt32(args[i]);
      return v < 0 ? size_t{0} : std::min(static_cast<size_t>(v), length);
    };
    size_t begin = 0, end = length;
    if (args.size() == 1) {
      begin = index(0);
      end = begin + 1;
    } else if (args.size() >= 2) {
      begin = index(0);
      end = index(1);
    }
    return Value(NewTextFormat(act.rt(), t->FormatOf(begin, end)));
  });
  rt.Method(proto, "setTextFormat", [text](Activation& act, Object* self, Args args) -> Value {
    auto* t = text(self);
    if (!t || args.empty()) return Value();
    display::CharFormat* f = AsTextFormat(args.back().AsObject());
    if (!f) return Value();
    size_t length = t->TextLength();
    auto index = [&](size_t i) {
      int32_t v = act.ToInt32(args[i]);
      return v < 0 ? size_t{0} : std::min(static_cast<size_t>(v), length);
    };
    size_t begin = 0, end = length;
    if (args.size() == 2) {
      begin = index(0);
      end = begin + 1;
    } else if (args.size() >= 3) {
      begin = index(0);
      end = index(1);
    }
    t->ApplyFormat(begin, end, *f);
    return Value();
  });
  rt.Method(proto, "getNewTextFormat", [text](Activation& act, Object* self, Args) -> Value {
    auto* t = text(self);
    return t ? Value(NewTextFormat(act.rt(), t->newFormat)) : Value();
  });
  rt.Method(proto, "setNewTextFormat", [text](Activation&, Object* self, Args args) -> Value {
    auto* t = text(self);
    if (display::CharFormat* f = t ? AsTextFormat(Arg(args, 0).AsObject()) : nullptr) t->newFormat.MergeFrom(*f);
    return Value();
  });
  for (const char* noop : {"replaceSel", "replaceText"})
    rt.Method(proto, noop, [](Activation&, Object*, Args) -> Value { return Value(); });
}

}  // namespace quorvane::movie::avm1::builtins
