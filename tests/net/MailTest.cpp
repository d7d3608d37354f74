// The mail commands against an SMTP sink (aiosmtpd) recording envelopes and
// messages, and dnsmasq serving MX records to our own query, on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "support/ConsoleRun.h"
#include "support/PeerProcess.h"
#include "bridge/MemoryMovie.h"
#include "commands/Context.h"
#include "platform/headless/HeadlessServices.h"
#include "shell/Session.h"

namespace quorvane::testing {
namespace {

// Each test gets its own TempDir and starts its own sink, so message logs never mix between tests.
class Mail : public ::testing::Test {
 protected:
  // The port and mode go to the peer script as arguments; mode is appended only when non-empty (as
  // with "helo-only" or "slow"). EXPECT rather than ASSERT is used because the helper returns a
  // value.
  std::unique_ptr<PeerProcess> Sink(const std::string& log, int port = 0, const std::string& mode = "") {
    std::vector<std::string> argv = {"/usr/bin/python3", PeerScript("smtp_peer.py"), log, std::to_string(port)};
    if (!mode.empty()) argv.push_back(mode);
    auto sink = std::make_unique<PeerProcess>(argv);
    EXPECT_TRUE(sink->ready());
    return sink;
  }
  // The messages the sink took, one JSON object a line.
  std::vector<std::string> Records(const std::string& log) {
    std::vector<std::string> records;
    std::string text = std::filesystem::exists(log) ? ReadText(log) : "";
    size_t start = 0;
    // Only lines ending in '\n' are collected, so a last line without a newline is dropped, and a
    // log that does not exist yet gives an empty vector.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      records.push_back(text.substr(start, end - start));
    }
    return records;
  }
  static bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  TempDir dir_;
};

TEST_F(Mail, AdvNoAuthSendsToRecipientsAndBlindCopiesWithAttachments) {
  auto sink = Sink(dir_ / "mail.log");
  WriteText(dir_ / "one.txt", "first attachment");
  WriteText(dir_ / "two.bin", "second");
  const std::string host = "127.0.0.1:" + std::to_string(sink->port());
  // The arguments are host, sender, recipients split at ';', blind copy, subject, body and
  // attachments split at ';'. The sender has a display name, but the envelope records only the
  // bare address.
  ConsoleResult r = RunConsole("quorvane.sendmail_adv_noauth \"" + host +
                               "\",\"Me <me@here.test>\",\"a@x.test;b@x.test\",\"c@y.test\",\"Grüße\",\"Hello\",\"" +
                               (dir_ / "one.txt") + ";" + (dir_ / "two.bin") + "\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  auto records = Records(dir_ / "mail.log");
  ASSERT_EQ(records.size(), 1u) << r.err;
  const std::string& m = records[0];
  EXPECT_TRUE(Holds(m, "\"from\": \"me@here.test\""));
  EXPECT_TRUE(Holds(m, "\"rcpt\": [\"a@x.test\", \"b@x.test\", \"c@y.test\"]")) << m;
  EXPECT_TRUE(Holds(m, "To: a@x.test, b@x.test"));
  EXPECT_FALSE(Holds(m, "c@y.test\\r\\n")) << "blind copy in a header";
  EXPECT_FALSE(Holds(m, "Cc:"));
  // The non-ASCII subject "Grüße" must arrive as an RFC 2047 encoded word in UTF-8.
  EXPECT_TRUE(Holds(m, "Subject: =?UTF-8?B?R3LDvMOfZQ==?="));
  EXPECT_TRUE(Holds(m, "text/plain"));
  EXPECT_TRUE(Holds(m, "Hello"));
  // The quotes around the filename appear JSON-escaped in the record.
  EXPECT_TRUE(Holds(m, "filename=\\\"one.txt\\\""));
  EXPECT_TRUE(Holds(m, "filename=\\\"two.bin\\\""));
  EXPECT_TRUE(Holds(m, "Zmlyc3QgYXR0YWNobWVudA=="));  // "first attachment" in base64
}

TEST_F(Mail, AdvSendsHtmlWithoutAttachmentAndFallsBackToHelo) {
  // In "helo-only" mode the sink refuses EHLO, so the send only succeeds if the client falls back
  // to HELO.
  auto sink = Sink(dir_ / "mail.log", 0, "helo-only");
  const std::string host = "127.0.0.1:" + std::to_string(sink->port());
  // A comma can only arrive through a variable (the arguments are split at commas).
  ConsoleResult r = RunConsole(":set to a@x.test, b@x.test\nquorvane.sendmail_adv \"" + host +
                               "\",\"user\",\"pw\",\"me@here.test\",to,\"\",\"Hi\",\"<b>bold</b>\",\"html\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  auto records = Records(dir_ / "mail.log");
  ASSERT_EQ(records.size(), 1u) << r.err;
  EXPECT_TRUE(Holds(records[0], "text/html"));
  EXPECT_TRUE(Holds(records[0], "<b>bold</b>"));
  EXPECT_FALSE(Holds(records[0], "filename="));
  EXPECT_TRUE(Holds(records[0], "\"rcpt\": [\"a@x.test\", \"b@x.test\"]"));
  // Greeted with HELO and the host's name after the refused EHLO.
  ConsoleResult name = RunFile("/bin/hostname", {});
  // The first line of hostname's output is compared with the name the client sent in its HELO.
  EXPECT_TRUE(Holds(records[0], "\"helo\": \"" + name.out.substr(0, name.out.find('\n')) + "\"")) << records[0];
  EXPECT_FALSE(Holds(r.err, "pw"));  // the password is never written anywhere
}

TEST_F(Mail, AdvErrorsAreDiscardedButLogged) {
  auto sink = Sink(dir_ / "mail.log");
  const std::string host = "127.0.0.1:" + std::to_string(sink->port());
  struct Case {
    std::string host, to, attachments;
  } cases[] = {
      {host, "refused@x.test", ""},
      {host, "a@x.test", dir_ / "missing.txt"},
      {host, "a@x.test", dir_ / "present.txt;"},  // ";" at the end: no empty attachment
      {"no-such-host.invalid", "a@x.test", ""},
      {"127.0.0.1:" + std::to_string(FreePort()), "a@x.test", ""},
  };
  // present.txt is written after the cases are built; only its path was needed up to here.
  WriteText(dir_ / "present.txt", "x");
  size_t expected = 0;
  for (const Case& c : cases) {
    ConsoleResult r = RunConsole("quorvane.sendmail_adv_noauth \"" + c.host + "\",\"me@here.test\",\"" + c.to +
                                 "\",\"\",\"s\",\"b\",\"" + c.attachments + "\"\n:set after 1\n");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& l : r.lines) EXPECT_FALSE(l.starts_with("!error") || l.starts_with("!dialog")) << l;
    // Only the case whose attachments end in ';' is expected to go out. expected counts messages
    // across rounds, because all rounds share one sink log.
    const bool sent = c.attachments.ends_with(";");
    if (sent) ++expected;
    EXPECT_EQ(Records(dir_ / "mail.log").size(), expected) << c.host << c.to << c.attachments;
    // Every round that is not sent leaves a "not sent" note on standard error instead of an error
    // line.
    EXPECT_EQ(Holds(r.err, "not sent"), !sent) << r.err;
  }
}

TEST_F(Mail, DirectDeliveryTriesTheLowestPreferenceFirst) {
  auto sink = Sink(dir_ / "mail.log");
  const int dnsPort = FreePort(true);
  // Preference 10 points at the sink, 20 at an address where nothing listens.
  PeerProcess dns({"dnsmasq", "--keep-in-foreground", "--no-daemon", "--conf-file=/dev/null", "--no-resolv",
                   "--no-hosts", "--port=" + std::to_string(dnsPort), "--listen-address=127.0.0.1",
                   "--bind-interfaces", "--user=root", "--mx-host=example.test,127.0.0.2,20",
                   "--mx-host=example.test,127.0.0.1,10"},
                  PeerProcess::Ready::HoldsUdp, dnsPort);
  ASSERT_TRUE(dns.ready());
  // The variables direct the command's MX query to dnsmasq and its SMTP connection to the sink's
  // port.
  const std::vector<std::string> env = {"QUORVANE_DNS=127.0.0.1:" + std::to_string(dnsPort),
                                        "QUORVANE_SMTP_PORT=" + std::to_string(sink->port())};
  const auto start = std::chrono::steady_clock::now();
  ConsoleResult r = RunConsole("quorvane.sendmail \"me@here.test\",\"you@example.test\",\"Subject\",\"Body\",r\n", {},
                               env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), "r=true"), 1) << r.out;
  EXPECT_FALSE(r.Has("r=false")) << r.out;
  auto records = Records(dir_ / "mail.log");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(Holds(records[0], "\"rcpt\": [\"you@example.test\"]"));
  EXPECT_TRUE(Holds(records[0], "Sender: me@here.test"));
  // The wait after the attempt: the loop kept running, the command ended after it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3900));

  // A domain without mail servers: no attempt, nothing written.
  r = RunConsole("quorvane.sendmail \"me@here.test\",\"you@other.test\",\"s\",\"b\",r\n", {}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(r.Has("r=true") || r.Has("r=false")) << r.out;
  // The log still holds only the single message from the first send.
  EXPECT_EQ(Records(dir_ / "mail.log").size(), 1u);
}

// A send arriving while another waits for its server (here from the main loop, as
// a click on a button would) is ignored, not queued; once the first has ended the
// next one goes out.
TEST_F(Mail, ASendArrivingWhileOneIsSendingIsIgnored) {
  // In "slow" mode the sink holds the first send at its server long enough for the posted callback
  // to arrive mid-send.
  auto sink = Sink(dir_ / "mail.log", 0, "slow");
  const std::string host = "127.0.0.1:" + std::to_string(sink->port());
  platform::AnswerQueue answers;
  platform::EventLog log{stderr};
  // A headless session with an in-memory movie, so the command goes straight through the bridge as
  // a movie's FSCommand would, with no console in between.
  shell::Session session(shell::Session::Config{}, platform::MakeHeadlessServices(answers, log),
                         std::make_unique<bridge::MemoryMovie>());
  auto send = [&](const std::string& subject) {
    session.bridge().OnFSCommand("quorvane.sendmail_adv_noauth", "\"" + host +
                                 "\",\"me@here.test\",\"a@x.test\",\"\",\"" + subject + "\",\"b\",\"\"");
  };
  bool nestedRan = false;
  // The callback can only run while the first send keeps the session loop turning; nestedRan
  // records that it did.
  session.context().platform.loop->Post([&] { send("second"); nestedRan = true; }, 300);
  send("first");
  EXPECT_TRUE(nestedRan);
  send("third");
  auto records = Records(dir_ / "mail.log");
  // Two records, first and third: the second send arrived mid-send and was dropped, not queued
  // behind the first.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(Holds(records[0], "Subject: first"));
  EXPECT_TRUE(Holds(records[1], "Subject: third"));
}

TEST_F(Mail, ClientSideHandsTheDraftToTheComposer) {
  ConsoleResult r = RunConsole("quorvane.sendmail_clientside \"you@x.test\",\"Sub\",\"Body\",\"" + (dir_ / "a.txt") +
                               ";;" + (dir_ / "b.txt") + ";\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The attachment list reaches the "!mail" line with its empty entry between ";;" kept and only
  // the trailing ';' gone.
  EXPECT_TRUE(r.Has("!mail you@x.test|Sub|Body|" + (dir_ / "a.txt") + ";;" + (dir_ / "b.txt"))) << r.out;
}

}  // namespace
}  // namespace quorvane::testing
