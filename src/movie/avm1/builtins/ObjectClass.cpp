// Object and Function: the root prototypes, property flags, accessors and watchers.

#include "movie/avm1/builtins/BitmapData.h"
#include "movie/avm1/builtins/Geom.h"

namespace quorvane::movie::avm1 {

// The three roots exist before any Install call: InstallObject and InstallFunction fill
// rt.objectProto and rt.functionProto, and MakeClass defines every class on rt.global.
void InstallGlobals(Runtime& rt) {
  using namespace builtins;
  rt.objectProto = rt.Make<Object>(nullptr);
  rt.functionProto = rt.Make<Object>(rt.objectProto);
  rt.global = rt.Make<Object>(nullptr);  // _global is a bare object
  InstallObject(rt);
  InstallFunction(rt);
  InstallArray(rt);
  InstallString(rt);
  InstallNumberBoolean(rt);
  InstallMath(rt);
  InstallDate(rt);
  InstallError(rt);
  InstallMovieClip(rt);
  InstallTextFormat(rt);
  InstallTextField(rt);
  InstallAsBroadcaster(rt);
  InstallSystemObjects(rt);
  InstallGlobalFunctions(rt);
  InstallAsNative(rt);
  InstallXml(rt);  // XMLNode and XML
  InstallLoadVars(rt);
  InstallSound(rt);
  InstallMovieClipLoader(rt);
  InstallNetConnection(rt);
  InstallNetStream(rt);
  InstallVideo(rt);
  InstallSharedObject(rt);
  InstallXmlSocket(rt);
  InstallFileReference(rt);
  InstallLocalConnection(rt);
  InstallDevices(rt);
  InstallExternalInterface(rt);
  InstallContextMenu(rt);
  InstallFilters(rt);
  InstallPoint(rt);
  InstallRectangle(rt);
  InstallMatrix(rt);
  InstallColorTransform(rt);
  InstallTransform(rt);
  InstallTextSnapshot(rt);
  InstallBitmapData(rt);
  InstallColor(rt);
}

namespace builtins {

// Makes the native function with proto as its prototype and sets it on _global, hidden from
// enumeration. Without construct, nativeConstruct stays as NewNative left it.
FunctionObject* MakeClass(Runtime& rt, const std::string& name, Object* proto, NativeFunction ctor,
                          NativeFunction construct) {
  FunctionObject* f = rt.NewNative(name, std::move(ctor), proto);
  if (construct) f->nativeConstruct = std::move(construct);
  rt.global->DefineValue(name, Value(static_cast<Object*>(f)), kDontEnum);
  return f;
}

// superInit runs the constructor's native function only for its effect on self and answers self,
// whatever that function returns. The function is captured when this runs, so a later change to
// ctor->native is not seen.
void AnswerThisThroughSuper(FunctionObject* ctor) {
  ctor->superInit = [setUp = ctor->native](Activation& act, Object* self, Args args) -> Value {
    setUp(act, self, args);
    return Value(self);
  };
}

// An existing property holding an object is reused (looked up with true as Find's second
// argument). A missing property, or one holding a non-object, gets a new plain object defined with
// flags.
Object* PackageObject(Runtime& rt, Object* parent, const char* name, uint16_t flags) {
  if (Property* p = parent->Props().Find(name, true); p && p->value.IsObject()) return p->value.AsObject();
  Object* o = rt.NewObject();
  parent->DefineValue(name, Value(o), flags);
  return o;
}

Object* FlashPackage(Runtime& rt) { return PackageObject(rt, rt.global, "flash", kDontEnum | kVersion8); }

// Gives flash.geom, making _global.flash and flash.geom on first use, both flagged kDontEnum |
// kVersion8.
Object* GeomPackage(Runtime& rt) {
  return PackageObject(rt, FlashPackage(rt), "geom", kDontEnum | kVersion8);
}

void InstallObject(Runtime& rt) {
  Object* proto = rt.objectProto;
  rt.objectCtor = MakeClass(
      rt, "Object", proto,
      [](Activation& act, Object* self, Args args) -> Value {
        // An object argument comes back as itself and a primitive is converted with ToObject:
        // Object(5) gives a Number object.
        if (!args.empty() && args[0].IsObject()) return args[0];
        if (!args.empty() && !args[0].IsNullish()) return Value(act.ToObject(args[0]));
        // Called as a function with nothing to convert, Object makes a bare
        // object: no prototype, so it has no methods at all.
        return Value(act.rt().Make<Object>(nullptr));
      },
      [](Activation& act, Object*, Args args) -> Value {
        // With new, the empty case makes an ordinary object from NewObject instead of the bare
        // one.
        if (!args.empty() && args[0].IsObject()) return args[0];
        if (!args.empty() && !args[0].IsNullish()) return Value(act.ToObject(args[0]));
        return Value(act.rt().NewObject());
      });
  rt.Method(proto, "toString", [](Activation& act, Object* self, Args) -> Value {
    // Any function prints as "[type Function]"; everything else, arrays included, as "[object
    // Object]" unless its prototype chain overrides this.
    if (self && self->IsFunction()) return Value("[type Function]");
    return Value("[object Object]");
  });
  rt.Method(proto, "toLocaleString", [](Activation& act, Object* self, Args) -> Value {
    // Goes through CallMethod, so a toString the object or its prototypes define is the one
    // called.
    return Value(act.CallMethod(self, "toString", {}));
  });
  rt.Method(proto, "valueOf", [](Activation&, Object* self, Args) -> Value { return self ? Value(self) : Value(); });
  rt.Method(proto, "hasOwnProperty", [](Activation& act, Object* self, Args args) -> Value {
    if (!self || args.empty()) return Value(false);
    return Value(self->HasOwn(act, act.ToString(args[0])));
  }, kDontEnum | kVersion6);
  rt.Method(proto, "isPropertyEnumerable", [](Activation& act, Object* self, Args args) -> Value {
    if (!self || args.empty()) return Value(false);
    // Only self's own table is searched, with the case rule of the running SWF version; a missing
    // property counts as not enumerable.
    Property* p = self->Props().Find(act.ToString(args[0]), act.CaseSensitive());
    return Value(p && !(p->flags & kDontEnum));
  }, kDontEnum | kVersion6);
  rt.Method(proto, "isPrototypeOf", [](Activation& act, Object* self, Args args) -> Value {
    Object* o = Arg(args, 0).AsObject();
    if (!self || !o) return Value(false);
    // The walk begins at o's prototype, so o.isPrototypeOf(o) is false.
    for (Object* p = o->Proto(); p; p = p->Proto())
      if (p == self) return Value(true);
    return Value(false);
  }, kDontEnum | kVersion6);
  rt.Method(proto, "addProperty", [](Activation& act, Object* self, Args args) -> Value {
    // The setter must be given, if only as null.
    if (!self || args.size() < 3) return Value(false);
    std::string name = act.ToString(args[0]);
    Object* getter = args[1].AsObject();
    Object* setter = Arg(args, 2).AsObject();
    // Returns false for an empty name or a non-function getter; a setter that is not a function is
    // dropped to null.
    if (name.empty() || !getter || !getter->IsFunction()) return Value(false);
    if (setter && !setter->IsFunction()) setter = nullptr;
    Property* p = self->Props().Find(name, act.CaseSensitive());
    if (p) {
      // The stored value stays (a watcher still sees it as the old value).
      p->getter = getter;
      p->setter = setter;
    } else {
      Property np;
      np.getter = getter;
      np.setter = setter;
      self->Props().Insert(name, np);
    }
    // For an array, defining "length" this way marks its length as an ordinary property from then
    // on.
    if (auto* array = dynamic_cast<ArrayObject*>(self); array && name == "length") array->SetLengthIsProperty(true);
    return Value(true);
  });
  rt.Method(proto, "watch", [](Activation& act, Object* self, Args args) -> Value {
    if (!self || args.size() < 2) return Value(false);
    Object* cb = args[1].AsObject();
    if (!cb || !cb->IsFunction()) return Value(false);
    std::string name = act.ToString(args[0]);
    auto& ws = self->Watchers();
    // A name already watched (by the version's case rule) keeps its one entry, with callback and
    // user data replaced.
    for (auto& w : ws)
      if (act.CaseSensitive() ? w.name == name : EqualsIgnoreCase(w.name, name)) {
        w.callback = cb;
        w.userData = Arg(args, 2);
        return Value(true);
      }
    ws.push_back({name, cb, Arg(args, 2)});
    return Value(true);
  });
  rt.Method(proto, "unwatch", [](Activation& act, Object* self, Args args) -> Value {
    if (!self || args.empty()) return Value(false);
    std::string name = act.ToString(args[0]);
    auto& ws = self->Watchers();
    for (size_t i = 0; i < ws.size(); ++i)
      if (act.CaseSensitive() ? ws[i].name == name : EqualsIgnoreCase(ws[i].name, name)) {
        // Only the first match is removed and true returned; no match gives false.
        ws.erase(ws.begin() + static_cast<long>(i));
        return Value(true);
      }
    return Value(false);
  });
  Object* ctor = rt.objectCtor;
  rt.Method(ctor, "registerClass", [](Activation& act, Object*, Args args) -> Value {
    if (args.size() < 2) return Value(false);
    std::string name = act.ToString(args[0]);
    Object* c = args[1].AsObject();
    if (!act.rt().stage) return Value(false);
    // Each SWF version has its own registry. Every entry whose name matches is removed first, so
    // registering again replaces it, and a non-object class leaves the name unregistered.
    auto& classes = act.rt().stage->ClassRegistryFor(act.SwfVersion());
    std::erase_if(classes, [&](const auto& entry) {
      return act.CaseSensitive() ? entry.first == name : EqualsIgnoreCase(entry.first, name);
    });
    if (c) classes.emplace_back(name, c);
    return Value(true);
  });

  // ASSetPropFlags(object, names, set, clear)
  rt.Method(rt.global, "ASSetPropFlags", [](Activation& act, Object*, Args args) -> Value {
    Object* o = Arg(args, 0).AsObject();
    if (!o) return Value();
    uint16_t set = static_cast<uint16_t>(act.ToInt32(Arg(args, 2)));
    uint16_t clear = static_cast<uint16_t>(args.size() > 3 ? act.ToInt32(args[3]) : 0);
    std::vector<std::string> names;
    Value list = Arg(args, 1);
    // A null names argument means every property in o's table.
    bool all = list.IsNull();
    if (!all) {
      if (auto* arr = dynamic_cast<ArrayObject*>(list.AsObject())) {
        for (int32_t i = 0; i < arr->Length(); ++i) {
          // Each array element costs one unit of work through ChargeWork.
          act.rt().ChargeWork(1);
          names.push_back(act.ToString(arr->At(act, i)));
        }
      } else {
        // Any other value is read as a comma list: "a,b" gives a and b, while "a,,b" or a trailing
        // comma adds an empty name.
        std::string s = act.ToString(list);
        size_t pos = 0;
        while (true) {
          size_t c = s.find(',', pos);
          names.push_back(s.substr(pos, c == std::string::npos ? std::string::npos : c - pos));
          if (c == std::string::npos) break;
          pos = c + 1;
        }
      }
    }
    // Clear goes first and set last, so a bit in both ends up set: flags 0, set 1, clear 1 gives
    // 1.
    auto apply = [&](Property& p) { p.flags = static_cast<uint16_t>((p.flags & ~clear) | set); };
    if (all) {
      o->Props().ForEachMutable([&](const std::string&, Property& p) { apply(p); });
    } else {
      // Names that o lacks are skipped without error.
      for (const auto& n : names)
        if (Property* p = o->Props().Find(n, act.CaseSensitive())) apply(*p);
    }
    return Value();
  });
}

void InstallFunction(Runtime& rt) {
  Object* proto = rt.functionProto;
  // Function, called or constructed, returns its first argument unchanged; it builds no function
  // from text.
  rt.functionCtor = MakeClass(rt, "Function", proto, [](Activation& act, Object*, Args args) -> Value {
    return Arg(args, 0);
  });
  // A missing "this" (undefined or null) is _global, and so is a primitive
  // no constructor made an object of.
  auto thisFor = [](Activation& act, const Value& v) -> Object* {
    Object* o = act.ToObject(v);
    return o ? o : act.rt().global;
  };
  rt.Method(proto, "call", [thisFor](Activation& act, Object* self, Args args) -> Value {
    Object* thisObj = thisFor(act, Arg(args, 0));
    std::vector<Value> rest;
    // Arguments after the first are passed on; with one or none the callee gets none.
    for (size_t i = 1; i < args.size(); ++i) rest.push_back(args[i]);
    return act.Call(Value(self), thisObj, rest);
  });
  rt.Method(proto, "apply", [thisFor](Activation& act, Object* self, Args args) -> Value {
    Object* thisObj = thisFor(act, Arg(args, 0));
    std::vector<Value> rest;
    // A second argument that is not an object passes no arguments.
    if (Object* list = Arg(args, 1).AsObject()) {
      double n = act.ToNumber(act.Get(list, "length"));
      // The length is capped at 65535 and truncated: length 3.7 reads elements "0" to "2", and
      // NaN, zero or a negative length reads nothing.
      for (int i = 0; i < static_cast<int>(std::isnan(n) ? 0 : std::min(n, 65535.0)); ++i) {
        act.rt().ChargeWork(1);
        // Elements are read by Get with decimal names, so any object with a length works, not only
        // arrays.
        rest.push_back(act.Get(list, std::to_string(i)));
      }
    }
    return act.Call(Value(self), thisObj, rest);
  });
  // Functions show as "[type Function]" through Object.prototype.toString;
  // an object that merely inherits from Function.prototype shows as any object.
}

}  // namespace builtins
}  // namespace quorvane::movie::avm1
