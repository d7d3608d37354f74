// Camera and Microphone on a machine where the player reaches no capture
// device (it opens none): get() finds nothing and names lists none. And
// Accessibility with no screen reader attached.

#include "movie/avm1/builtins/Builtins.h"

namespace quorvane::movie::avm1::builtins {

void InstallDevices(Runtime& rt) {
  for (const char* name : {"Camera", "Microphone"}) {
    Object* proto = rt.Make<Object>(rt.objectProto);
    FunctionObject* ctor = MakeClass(rt, name, proto, [](Activation&, Object* self, Args) { return Value(self); });
    rt.Method(ctor, "get", [](Activation&, Object*, Args) { return Value::Null(); });
    rt.Accessor(ctor, "names", [](Activation& act, Object*, Args) -> Value {
      return Value(static_cast<Object*>(act.rt().NewArray()));
    }, nullptr);
  }
  Object* accessibility = rt.NewObject();
  rt.global->DefineValue("Accessibility", Value(accessibility), kDontEnum);
  rt.Method(accessibility, "isActive", [](Activation&, Object*, Args) { return Value(false); });
  rt.Method(accessibility, "updateProperties", [](Activation&, Object*, Args) { return Value(); });
  rt.Method(accessibility, "sendEvent", [](Activation&, Object*, Args) { return Value(); });
}

}  // namespace quorvane::movie::avm1::builtins
