// LocalConnection: messages between movies of this user on this machine.
// connect(name) listens on a name (the movie's domain and ":" go before it
// unless it starts with "_"; names are compared without case); send(name,
// method, args...) queues a message that goes out at the end of the frame:
// it is delivered when someone listened on the name both when it was sent
// and then. The sender's onStatus hears {level: "status"} or {level:
// "error"} first, then the listener's method runs with the arguments, which
// travel as AMF0 (functions arrive as plain objects, clips as undefined).
// Listeners in this player are reached directly, others through their
// net::LocalMailbox; every listener's mailbox is read at the end of each frame.

#include <memory>

#include "movie/avm1/builtins/Amf0.h"
#include "movie/avm1/builtins/Builtins.h"
#include "movie/avm1/builtins/StatusEvents.h"
#include "movie/avm1/Utf16.h"
#include "movie/net/LocalMailbox.h"

namespace quorvane::movie::avm1::builtins {

namespace {

class ConnectionData : public NativeData {
 public:
  std::string name;  // the full name listened on ("" when not listening)
  net::LocalMailbox mailbox;
};

ConnectionData* DataOf(Object* o) { return o ? dynamic_cast<ConnectionData*>(o->nativeData.get()) : nullptr; }

std::string Domain(Activation& act) {
  display::MovieClip* root = act.rt().host.Level(0);
  return SplitMovieUrl(root && root->movie ? root->movie->url : std::string()).first;
}

// The full, case-folded name a connection name stands for.
std::string FullName(Activation& act, const std::string& name) {
  if (name[0] == '_' || name.find(':') != std::string::npos) return CaseFold(name);
  return CaseFold(Domain(act) + ":" + name);
}

Object* LocalListener(Runtime& rt, const std::string& fullName) {
  auto it = rt.localConnections.find(fullName);
  return it == rt.localConnections.end() ? nullptr : it->second;
}

bool SomeoneListens(Runtime& rt, const std::string& fullName) {
  return LocalListener(rt, fullName) || net::LocalMailbox::Listening(fullName);
}

void Close(Runtime& rt, ConnectionData& data) {
  if (data.name.empty()) return;
  rt.localConnections.erase(data.name);
  data.mailbox.Close();
  data.name.clear();
}

// A message on the wire: the full name and method (u16-prefixed), then the
// arguments as AMF0 values.
std::string Encode(Activation& act, const PendingLocalMessage& m) {
  Amf0Writer writer(act, Amf0Writer::Arrays::StrictWhenPlain);
  writer.WriteName(m.name);
  writer.WriteName(m.method);
  for (const auto& a : m.args) writer.WriteValue(a);
  return std::string(writer.Bytes().begin(), writer.Bytes().end());
}

// Runs a message that arrived on the listener.
void Deliver(Activation& act, Object* listener, std::string_view bytes) {
  Amf0Reader reader(act, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  auto name = reader.ReadName();
  auto method = reader.ReadName();
  if (!name || !method) return;
  std::vector<Value> args;
  while (!reader.AtEnd()) {
    auto v = reader.ReadValue();
    if (!v) break;
    args.push_back(std::move(*v));
  }
  act.CallMethod(listener, *method, args);
}

}  // namespace

void RunLocalConnections(Activation& act) {
  Runtime& rt = act.rt();
  std::vector<PendingLocalMessage> messages;
  messages.swap(rt.pendingLocalMessages);
  for (const auto& m : messages) {
    Object* listener = LocalListener(rt, m.name);
    const std::string bytes = Encode(act, m);
    bool delivered = false;
    if (m.listenedAtSend) delivered = listener ? true : net::LocalMailbox::Post(m.name, bytes);
    SendStatus(act, m.sender, delivered ? "status" : "error");
    if (delivered && listener) Deliver(act, listener, bytes);
  }
  // Messages from other players.
  std::vector<Object*> listeners;
  for (const auto& [name, listener] : rt.localConnections) listeners.push_back(listener);
  for (Object* listener : listeners) {
    ConnectionData* data = DataOf(listener);
    if (!data) continue;
    for (const auto& bytes : data->mailbox.Receive()) Deliver(act, listener, bytes);
  }
}

void InstallLocalConnection(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  MakeClass(rt, "LocalConnection", proto, [](Activation&, Object* self, Args) -> Value {
    if (!self) return Value();
    self->nativeData = std::make_unique<ConnectionData>();
    return Value(self);
  });
  constexpr uint16_t kFlags = kDontEnum | kDontDelete;
  rt.Method(proto, "connect", [](Activation& act, Object* self, Args args) -> Value {
    ConnectionData* data = DataOf(self);
    const Value name = Arg(args, 0);
    if (!data || !data->name.empty() || !name.IsString()) return Value(false);
    const std::string text(name.AsString());
    if (text.empty() || text.find(':') != std::string::npos) return Value(false);
    const std::string full = FullName(act, text);
    Runtime& rt = act.rt();
    if (LocalListener(rt, full) || !data->mailbox.Bind(full)) return Value(false);
    data->name = full;
    rt.localConnections.emplace(full, self);
    return Value(true);
  }, kFlags);
  rt.Method(proto, "send", [](Activation& act, Object* self, Args args) -> Value {
    const Value name = Arg(args, 0);
    const Value method = Arg(args, 1);
    if (!self || !name.IsString() || name.AsString().empty() || !method.IsString() || method.AsString().empty())
      return Value(false);
    static const char* const kReserved[] = {"send", "connect", "close", "allowDomain", "allowInsecureDomain", "domain"};
    for (const char* reserved : kReserved)
      if (EqualsIgnoreCase(method.AsString(), reserved)) return Value(false);
    PendingLocalMessage m;
    m.sender = self;
    m.name = FullName(act, std::string(name.AsString()));
    m.method = std::string(method.AsString());
    if (args.size() > 2) m.args.assign(args.begin() + 2, args.end());
    m.listenedAtSend = SomeoneListens(act.rt(), m.name);
    act.rt().pendingLocalMessages.push_back(std::move(m));
    return Value(true);
  }, kFlags);
  rt.Method(proto, "close", [](Activation& act, Object* self, Args) -> Value {
    if (ConnectionData* data = DataOf(self)) Close(act.rt(), *data);
    return Value();
  }, kFlags);
  rt.Method(proto, "domain", [](Activation& act, Object*, Args) -> Value { return Value(Domain(act)); }, kFlags);
}

}  // namespace quorvane::movie::avm1::builtins
