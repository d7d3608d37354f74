// The HTTP download commands against the tests' own HTTP server and tinyproxy on
// loopback, driven through the console.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "support/ConsoleRun.h"
#include "support/PeerProcess.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// Byte i of every resource the HTTP peer serves is i % 251.
std::string Pattern(size_t n) {
  // Sized to n up front and filled in place, so the result always has exactly n bytes; for n =
  // 300, byte 260 is 260 % 251 = 9, the same value the file written by a download must hold there.
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

// One proxy run of tinyproxy on a free port; with a user and password it asks for them.
std::unique_ptr<PeerProcess> StartTinyproxy(const TempDir& dir, const std::string& name, const std::string& auth) {
  // The port is chosen before tinyproxy starts, so the one number can go both into the config's
  // Port line and into the readiness check.
  const int port = FreePort();
  // Config and log are named after name inside the given TempDir, so two proxies started in one
  // directory ("open" and "guarded") never share files.
  const std::string conf = dir / (name + ".conf");
  // Listen and Allow keep the proxy on loopback. The BasicAuth line is written only when auth is
  // non-empty: "puser ppass" yields "BasicAuth puser ppass", and the proxy then answers 407 to
  // requests that lack those credentials.
  WriteText(conf, "Port " + std::to_string(port) + "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\n" +
                      "LogLevel Critical\nLogFile \"" + (dir / (name + ".log")) + "\"\nMaxClients 20\n" +
                      (auth.empty() ? "" : "BasicAuth " + auth + "\n"));
  // The -d flag keeps tinyproxy in the foreground, so the PeerProcess holds the proxy itself; the
  // same port is passed to the readiness check.
  return std::make_unique<PeerProcess>(std::vector<std::string>{"tinyproxy", "-d", "-c", conf},
                                       PeerProcess::Ready::AcceptsTcp, port);
}

// One HTTP peer and its directory are shared by the whole suite, while files_ is built anew for
// each test, so ExpectNoFileIn only ever sees what the current test wrote.
class Http : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    // The third argument is a request log the peer writes inside dir_, so dir_ has to exist before
    // the server starts.
    server_ = new PeerProcess({"/usr/bin/python3", PeerScript("http_peer.py"), *dir_ / "requests.log"});
    ASSERT_TRUE(server_->ready());
  }
  // The server is deleted before dir_, so the peer stops before the directory holding its request
  // log is removed.
  static void TearDownTestSuite() {
    delete server_;
    delete dir_;
  }
  static std::string Url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
  }
  std::string File(const std::string& name) const { return files_ / name; }

  static TempDir* dir_;
  static PeerProcess* server_;
  TempDir files_;
};
// Static data members need these definitions outside the class; they stay null until
// SetUpTestSuite runs.
TempDir* Http::dir_ = nullptr;
PeerProcess* Http::server_ = nullptr;

// Scans every output line, so an error line anywhere in the run counts, not only the last one.
bool HasLineStarting(const ConsoleResult& r, const std::string& prefix) {
  for (const std::string& l : r.lines)
    if (l.starts_with(prefix)) return true;
  return false;
}

// No file under the name, and nothing half-written beside it.
void ExpectNoFileIn(const std::string& folder) {
  // Any entry at all, whether a file or a directory under any name, is reported, so a partial or
  // temporary file beside the target also fails; only an empty folder passes.
  for (const auto& e : fs::directory_iterator(folder)) ADD_FAILURE() << "left behind: " << e.path();
}

TEST_F(Http, HttpGetReportsPercentagesAndWritesTheFile) {
  // The third argument p names the variable that receives progress. The script waits until p
  // reaches 100 and then waits a little longer before the console ends.
  ConsoleResult r = RunConsole("quorvane.httpget \"" + Url("/data/300000?slow=2") + "\",\"" + File("a.bin") +
                               "\",p\n:until p 100 20000\n:wait 200\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.Has("p=100")) << r.out;
  EXPECT_EQ(ReadText(File("a.bin")), Pattern(300000));
  // Percentages only, rising.
  int last = -1;
  // Lines not starting with "p=" are skipped. last starts at -1, so a first report of 0 passes,
  // and each later value must be no lower than the one before it.
  for (const std::string& l : r.lines) {
    if (!l.starts_with("p=")) continue;
    const int v = std::stoi(l.substr(2));
    EXPECT_GE(v, last);
    EXPECT_LE(v, 100);
    last = v;
  }
}

TEST_F(Http, FailedDownloadsWriteNothingAndReportNothing) {
  // A 404, a server that drops the connection, an address that does not resolve.
  for (const std::string& url : {Url("/fail"), Url("/drop/50000"), std::string("http://no-such-host.invalid/x")}) {
    // p is set to "before" beforehand, and ":get p" prints it at the end, so the failure message
    // shows whether the command touched the variable.
    ConsoleResult r = RunConsole(":set p before\nquorvane.httpget \"" + url + "\",\"" + File("x.bin") +
                                 "\",p\n:wait 1500\n:get p\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(HasLineStarting(r, "!error")) << url << r.out;
    // The same folder is checked in each round, so a file left by an earlier URL also fails every
    // later round.
    ExpectNoFileIn(files_.path());
  }
}

TEST_F(Http, HttpGetAdvReportsBytesTotalTimeAndSpeed) {
  // The two empty arguments sit where httpget_adv2 takes a user and a password.
  ConsoleResult r = RunConsole("quorvane.httpget_adv \"" + Url("/data/200000?slow=5") + "\",\"\",\"\",\"" +
                               File("b.bin") + "\",bytes,left,speed,total\n:until bytes 200000 20000\n:wait 200\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(File("b.bin")), Pattern(200000));
  EXPECT_EQ(r.variables["bytes"], "200000");
  EXPECT_EQ(r.variables["total"], "200000");
  // Texts while data comes, empty at the end.
  EXPECT_EQ(r.variables["speed"], "");
  EXPECT_EQ(r.variables["left"], "");
  bool sawSpeed = false, sawClock = false;
  for (const std::string& l : r.lines) {
    if (l.starts_with("speed=") && l.ends_with(" kb/sec")) sawSpeed = true;
    // "left=" takes five characters, so a length of 13 leaves an eight-character clock such as
    // "left=00:01:23", with colons at indexes 7 and 10.
    if (l.starts_with("left=") && l.size() == 13 && l[7] == ':' && l[10] == ':') sawClock = true;
  }
  EXPECT_TRUE(sawSpeed) << r.out;
  EXPECT_TRUE(sawClock) << r.out;
  // The order of one report: bytes, total, time left, speed.
  for (size_t i = 0; i + 3 < r.lines.size(); ++i) {
    if (!r.lines[i].starts_with("bytes=")) continue;
    EXPECT_TRUE(r.lines[i + 1].starts_with("total="));
    EXPECT_TRUE(r.lines[i + 2].starts_with("left="));
    EXPECT_TRUE(r.lines[i + 3].starts_with("speed="));
  }
}

TEST_F(Http, HttpGetAdv2BlocksReportsCountsThenOk) {
  // No :until is needed: the command is expected to block until the transfer ends, so the file is
  // complete when the next line runs.
  ConsoleResult r = RunConsole("quorvane.httpget_adv2 \"" + Url("/auth/100000") + "\",\"user\",\"secret\",\"" +
                               File("c.bin") + "\",p\n:get p\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(File("c.bin")), Pattern(100000));
  ASSERT_GE(r.lines.size(), 2u);
  EXPECT_EQ(r.lines.back(), "p=OK");  // the command returned after the transfer
  // The byte count is reported before the final OK.
  EXPECT_TRUE(r.Has("p=100000"));
}

TEST_F(Http, HttpGetAdv2ErrorsGoToTheErrorDialogWithoutAFile) {
  struct Case {
    std::string url, user, message;
  } cases[] = {
      {Url("/fail"), "", "404 Not Found"},
      {Url("/auth/10"), "nobody", "401"},
      {Url("/drop/50000"), "", ""},
      {"http://no-such-host.invalid/", "", ""},
  };
  // For the dropped connection and the unresolvable host the message is empty, and find("") always
  // returns 0, so only the error line is checked in those rounds.
  for (const Case& c : cases) {
    ConsoleResult r = RunConsole("quorvane.httpget_adv2 \"" + c.url + "\",\"" + c.user + "\",\"x\",\"" +
                                 File("d.bin") + "\",p\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLineStarting(r, "!error ")) << c.url << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_FALSE(r.Has("p=OK"));
    ExpectNoFileIn(files_.path());
  }
}

TEST_F(Http, ProxyWithAndWithoutBasicAuthentication) {
  TempDir dir;
  auto open = StartTinyproxy(dir, "open", "");
  auto guarded = StartTinyproxy(dir, "guarded", "puser ppass");
  ASSERT_TRUE(open->ready() && guarded->ready());
  // The first argument is host:port without a scheme and the second is the path. /headers sends
  // back the request headers, so the saved file shows what the proxy added.
  const std::string get = "quorvane.http2_proxyget \"127.0.0.1:" + std::to_string(server_->port()) +
                          "\",\"/headers\",\"" + File("h.txt") + "\",p\n";
  // Through the open proxy: the request arrives with the proxy's Via header.
  ConsoleResult r = RunConsole("quorvane.http2_setproxy \"0\",\"127.0.0.1\",\"" + std::to_string(open->port()) +
                               "\",\"\",\"\"\n" + get);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.Has("p=OK")) << r.out;
  EXPECT_NE(ReadText(File("h.txt")).find("tinyproxy"), std::string::npos);
  // Removed so that the later ExpectNoFileIn can pass and the next ReadText cannot see this run's
  // file.
  fs::remove(File("h.txt"));

  // The shared tail after the switch argument: proxy host, port, user, password and the end of the
  // command line.
  const std::string guardedProxy = "\"127.0.0.1\",\"" + std::to_string(guarded->port()) + "\",\"puser\",\"ppass\"\n";
  // Credentials without basic authentication are not sent: the proxy refuses.
  r = RunConsole("quorvane.http2_setproxy \"0\"," + guardedProxy + get);
  EXPECT_NE(r.out.find("407"), std::string::npos) << r.out;
  ExpectNoFileIn(files_.path());
  // "1" turns it on; another word afterwards leaves it on.
  r = RunConsole("quorvane.http2_setproxy \"1\"," + guardedProxy + "quorvane.http2_setproxy \"yes\"," +
                 guardedProxy + get);
  EXPECT_TRUE(r.Has("p=OK")) << r.out;
  EXPECT_NE(ReadText(File("h.txt")).find("tinyproxy"), std::string::npos);
  // A port that is not a decimal integer is an error.
  r = RunConsole("quorvane.http2_setproxy \"1\",\"127.0.0.1\",\"80x\",\"\",\"\"\n");
  EXPECT_TRUE(HasLineStarting(r, "!error ")) << r.out;
}

TEST_F(Http, SlotsDownloadIndependentlyAndReportBytesAndTotal) {
  // Slot 3 is opened twice and both opens report true. Slots 3 and 10 download to files, and slot
  // 0 reads into the variable text. Slot 5 is never opened, so its progress stays empty.
  const std::string script =
      "quorvane.http_open \"3\",o3\nquorvane.http_open \"3\",o3b\nquorvane.http_open \"0\",o0\n"
      "quorvane.http_open \"10\",o10\n"
      "quorvane.http_getfile \"3\",\"" + Url("/data/60000") + "\",\"\",\"\",\"" + File("s3.bin") + "\"\n" +
      "quorvane.http_getfile \"10\",\"" + Url("/auth/7000") + "\",\"user\",\"secret\",\"" + File("s10.bin") + "\"\n" +
      "quorvane.http_getstr \"0\",\"" + Url("/headers") + "\",\"\",\"\",\"\",text\n"
      ":wait 1500\n"
      "quorvane.http_progress \"3\",p3\nquorvane.http_progress \"10\",p10\nquorvane.http_progress \"5\",p5\n";
  // The --title value "Demo" appears in the slot's User-Agent, which is checked below.
  ConsoleResult r = RunConsole(script, {"--title", "Demo"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.variables["o3"], "true");
  EXPECT_EQ(r.variables["o3b"], "true");
  // Progress reads "bytes,total": a finished 60000-byte download gives "60000,60000".
  EXPECT_EQ(r.variables["p3"], "60000,60000");
  EXPECT_EQ(r.variables["p10"], "7000,7000");
  EXPECT_EQ(r.variables["p5"], "");
  EXPECT_EQ(ReadText(File("s3.bin")), Pattern(60000));
  EXPECT_EQ(ReadText(File("s10.bin")), Pattern(7000));
  // The memory download's text, with the slot's agent and HTTP/1.0.
  EXPECT_NE(r.variables["text"].find("GET /headers HTTP/1.0"), std::string::npos) << r.variables["text"];
  EXPECT_NE(r.variables["text"].find("User-Agent: Demo HTTPget"), std::string::npos);
  EXPECT_NE(r.variables["text"].find("no-cache"), std::string::npos);
}

TEST_F(Http, SlotErrorsAbortAndClose) {
  struct Case {
    std::string script;
    bool error;
  } cases[] = {
      {"quorvane.http_open \"11\",o\n", false},
      {"quorvane.http_getfile \"11\",\"u\",\"\",\"\",\"f\"\n", true},
      {"quorvane.http_getfile \"4\",\"u\",\"\",\"\",\"f\"\n", true},  // not open
      {"quorvane.http_progress \"x\",p\n", true},
      {"quorvane.http_close \"2\"\n", false},
  };
  for (const Case& c : cases) {
    ConsoleResult r = RunConsole(c.script);
    EXPECT_EQ(HasLineStarting(r, "!error "), c.error) << c.script << r.out;
  }
  EXPECT_EQ(RunConsole("quorvane.http_open \"11\",o\n").variables["o"], "false");

  // An aborted and a closed download leave no file; the slot keeps its last text.
  ConsoleResult r = RunConsole(
      "quorvane.http_open \"1\",o\nquorvane.http_open \"2\",o\n"
      "quorvane.http_getfile \"1\",\"" + Url("/data/400000?slow=20") + "\",\"\",\"\",\"" + File("a1.bin") + "\"\n" +
      "quorvane.http_getfile \"2\",\"" + Url("/data/400000?slow=20") + "\",\"\",\"\",\"" + File("a2.bin") + "\"\n" +
      ":wait 400\nquorvane.http_abort \"1\"\nquorvane.http_close \"2\"\n:wait 1500\n"
      "quorvane.http_progress \"1\",p1\nquorvane.http_progress \"2\",p2\nquorvane.http_getfile \"2\",\"u\",\"\",\"\",\"f\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectNoFileIn(files_.path());
  // The total is known, but the byte count stops short after the abort, so p1 ends in ",400000"
  // without being the full pair.
  EXPECT_TRUE(r.variables["p1"].ends_with(",400000")) << r.out;
  EXPECT_NE(r.variables["p1"], "400000,400000");
  EXPECT_TRUE(r.variables["p2"].ends_with(",400000")) << r.out;
  // After the close, slot 2 takes no new getfile, while its progress text stays as it was.
  EXPECT_TRUE(HasLineStarting(r, "!error ")) << r.out;  // slot 2 is empty again
}

TEST_F(Http, GetUrlHandsTheAddressToTheDesktop) {
  ConsoleResult r = RunConsole("quorvane.geturl \"https://example.org/a?b=c\"\n");
  // The address reaches the desktop as an "!open" output line, unchanged, query string included.
  EXPECT_TRUE(r.Has("!open https://example.org/a?b=c")) << r.out;
}

}  // namespace
}  // namespace quorvane::testing
