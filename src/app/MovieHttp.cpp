#include "app/MovieHttp.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "commands/net/HttpTransfer.h"

namespace quorvane::app {

namespace {

constexpr size_t kMaxAnswerBytes = size_t{64} << 20;
constexpr long kTimeoutSeconds = 30;

struct Answer {
  std::vector<uint8_t> bytes;
  bool tooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* answer = static_cast<Answer*>(user);
  const size_t n = size * count;
  if (answer->bytes.size() + n > kMaxAnswerBytes) {
    answer->tooLarge = true;
    return 0;
  }
  answer->bytes.insert(answer->bytes.end(), data, data + n);
  return n;
}

}  // namespace

std::optional<std::vector<uint8_t>> FetchOverHttp(const movie::avm1::FetchRequest& request) {
  commands::InitCurl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::nullopt;
  Answer answer;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  if (request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    const std::string type = "Content-Type: " + request.mimeType;
    headers.reset(curl_slist_append(nullptr, type.c_str()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  }
  if (curl_easy_perform(c) != CURLE_OK || answer.tooLarge) return std::nullopt;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return std::nullopt;
  return std::move(answer.bytes);
}

}  // namespace quorvane::app
