// NetConnection: the connection NetStream plays through. connect(null) makes
// the local connection progressive media plays over, at once; an http
// address is kept as the remoting gateway later calls go to. Each change of
// state reaches onStatus as an info object {level, code}, a new connect
// closing the previous connection first.

#include "movie/avm1/builtins/Builtins.h"

namespace quorvane::movie::avm1::builtins {

namespace {

class ConnectionData : public NativeData {
 public:
  bool open = false;       // connect succeeded (local, or a gateway address kept)
  bool connected = false;  // the local connection (isConnected)
  std::string uri;
};

ConnectionData* DataOf(Object* o) { return o ? dynamic_cast<ConnectionData*>(o->nativeData.get()) : nullptr; }

void Status(Activation& act, Object* self, const char* level, const char* code) {
  Object* info = act.rt().NewObject();
  info->DefineValue("level", Value(level), 0);
  info->DefineValue("code", Value(code), 0);
  Value arg(info);
  act.CallMethod(self, "onStatus", std::span<const Value>(&arg, 1));
}

void Close(Activation& act, Object* self, ConnectionData& data) {
  if (!data.open) return;
  data.open = data.connected = false;
  Status(act, self, "status", "NetConnection.Connect.Closed");
}

}  // namespace

void InstallNetConnection(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  MakeClass(rt, "NetConnection", proto, [](Activation&, Object* self, Args) -> Value {
    if (!self) return Value();
    self->nativeData = std::make_unique<ConnectionData>();
    return Value(self);
  });
  rt.Method(proto, "connect", [](Activation& act, Object* self, Args args) -> Value {
    ConnectionData* data = DataOf(self);
    if (!data) return Value();
    Close(act, self, *data);
    const Value target = Arg(args, 0);
    if (target.IsNullish()) {
      data->open = data->connected = true;
      data->uri = "null";
      Status(act, self, "status", "NetConnection.Connect.Success");
      return Value(true);
    }
    const std::string uri = act.ToString(target);
    if (uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0) {
      data->open = true;
      data->uri = uri;
      return Value(true);
    }
    // Streaming servers are not reached from a projector.
    data->uri = uri;
    Status(act, self, "error", "NetConnection.Connect.Failed");
    return Value(false);
  });
  rt.Method(proto, "close", [](Activation& act, Object* self, Args) -> Value {
    if (ConnectionData* data = DataOf(self)) Close(act, self, *data);
    return Value();
  });
  rt.Accessor(proto, "isConnected", [](Activation&, Object* self, Args) -> Value {
    ConnectionData* data = DataOf(self);
    return data ? Value(data->connected) : Value();
  }, nullptr);
  rt.Accessor(proto, "uri", [](Activation&, Object* self, Args) -> Value {
    ConnectionData* data = DataOf(self);
    return data && !data->uri.empty() ? Value(data->uri) : Value();
  }, nullptr);
}

}  // namespace quorvane::movie::avm1::builtins
