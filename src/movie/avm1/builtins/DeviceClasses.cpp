// Camera and Microphone on a machine where the player reaches no capture
// device (it opens none): get() finds nothing and names lists none.
// Accessibility with no screen reader attached. And PrintJob, whose start()
// asks for a print job this projector never grants a movie: it answers false,
// as the player does when the print dialog is declined, so addPage and send
// have nothing to add to and the page sizes stay 0.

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

  Object* printProto = rt.Make<Object>(rt.objectProto);
  MakeClass(rt, "PrintJob", printProto, [](Activation&, Object* self, Args) { return Value(self); });
  for (const char* name : {"start", "addPage", "send"})
    rt.Method(printProto, name, [](Activation&, Object*, Args) { return Value(false); });
  // Read-only and enumerable, on the prototype: a script's own value for one
  // is ignored.
  for (const char* name : {"paperHeight", "paperWidth", "pageHeight", "pageWidth", "orientation"})
    rt.Accessor(printProto, name, [](Activation&, Object*, Args) { return Value(0.0); }, nullptr, 0);
}

}  // namespace quorvane::movie::avm1::builtins
