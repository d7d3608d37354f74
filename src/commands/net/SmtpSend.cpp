/*
 * Builds one mail and hands it to an SMTP server through libcurl's SMTP client in a single
 * blocking transfer. SendMail first checks the message without touching the network: every
 * attachment must be readable, at least one To or Bcc address must exist, and no envelope address
 * may hold a control character. It then builds the envelope list, the From, Sender, To, Subject
 * and Date headers, and a MIME body of one text part plus one base64 part per attachment. The
 * libcurl error text, if any, is the result.
 */
#include "commands/net/SmtpSend.h"

#include <curl/curl.h>

#include <ctime>
#include <string_view>

#include "commands/net/HttpTransfer.h"
#include "platform/HttpDownload.h"
#include "platform/FileSystem.h"
#include "platform/Network.h"

namespace quorvane::commands {
namespace {

// Only spaces and tabs are stripped; other whitespace stays.
std::string Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// A header value on one line: line breaks and other control characters become spaces.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& ch : line)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = ' ';
  return line;
}

// The bare address of "Name <address>" (or of "address").
std::string Address(const std::string& entry) {
  // rfind makes the last bracket pair win: "Ann <a@x>" gives "a@x", while "a> <b", whose '>' comes
  // before its '<', has no pair and is trimmed whole.
  const size_t open = entry.rfind('<');
  const size_t close = entry.rfind('>');
  if (open != std::string::npos && close != std::string::npos && close > open) {
    return Trim(std::string_view(entry).substr(open + 1, close - open - 1));
  }
  return Trim(entry);
}

std::string Base64(std::string_view bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each group of three bytes gives four digits; a last group of two bytes ends in one '=', a last
  // single byte in two.
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

// A header text; non-ASCII text as an RFC 2047 encoded word.
std::string HeaderText(std::string_view text) {
  // Any byte of 0x80 or more sends the whole one-line text as a single base64 encoded word; pure
  // ASCII goes out unchanged.
  std::string line = OneLine(text);
  for (unsigned char ch : line)
    if (ch >= 0x80) return "=?UTF-8?B?" + Base64(line) + "?=";
  return line;
}

std::string DateHeader() {
  char text[64];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // Local time with its UTC offset from %z.
  std::strftime(text, sizeof text, "Date: %a, %d %b %Y %H:%M:%S %z", &local);
  return text;
}

std::string ServerUrl(const MailMessage& m) {
  std::string host = m.host;
  const bool hasPort = host.starts_with("[") ? host.find("]:") != std::string::npos
                                             : host.find(':') != std::string::npos &&
                                                   host.find(':') == host.rfind(':');
  if (!hasPort) host += ":" + std::to_string(m.port);
  return "smtp://" + host + "/" + platform::HostName();
}

}  // namespace

std::vector<std::string> SplitRecipients(const std::string& list) {
  std::vector<std::string> recipients;
  size_t start = 0;
  // The <= bound lets the piece after the last separator be read: "a, b;;" gives "a" and "b", and
  // "" gives none.
  while (start <= list.size()) {
    size_t end = list.find_first_of(",;", start);
    if (end == std::string::npos) end = list.size();
    std::string entry = Trim(std::string_view(list).substr(start, end - start));
    if (!entry.empty()) recipients.push_back(entry);
    start = end + 1;
  }
  return recipients;
}

std::vector<std::string> SplitAttachments(const std::string& list) {
  std::vector<std::string> files;
  size_t start = 0;
  // "a;;b;" gives "a", "" and "b": the loop ends when start reaches the end, so a trailing
  // separator adds nothing.
  while (start < list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    files.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return files;
}

std::string SendMail(const MailMessage& m) {
  for (const std::string& file : m.attachments) {
    if (!platform::IsReadableFile(file)) return "Cannot open the attachment " + file;
  }
  std::vector<std::string> envelope;
  for (const auto* list : {&m.to, &m.bcc})
    for (const std::string& entry : *list) envelope.push_back(Address(entry));
  if (envelope.empty()) return "No recipient";
  for (const std::string& address : envelope) {
    // OneLine turns every control character into a space, so any difference means the address
    // holds one.
    if (address != OneLine(address)) return "A recipient address holds a line break";
  }
  const std::string from = Address(m.from);
  if (from != OneLine(from)) return "The sender address holds a line break";

  platform::InitCurl();
  CURL* curl = curl_easy_init();
  if (!curl) return "The mail client cannot start";
  curl_slist* recipients = nullptr;
  // curl_slist_append copies each string, so temporaries passed to it need not outlive the call.
  for (const std::string& address : envelope) recipients = curl_slist_append(recipients, address.c_str());
  std::string toHeader = "To: ";
  for (size_t i = 0; i < m.to.size(); ++i) toHeader += (i ? ", " : "") + OneLine(m.to[i]);
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("From: " + OneLine(m.from)).c_str());
  if (m.senderHeader) headers = curl_slist_append(headers, ("Sender: " + OneLine(m.from)).c_str());
  if (!m.to.empty()) headers = curl_slist_append(headers, toHeader.c_str());
  headers = curl_slist_append(headers, ("Subject: " + HeaderText(m.subject)).c_str());
  headers = curl_slist_append(headers, DateHeader().c_str());

  curl_mime* mime = curl_mime_init(curl);
  curl_mimepart* text = curl_mime_addpart(mime);
  curl_mime_data(text, m.body.data(), m.body.size());
  curl_mime_type(text, m.html ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8");
  curl_mime_encoder(text, "quoted-printable");
  for (const std::string& file : m.attachments) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_filedata(part, file.c_str());
    curl_mime_type(part, "application/octet-stream");
    curl_mime_encoder(part, "base64");
  }

  const std::string url = ServerUrl(m);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
  // No signals for timeouts; the 30 s connect and 300 s total limits bound how long a caller's
  // worker thread can run.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 300L);
  // STARTTLS when the server offers it; otherwise the exchange continues unencrypted.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + from + ">").c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
  if (!m.userName.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, m.userName.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, m.password.c_str());
  }
  const CURLcode code = curl_easy_perform(curl);
  std::string error;
  if (code != CURLE_OK) error = curl_easy_strerror(code);
  // The MIME tree and both lists are read during the transfer, so they are freed only after
  // curl_easy_perform returns.
  curl_mime_free(mime);
  curl_slist_free_all(headers);
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
  return error;
}

}  // namespace quorvane::commands
