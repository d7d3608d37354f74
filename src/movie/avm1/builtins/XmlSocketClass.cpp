// XMLSocket: a TCP connection carrying messages that each end with a zero
// byte. connect(host, port) starts connecting (host null or undefined: the
// movie's own host) and answers whether it could start; onConnect(success)
// follows at the end of a later frame. send writes the value's text and the
// zero byte; every complete message that arrives reaches onData(text), whose
// default parses it and hands the document to onXML. When the peer closes,
// onClose runs; close() from the movie runs no handler.
//
// The sockets are polled at the end of each frame (PollXmlSockets), never
// waited on.

#include <memory>

#include "movie/avm1/builtins/Builtins.h"
#include "movie/net/TcpStream.h"

namespace quorvane::movie::avm1::builtins {

namespace {

class SocketData : public NativeData {
 public:
  net::TcpStream stream;
  std::string received;  // bytes of a message not complete yet
};

SocketData* DataOf(Object* o) { return o ? dynamic_cast<SocketData*>(o->nativeData.get()) : nullptr; }

void Forget(Runtime& rt, Object* socket) { std::erase(rt.openSockets, socket); }

bool IsOpen(Runtime& rt, Object* socket) {
  return std::find(rt.openSockets.begin(), rt.openSockets.end(), socket) != rt.openSockets.end();
}

void CloseSocket(Runtime& rt, Object* self, SocketData& data) {
  data.stream.Close();
  data.received.clear();
  Forget(rt, self);
}

}  // namespace

void PollXmlSocket(Activation& act, Object* socket) {
  SocketData* data = DataOf(socket);
  // A handler that ran before may have closed it.
  if (!data || !IsOpen(act.rt(), socket)) return;
  const bool wasConnecting = data->stream.GetState() == net::TcpStream::State::Connecting;
  std::string arrived;
  const net::TcpStream::State state = data->stream.Poll(arrived);
  if (wasConnecting && state != net::TcpStream::State::Connecting) {
    Value ok(state == net::TcpStream::State::Open || state == net::TcpStream::State::Closed);
    if (!ok.AsBoolean()) Forget(act.rt(), socket);
    act.CallMethod(socket, "onConnect", std::span<const Value>(&ok, 1));
    if (!ok.AsBoolean()) return;
  }
  data->received += arrived;
  // Each message up to a zero byte; a handler that closes the socket stops the rest.
  size_t start = 0;
  while (true) {
    size_t end = data->received.find('\0', start);
    if (end == std::string::npos) break;
    Value message(data->received.substr(start, end - start));
    start = end + 1;
    act.CallMethod(socket, "onData", std::span<const Value>(&message, 1));
    if (!IsOpen(act.rt(), socket)) {
      data->received.clear();
      return;
    }
  }
  data->received.erase(0, start);
  if (state == net::TcpStream::State::Closed) {
    CloseSocket(act.rt(), socket, *data);
    act.CallMethod(socket, "onClose", {});
  }
}

void InstallXmlSocket(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  MakeClass(rt, "XMLSocket", proto, [](Activation&, Object* self, Args) -> Value {
    if (!self) return Value();
    self->nativeData = std::make_unique<SocketData>();
    return Value();
  });
  rt.Method(proto, "connect", [](Activation& act, Object* self, Args args) -> Value {
    SocketData* data = DataOf(self);
    if (!data) return Value(false);
    Runtime& rt = act.rt();
    std::string host;
    if (Arg(args, 0).IsNullish()) {
      display::MovieClip* root = rt.host.Level(0);
      host = SplitMovieUrl(root && root->movie ? root->movie->url : std::string()).first;
    } else {
      host = act.ToString(args[0]);
    }
    const int port = act.ToInt32(Arg(args, 1));
    auto [dialHost, dialPort] = rt.socketRoute ? rt.socketRoute(host, port) : std::pair<std::string, int>(host, port);
    CloseSocket(rt, self, *data);
    if (!data->stream.Connect(dialHost, dialPort)) return Value(false);
    rt.openSockets.push_back(self);
    return Value(true);
  });
  rt.Method(proto, "send", [](Activation& act, Object* self, Args args) -> Value {
    SocketData* data = DataOf(self);
    if (!data || args.empty()) return Value();
    std::string text = act.ToString(args[0]);
    text.push_back('\0');
    data->stream.Send(text);
    return Value();
  });
  rt.Method(proto, "close", [](Activation& act, Object* self, Args) -> Value {
    if (SocketData* data = DataOf(self)) CloseSocket(act.rt(), self, *data);
    return Value();
  });
  // The default onData: the text parsed as XML, to onXML.
  rt.Method(proto, "onData", [](Activation& act, Object* self, Args args) -> Value {
    if (!self) return Value();
    Value ctor = act.Get(act.rt().global, "XML");
    Value text = Arg(args, 0);
    Value doc = act.Construct(ctor, std::span<const Value>(&text, 1));
    act.CallMethod(self, "onXML", std::span<const Value>(&doc, 1));
    return Value();
  });
}

}  // namespace quorvane::movie::avm1::builtins
