// The projector's one HTTP client against a server on loopback: what arrives,
// the status of an answer and of no answer, extra headers, and a cancelled
// transfer that ends without waiting for the server.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/HttpDownload.h"
#include "support/PeerProcess.h"

using quorvane::platform::HttpDownloadRequest;
using quorvane::platform::StartHttpDownload;
using quorvane::testing::PeerProcess;
using quorvane::testing::PeerScript;

namespace {

struct Outcome {
  bool failed = false;
  int status = 0;
  std::string body;
};

Outcome Fetch(HttpDownloadRequest request) {
  auto d = StartHttpDownload(std::move(request));
  EXPECT_TRUE(d);
  if (!d) return {};
  d->Wait();
  EXPECT_TRUE(d->Finished());
  std::vector<uint8_t> bytes;
  d->Take(bytes);
  return {d->Failed(), d->Status(), std::string(bytes.begin(), bytes.end())};
}

}  // namespace

TEST(HttpDownload, AnswersStatusesAndHeaders) {
  PeerProcess server({"/usr/bin/python3", PeerScript("http_peer.py")});
  ASSERT_TRUE(server.ready());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());

  HttpDownloadRequest data;
  data.url = base + "/data/300";
  Outcome o = Fetch(data);
  EXPECT_FALSE(o.failed);
  EXPECT_EQ(o.status, 200);
  ASSERT_EQ(o.body.size(), 300u);
  EXPECT_EQ(static_cast<uint8_t>(o.body[260]), 260 % 251);

  HttpDownloadRequest missing;
  missing.url = base + "/fail";
  o = Fetch(missing);
  EXPECT_TRUE(o.failed);
  EXPECT_EQ(o.status, 404);
  EXPECT_EQ(o.body, "");

  HttpDownloadRequest headers;
  headers.url = base + "/headers";
  headers.headers = {"X-Movie: one"};
  o = Fetch(headers);
  EXPECT_FALSE(o.failed);
  EXPECT_NE(o.body.find("X-Movie: one"), std::string::npos) << o.body;

  HttpDownloadRequest limited = data;
  limited.limit = 100;
  o = Fetch(limited);
  EXPECT_TRUE(o.failed);

  HttpDownloadRequest nobody;
  nobody.url = "http://127.0.0.1:" + std::to_string(quorvane::testing::FreePort()) + "/";
  o = Fetch(nobody);
  EXPECT_TRUE(o.failed);
  EXPECT_EQ(o.status, 0);

  HttpDownloadRequest file;
  file.url = "file:///etc/hostname";  // web addresses only
  EXPECT_TRUE(Fetch(file).failed);
}

TEST(HttpDownload, ACancelledTransferEndsAsFailed) {
  PeerProcess server({"/usr/bin/python3", PeerScript("http_peer.py")});
  ASSERT_TRUE(server.ready());
  HttpDownloadRequest slow;
  // 64 pieces a second apart: a transfer left alone would take a minute.
  slow.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/data/262144?slow=1000";
  auto d = StartHttpDownload(slow);
  ASSERT_TRUE(d);
  d->Cancel();
  d->Wait();
  EXPECT_TRUE(d->Finished());
  EXPECT_TRUE(d->Failed());
}
