// The runtime's classes that reach outside the movie: local shared objects
// as .sol files, remoting calls as AMF0 packets, requests and pages as the
// host sees them, XMLSocket over real TCP and LocalConnection between players.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "movie/avm1/CodePages.h"
#include "movie/player.h"
#include "support/ScriptedSocketPeer.h"
#include "support/SwfBuilder.h"

namespace fs = std::filesystem;
using quorvane::movie::Player;
using quorvane::movie::avm1::FetchRequest;
using quorvane::testing::ActionBuilder;
using quorvane::testing::Null;
using quorvane::testing::PushArg;
using quorvane::testing::ScriptedSocketPeer;
using quorvane::testing::SocketStep;
using quorvane::testing::SwfBuilder;

namespace {

// Script helpers: var = new Class(args); obj.method(args); obj.name = value.
void New(ActionBuilder& a, const std::string& var, const std::string& cls, std::vector<PushArg> args = {}) {
  a.Push(var);
  for (auto it = args.rbegin(); it != args.rend(); ++it) a.Push(*it);
  a.Push({static_cast<int>(args.size()), cls}).Op(0x40).SetVariable();
}

void Call(ActionBuilder& a, const std::string& obj, const std::string& method, std::vector<PushArg> args = {}) {
  for (auto it = args.rbegin(); it != args.rend(); ++it) a.Push(*it);
  a.Push({static_cast<int>(args.size()), obj}).GetVariable().Push(method).Op(0x52);
}

void SetMember(ActionBuilder& a, const std::string& obj, const std::string& name, PushArg value) {
  a.Push(obj).GetVariable().Push(name).Push(value).SetMember();
}

// Sets obj.handler to a function tracing its first argument (or text when given).
void TraceHandler(ActionBuilder& a, const std::string& obj, const std::string& handler, const std::string& text = "") {
  ActionBuilder body;
  if (text.empty())
    body.Push("x").GetVariable().Trace();
  else
    body.TraceText(text);
  a.Push(obj).GetVariable().Push(handler).DefineFunction("", {"x"}, body).SetMember();
}

struct MovieRun {
  Player player;
  std::vector<std::string> traces;
  explicit MovieRun(const fs::path& sharedObjects = {}) {
    player.SetTraceSink([this](const std::string& s) { traces.push_back(s); });
    player.SetSharedObjectFolder(sharedObjects.string());
  }
  void Load(const ActionBuilder& script, uint8_t version = 8, const std::string& url = "file:///home/u/app/game.swf") {
    ActionBuilder once = script;
    once.Stop();
    SwfBuilder movie(version);
    movie.DoAction(once).ShowFrame().ShowFrame();
    std::string error;
    ASSERT_TRUE(player.LoadBytes(movie.Build(), &error, url)) << error;
  }
};

fs::path TemporaryFolder(const std::string& what) {
  fs::path p = fs::temp_directory_path() / ("quorvane-net-" + what + "-" + std::to_string(::getpid()));
  fs::remove_all(p);
  return p;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string HexOf(std::string_view text) { return Hex(std::vector<uint8_t>(text.begin(), text.end())); }

}  // namespace

TEST(SharedObject, FlushWritesSolFileThatTheNextRunReadsBack) {
  const fs::path folder = TemporaryFolder("so");
  ActionBuilder a;
  a.Push({"so", "scores", 1, "SharedObject"}).GetVariable().Push("getLocal").Op(0x52).SetVariable();
  a.Push("so").GetVariable().Push("data").GetMember().Push({"name", "Zoë"}).SetMember();
  a.Push("so").GetVariable().Push("data").GetMember().Push({"best", 42.5}).SetMember();
  // A list with a hole: every array is kept as an ECMA array of its elements.
  a.Push("list").Push({"b", "a", 2}).Op(0x42).SetVariable();
  a.Push("list").GetVariable().Push({"3", true}).SetMember();
  a.Push("so").GetVariable().Push("data").GetMember().Push("list").Push("list").GetVariable().SetMember();
  a.Push("so").GetVariable().Push("data").GetMember().Push("skip").DefineFunction("", {}, ActionBuilder()).SetMember();
  Call(a, "so", "flush");
  a.Trace();
  {
    MovieRun run(folder);
    run.Load(a);
    run.player.AdvanceFrame();
    EXPECT_EQ(run.traces, (std::vector<std::string>{"true"}));
  }
  const fs::path file = folder / "localhost" / "home" / "u" / "app" / "game.swf" / "scores.sol";
  ASSERT_TRUE(fs::exists(file));
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string expected =
      "00bf" "00000056" + HexOf("TCSO") + "000400000000" "0006" + HexOf("scores") + "00000000" +
      "0004" + HexOf("name") + "02" "0004" + HexOf("Zoë") + "00" +
      "0004" + HexOf("best") + "00" "4045400000000000" "00" +
      "0004" + HexOf("list") + "08" "00000004" "0001" + HexOf("0") + "02" "0001" + HexOf("a") + "0001" + HexOf("1") +
      "02" "0001" + HexOf("b") + "0001" + HexOf("3") + "01" "01" "000009" "00";
  EXPECT_EQ(Hex(bytes), expected);

  // A later run finds the values; a name the player refuses answers null.
  ActionBuilder b;
  b.Push({"so", "scores", 1, "SharedObject"}).GetVariable().Push("getLocal").Op(0x52).SetVariable();
  b.Push("so").GetVariable().Push("data").GetMember().Push("name").GetMember().Trace();
  b.Push("so").GetVariable().Push("data").GetMember().Push("list").GetMember().Push("length").GetMember().Trace();
  b.Push({"a:b", 1, "SharedObject"}).GetVariable().Push("getLocal").Op(0x52).Trace();
  b.Push({"/other/place", "x", 2, "SharedObject"}).GetVariable().Push("getLocal").Op(0x52).Trace();
  b.Push({"../up", 1, "SharedObject"}).GetVariable().Push("getLocal").Op(0x52).Trace();
  MovieRun again(folder);
  again.Load(b);
  again.player.AdvanceFrame();
  EXPECT_EQ(again.traces, (std::vector<std::string>{"Zoë", "4", "null", "null", "null"}));
  fs::remove_all(folder);
}

TEST(SharedObject, ClearRemovesTheFile) {
  const fs::path folder = TemporaryFolder("clear");
  ActionBuilder a;
  a.Push({"so", "/", "gone", 2, "SharedObject"}).GetVariable().Push("getLocal").Op(0x52).SetVariable();
  a.Push("so").GetVariable().Push("data").GetMember().Push({"v", 1}).SetMember();
  Call(a, "so", "flush");
  a.Pop();
  Call(a, "so", "clear");
  a.Pop();
  Call(a, "so", "getSize");
  a.Trace();
  MovieRun run(folder);
  run.Load(a);
  run.player.AdvanceFrame();
  EXPECT_EQ(run.traces, (std::vector<std::string>{"0"}));
  EXPECT_FALSE(fs::exists(folder / "localhost" / "gone.sol"));
  fs::remove_all(folder);
}

// Registered classes go as typed objects under the alias their constructor
// was last given; SWF 6 and earlier compare aliases without case, so a name
// given again in other case replaces the first registration.
TEST(NetConnection, CallsGoOutAsOneAmfPacketAtTheEndOfTheFrame) {
  struct Case {
    uint8_t version;
    std::string firstAlias;  // hex of the first object's marker and alias
  };
  const Case cases[] = {
      {8, "10" "0005" + HexOf("ship.")},  // both aliases kept
      {6, "03"},                          // "Ship." replaced "ship."
  };
  for (const auto& c : cases) {
    ActionBuilder a;
    a.Push("Ship").DefineFunction("", {}, ActionBuilder()).SetVariable();
    a.Push("Boat").DefineFunction("", {}, ActionBuilder()).SetVariable();
    a.Push("Ship").GetVariable().Push({"ship.", 2, "Object"}).GetVariable().Push("registerClass").Op(0x52).Pop();
    a.Push("Boat").GetVariable().Push({"Ship.", 2, "Object"}).GetVariable().Push("registerClass").Op(0x52).Pop();
    New(a, "s", "Ship");
    New(a, "nc", "NetConnection");
    Call(a, "nc", "connect", {"http://gateway.test/amf"});
    a.Pop();
    Call(a, "nc", "call", {"svc.add", Null{}, 2});
    a.Pop();
    a.Push("s").GetVariable().Push({0, "Object"}).Op(0x40).Push({"svc.ship", 3, "nc"}).GetVariable();
    a.Push("call").Op(0x52).Pop();
    a.TraceText("sent");
    MovieRun run;
    std::vector<FetchRequest> requests;
    run.player.SetFetchObserver([&](const FetchRequest& r) {
      requests.push_back(r);
      run.traces.push_back("fetch");
    });
    run.Load(a, c.version);
    run.player.AdvanceFrame();
    EXPECT_EQ(run.traces, (std::vector<std::string>{"sent", "fetch"}));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, "http://gateway.test/amf");
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].mimeType, "application/x-amf");
    const std::string expected = "0000" "0000" "0002" "0007" + HexOf("svc.add") + "0002" + HexOf("/1") + "0000000e" +
                                 "0a00000001" "004000000000000000" + "0008" + HexOf("svc.ship") + "0002" + HexOf("/2") +
                                 (c.version == 8 ? "00000010" : "00000009") + "0a00000001" + c.firstAlias + "000009";
    EXPECT_EQ(Hex(requests[0].body), expected) << "version " << int(c.version);
  }
}

TEST(LoadVariables, PostSendsTheClipVariablesFormEncoded) {
  ActionBuilder a;
  a.SetVar("greeting", "hi there").SetVar("n", "1&2");
  a.Push({"vars.txt", "_root"}).GetUrl2(0x80 | 0x02);
  MovieRun run;
  std::vector<FetchRequest> requests;
  run.player.SetFetchObserver([&](const FetchRequest& r) { requests.push_back(r); });
  run.Load(a);
  run.player.AdvanceFrame();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].mimeType, "application/x-www-form-urlencoded");
  // The main timeline's own $version goes too.
  EXPECT_EQ(std::string(requests[0].body.begin(), requests[0].body.end()),
            "n=1%262&greeting=hi+there&%24version=LNX+32%2C0%2C0%2C0");
}

TEST(GetUrl, WindowNamesBlankInAnyCaseOpenANewWindow) {
  const std::pair<std::string, std::string> cases[] = {
      {"blank", "_blank"}, {"_BLANK", "_blank"}, {"bLank", "_blank"}, {"_self", "_self"},
      {"blanket", "blanket"}, {"", ""}};
  for (const auto& [given, opened] : cases) {
    ActionBuilder a;
    a.GetUrl("https://example.test/", given);
    MovieRun run;
    std::vector<FetchRequest> pages;
    std::vector<std::string> handled;
    run.player.SetFetchObserver([&](const FetchRequest& r) { pages.push_back(r); });
    run.player.SetUrlHandler([&](const std::string&, const std::string& target) { handled.push_back(target); });
    run.Load(a);
    run.player.AdvanceFrame();
    ASSERT_EQ(pages.size(), 1u) << given;
    EXPECT_TRUE(pages[0].navigate);
    EXPECT_EQ(pages[0].target, opened);
    EXPECT_EQ(handled, std::vector<std::string>{opened});
  }
}

// A peer on loopback sends messages split across writes; each complete one
// (up to its zero byte) reaches onData, and the peer's close reaches onClose.
TEST(XmlSocket, MessagesEndAtZeroBytesWhateverTheSegments) {
  auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  ScriptedSocketPeer peer({{"Receive", bytes(std::string("<hello/>\0", 9))},
                           {"Send", bytes(std::string("one\0tw", 6))},
                           {"Send", bytes(std::string("o\0\0", 3))},
                           {"Disconnect", {}}});
  ActionBuilder a;
  New(a, "sock", "XMLSocket");
  ActionBuilder onConnect;
  onConnect.Push("ok").GetVariable().Trace();
  onConnect.Push({"<hello/>", 1, "sock"}).GetVariable().Push("send").Op(0x52).Pop();
  a.Push("sock").GetVariable().Push("onConnect").DefineFunction("", {"ok"}, onConnect).SetMember();
  TraceHandler(a, "sock", "onData");
  TraceHandler(a, "sock", "onClose", "closed");
  Call(a, "sock", "connect", {"peer.invalid", 2000});
  a.Trace();
  MovieRun run;
  std::vector<std::pair<std::string, int>> dialled;
  run.player.SetSocketRoute([&](const std::string& host, int port) {
    dialled.emplace_back(host, port);
    return std::pair<std::string, int>("127.0.0.1", peer.Port());
  });
  run.Load(a);
  for (int i = 0; i < 8; ++i) {
    run.player.AdvanceFrame();
    peer.WaitUntilQuiet();
  }
  EXPECT_EQ(peer.Errors(), "");
  EXPECT_EQ(dialled, (std::vector<std::pair<std::string, int>>{{"peer.invalid", 2000}}));
  EXPECT_EQ(run.traces, (std::vector<std::string>{"true", "true", "one", "two", "", "closed"}));
}

TEST(XmlSocket, RefusedConnectionReportsFalse) {
  ActionBuilder a;
  New(a, "sock", "XMLSocket");
  TraceHandler(a, "sock", "onConnect");
  Call(a, "sock", "connect", {Null{}, 9});
  a.Trace();
  MovieRun run;
  std::string host;
  // A port nothing listens on: the listener of a peer that is gone.
  int port = 0;
  {
    ScriptedSocketPeer gone({});
    port = gone.Port();
  }
  run.player.SetSocketRoute([&](const std::string& h, int) {
    host = h;
    return std::pair<std::string, int>("127.0.0.1", port);
  });
  run.Load(a);
  for (int i = 0; i < 3; ++i) run.player.AdvanceFrame();
  EXPECT_EQ(host, "localhost");  // a file's movie connects to its own host
  EXPECT_EQ(run.traces, (std::vector<std::string>{"true", "false"}));
}

// Two players of this process stand for two projectors: their messages go
// through the mailbox folder as between processes.
TEST(LocalConnection, MessagesReachAListenerInAnotherPlayer) {
  const std::string channel = "quorvane_test_" + std::to_string(::getpid());
  ActionBuilder listen;
  New(listen, "lc", "LocalConnection");
  ActionBuilder onPing;
  onPing.Push("who").GetVariable().Push("n").GetVariable().Op(0x47).Trace();
  listen.Push("lc").GetVariable().Push("ping").DefineFunction("", {"who", "n"}, onPing).SetMember();
  Call(listen, "lc", "connect", {channel});
  listen.Trace();
  Call(listen, "lc", "connect", {channel});  // already listening
  listen.Trace();

  ActionBuilder send;
  New(send, "out", "LocalConnection");
  TraceHandler(send, "out", "onStatus");
  ActionBuilder level;
  level.Push("x").GetVariable().Push("level").GetMember().Trace();
  send.Push("out").GetVariable().Push("onStatus").DefineFunction("", {"x"}, level).SetMember();
  Call(send, "out", "send", {channel, "ping", "from sender ", 7});
  send.Trace();
  Call(send, "out", "send", {channel, "close"});  // the class's own methods are not for sending
  send.Trace();
  Call(send, "out", "send", {"nobody_" + channel, "ping"});
  send.Trace();
  Call(send, "out", "connect", {channel});  // the name is taken in the other player
  send.Trace();

  MovieRun receiver;
  receiver.Load(listen);
  receiver.player.AdvanceFrame();
  MovieRun sender;
  sender.Load(send);
  sender.player.AdvanceFrame();
  receiver.player.AdvanceFrame();
  EXPECT_EQ(receiver.traces, (std::vector<std::string>{"true", "false", "from sender 7"}));
  EXPECT_EQ(sender.traces, (std::vector<std::string>{"true", "false", "true", "false", "status", "error"}));
}

// The answer's "/N/onResult" goes to call N's responder; headers go with
// every call of the connection; a failed request calls onStatus with nothing.
TEST(NetConnection, AnswersReachTheirRespondersAndFailuresTheConnection) {
  ActionBuilder a;
  New(a, "nc", "NetConnection");
  a.Push("nc").GetVariable().Push("onStatus").DefineFunction("", {"x"}, [] {
    ActionBuilder body;
    body.Push("x").GetVariable().Op(0x44).Trace();  // typeof
    return body;
  }()).SetMember();
  New(a, "r", "Object");
  TraceHandler(a, "r", "onResult");
  Call(a, "nc", "connect", {"http://gateway.test/"});
  a.Pop();
  Call(a, "nc", "addHeader", {"token"});
  a.Pop();
  a.Push({5, "r"}).GetVariable().Push({"svc.one", 3, "nc"}).GetVariable().Push("call").Op(0x52).Pop();
  // The second frame's call finds no answer.
  ActionBuilder second;
  second.Push({"svc.two", 1, "nc"}).GetVariable().Push("call").Op(0x52).Pop();
  second.Stop();
  MovieRun run;
  std::vector<std::vector<uint8_t>> bodies;
  run.player.SetFetcher([&](const FetchRequest& r) -> std::optional<std::vector<uint8_t>> {
    bodies.push_back(r.body);
    if (bodies.size() > 1) return std::nullopt;
    // version, no headers, one message "/1/onResult" carrying the string "done"
    const std::string target = "/1/onResult";
    std::vector<uint8_t> answer = {0, 0, 0, 0, 0, 1, 0, static_cast<uint8_t>(target.size())};
    answer.insert(answer.end(), target.begin(), target.end());
    const uint8_t rest[] = {0, 4, 'n', 'u', 'l', 'l', 0xff, 0xff, 0xff, 0xff, 2, 0, 4, 'd', 'o', 'n', 'e'};
    answer.insert(answer.end(), std::begin(rest), std::end(rest));
    return answer;
  });
  SwfBuilder movie(8);
  movie.DoAction(a).ShowFrame().DoAction(second).ShowFrame();
  std::string error;
  ASSERT_TRUE(run.player.LoadBytes(movie.Build(), &error)) << error;
  run.player.AdvanceFrame();
  run.player.AdvanceFrame();
  ASSERT_EQ(bodies.size(), 2u);
  // The header: "token", must be understood, null; sent with both calls.
  const std::string header = "0000" "0001" "0005" + HexOf("token") + "01" "00000001" "05";
  EXPECT_EQ(Hex(bodies[0]).substr(0, header.size()), header);
  EXPECT_EQ(Hex(bodies[1]).substr(0, header.size()), header);
  EXPECT_EQ(run.traces, (std::vector<std::string>{"done", "undefined"}));
}

// The code page a loaded text is read in when a movie asks for the system's.
TEST(CodePages, SystemCodePageIsGuessedPerText) {
  using quorvane::movie::avm1::DecodeSystemCodePage;
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"Zo\xC3\xAB", "Zoë"},                  // valid UTF-8 stays
      {"\xC4\xD6\xDC \xDF", "ÄÖÜ ß"},          // Western bytes
      {"\x95\xD0\x89\xBC\x96\xBC", "片仮名"},  // every high byte pairs up: Shift-JIS
      {"x\xB1y", "x±y"},                      // a lone katakana byte reads as Windows-1252
      {"\x80", "€"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(DecodeSystemCodePage(bytes), text) << bytes;
  EXPECT_EQ(quorvane::movie::avm1::DecodeWindows1252("\xC3\x84\x81"), "Ã„\xC2\x81");
}
