// NetConnection: the connection NetStream plays through. connect(null) makes
// the local connection progressive media plays over, at once; an http
// address is kept as the remoting gateway later calls go to. Each change of
// state reaches onStatus as an info object {level, code}, a new connect
// closing the previous connection first.
//
// Remoting: call(method, responder, args...) and addHeader queue work that is
// sent at the end of the frame as one AMF0 packet (POST, application/x-amf):
// the headers, then one message a call with its arguments as a strict array
// and "/N" as its response address. The answer's messages "/N/onResult" and
// "/N/onStatus" go to call N's responder; a failed request calls the
// connection's onStatus without an argument.

#include "movie/avm1/builtins/Amf0.h"
#include "movie/avm1/builtins/Builtins.h"
#include "movie/avm1/builtins/StatusEvents.h"

namespace quorvane::movie::avm1::builtins {

namespace {

struct RemotingHeader {
  std::string name;
  bool mustUnderstand = false;
  Value value;
};

struct RemotingCall {
  std::string method;
  Object* responder = nullptr;
  std::vector<Value> args;
  int id = 0;
};

class ConnectionData : public NativeData {
 public:
  void Trace(std::vector<GcCell*>& work) const override {
    for (const auto& h : headers) MarkValue(work, h.value);
    for (const auto& c : calls) {
      Mark(work, c.responder);
      for (const auto& a : c.args) MarkValue(work, a);
    }
    for (const auto& [id, responder] : waiting) Mark(work, responder);
  }

  bool open = false;       // connect succeeded (local, or a gateway address kept)
  bool connected = false;  // the local connection (isConnected)
  std::string uri;
  std::vector<RemotingHeader> headers;  // sent with every packet
  std::vector<RemotingCall> calls;      // waiting for the end of the frame
  std::vector<std::pair<int, Object*>> waiting;  // responders by call number
  int nextCallId = 1;
};

ConnectionData* DataOf(Object* o) { return o ? dynamic_cast<ConnectionData*>(o->nativeData.get()) : nullptr; }

bool IsGateway(const std::string& uri) { return uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0; }

void Close(Activation& act, Object* self, ConnectionData& data) {
  if (!data.open) return;
  data.open = data.connected = false;
  SendStatus(act, self, "status", "NetConnection.Connect.Closed");
}

// The answer to a packet: its messages' values handed to the responders.
void ReadAnswer(Activation& act, ConnectionData& data, std::span<const uint8_t> bytes) {
  Amf0Reader reader(act, bytes);
  if (!reader.ReadU8() || !reader.ReadU8()) return;
  auto count16 = [&]() -> std::optional<uint16_t> {
    auto hi = reader.ReadU8();
    auto lo = reader.ReadU8();
    if (!hi || !lo) return std::nullopt;
    return static_cast<uint16_t>(*hi << 8 | *lo);
  };
  auto skip32 = [&] {
    for (int i = 0; i < 4; ++i) reader.ReadU8();
  };
  auto headers = count16();
  if (!headers) return;
  for (uint16_t i = 0; i < *headers; ++i) {
    if (!reader.ReadName() || !reader.ReadU8()) return;
    skip32();
    if (!reader.ReadValue()) return;
  }
  auto messages = count16();
  if (!messages) return;
  for (uint16_t i = 0; i < *messages; ++i) {
    auto target = reader.ReadName();
    if (!target || !reader.ReadName()) return;
    skip32();
    auto value = reader.ReadValue();
    if (!value) return;
    // "/N/onResult" or "/N/onStatus"
    const size_t slash = target->rfind('/');
    if (target->empty() || (*target)[0] != '/' || slash == 0 || slash == std::string::npos) continue;
    const std::string handler = target->substr(slash + 1);
    int id = 0;
    try {
      id = std::stoi(target->substr(1, slash - 1));
    } catch (const std::exception&) {
      continue;
    }
    for (const auto& [callId, responder] : data.waiting) {
      if (callId == id && responder) act.CallMethod(responder, handler, std::span<const Value>(&*value, 1));
    }
  }
}

}  // namespace

void SendStatus(Activation& act, Object* target, const char* level, const char* code) {
  Object* info = act.rt().NewObject();
  info->DefineValue("level", Value(level), 0);
  if (code) info->DefineValue("code", Value(code), 0);
  Value arg(info);
  act.CallMethod(target, "onStatus", std::span<const Value>(&arg, 1));
}

void SendNetConnectionCalls(Activation& act, Object* connection, const NetFetch& fetch) {
  ConnectionData* data = DataOf(connection);
  if (!data || data->calls.empty()) return;
  std::vector<RemotingCall> calls;
  calls.swap(data->calls);
  Amf0Writer packet(act, Amf0Writer::Arrays::StrictWhenPlain);
  packet.WriteU16(0);  // AMF0
  packet.WriteU16(static_cast<uint16_t>(std::min<size_t>(data->headers.size(), 0xffff)));
  for (const auto& header : data->headers) {
    packet.WriteName(header.name);
    packet.WriteU8(header.mustUnderstand ? 1 : 0);
    Amf0Writer value(act, Amf0Writer::Arrays::StrictWhenPlain);
    value.WriteValue(header.value);
    packet.WriteU32(static_cast<uint32_t>(value.Bytes().size()));
    packet.Bytes().insert(packet.Bytes().end(), value.Bytes().begin(), value.Bytes().end());
  }
  packet.WriteU16(static_cast<uint16_t>(std::min<size_t>(calls.size(), 0xffff)));
  for (const auto& call : calls) {
    packet.WriteName(call.method);
    packet.WriteName("/" + std::to_string(call.id));
    Amf0Writer args(act, Amf0Writer::Arrays::StrictWhenPlain);
    args.WriteU8(0x0a);
    args.WriteU32(static_cast<uint32_t>(call.args.size()));
    for (const auto& a : call.args) args.WriteValue(a);
    packet.WriteU32(static_cast<uint32_t>(args.Bytes().size()));
    packet.Bytes().insert(packet.Bytes().end(), args.Bytes().begin(), args.Bytes().end());
    if (call.responder) data->waiting.emplace_back(call.id, call.responder);
  }
  FetchRequest request;
  request.url = data->uri;
  request.method = "POST";
  request.mimeType = "application/x-amf";
  request.body = std::move(packet.Bytes());
  std::optional<std::vector<uint8_t>> answer = fetch(request);
  if (answer) {
    ReadAnswer(act, *data, *answer);
  } else {
    // The player tells a failed request to the connection's onStatus, with
    // no information object.
    act.CallMethod(connection, "onStatus", {});
  }
  std::erase_if(data->waiting, [&](const auto& w) {
    return std::any_of(calls.begin(), calls.end(), [&](const RemotingCall& c) { return c.id == w.first; });
  });
}

void InstallNetConnection(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  MakeClass(rt, "NetConnection", proto, [](Activation&, Object* self, Args) -> Value {
    if (!self) return Value();
    self->nativeData = std::make_unique<ConnectionData>();
    return Value();
  });
  rt.Method(proto, "connect", [](Activation& act, Object* self, Args args) -> Value {
    ConnectionData* data = DataOf(self);
    if (!data) return Value();
    Close(act, self, *data);
    // A new connection numbers its calls from 1 again and has no headers.
    data->nextCallId = 1;
    data->waiting.clear();
    data->headers.clear();
    const Value target = Arg(args, 0);
    if (target.IsNullish()) {
      data->open = data->connected = true;
      data->uri = "null";
      SendStatus(act, self, "status", "NetConnection.Connect.Success");
      return Value(true);
    }
    const std::string uri = act.ToString(target);
    if (IsGateway(uri)) {
      data->open = true;
      data->uri = uri;
      return Value(true);
    }
    // Streaming servers are not reached from a projector.
    data->uri = uri;
    SendStatus(act, self, "error", "NetConnection.Connect.Failed");
    return Value(false);
  });
  rt.Method(proto, "call", [](Activation& act, Object* self, Args args) -> Value {
    ConnectionData* data = DataOf(self);
    if (!data || !data->open || !IsGateway(data->uri) || args.empty()) return Value();
    RemotingCall call;
    call.method = act.ToString(args[0]);
    call.responder = Arg(args, 1).AsObject();
    if (args.size() > 2) call.args.assign(args.begin() + 2, args.end());
    call.id = data->nextCallId++;
    data->calls.push_back(std::move(call));
    auto& pending = act.rt().pendingNetCalls;
    if (std::find(pending.begin(), pending.end(), self) == pending.end()) pending.push_back(self);
    return Value();
  });
  rt.Method(proto, "addHeader", [](Activation& act, Object* self, Args args) -> Value {
    ConnectionData* data = DataOf(self);
    if (!data || args.empty()) return Value();
    // Without a flag the header must be understood; without a value it carries null.
    const Value mustUnderstand = Arg(args, 1);
    const Value value = Arg(args, 2);
    RemotingHeader header{act.ToString(args[0]), mustUnderstand.IsUndefined() || act.ToBoolean(mustUnderstand),
                          value.IsUndefined() ? Value::Null() : value};
    std::erase_if(data->headers, [&](const RemotingHeader& h) { return h.name == header.name; });
    data->headers.push_back(std::move(header));
    return Value();
  });
  rt.Method(proto, "close", [](Activation& act, Object* self, Args) -> Value {
    ConnectionData* data = DataOf(self);
    if (!data) return Value();
    // Closing a gateway by close() (not by a new connect) reports Closed,
    // then calls onStatus once more without an information object.
    const bool gateway = data->open && IsGateway(data->uri);
    Close(act, self, *data);
    if (gateway) act.CallMethod(self, "onStatus", {});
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
