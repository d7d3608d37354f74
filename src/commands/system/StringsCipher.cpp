/*
 * Blowfish text cipher and Base64 codec for the string commands, built on libgcrypt. A TextCipher
 * turns its key text into a SHA-1 key and keys an 8-bit CFB handle with it. A throwaway ECB handle
 * encrypts a zero block to make the initial vector. Every Encrypt or Decrypt first resets the
 * handle to that vector, so calls never depend on one another. The Base64 functions share one
 * alphabet; the decode table derived from it is built at compile time.
 */
#include "commands/system/StringsCipher.h"

#include <gcrypt.h>
#include <string.h>

#include <array>
#include <mutex>

#include "bridge/CommandError.h"

namespace quorvane::commands {

namespace {

// The class stores the handle as void*; this gives it back its gcrypt type.
gcry_cipher_hd_t Handle(void* h) { return static_cast<gcry_cipher_hd_t>(h); }

// Keys the cipher. Blowfish has no keys it refuses: a key whose schedule repeats an
// S-box entry (about one in thirty thousand) is flagged "weak" by gcrypt, which we
// allow; the key is in place all the same.
gcry_error_t SetKey(gcry_cipher_hd_t h, const uint8_t* key, size_t size) {
  gcry_error_t error = gcry_cipher_ctl(h, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1);
  if (!error) error = gcry_cipher_setkey(h, key, size);
  // Only the weak-key code is cleared; any other error from either call is returned as it is.
  if (gcry_err_code(error) == GPG_ERR_WEAK_KEY) error = 0;
  return error;
}

// A zero error returns quietly; otherwise the message is "what: " followed by gcrypt's text for
// the error.
void Check(gcry_error_t error, const char* what) {
  if (error) throw bridge::CommandError(std::string(what) + ": " + gcry_strerror(error));
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte maps to -1 except the 64 alphabet characters, which map to their index ('A' to 0, '/'
// to 63); '=' stays -1, but Base64Decode tests for it before looking it up.
constexpr std::array<int8_t, 256> DecodeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr std::array<int8_t, 256> kDecode = DecodeTable();

}  // namespace

// call_once makes concurrent first callers wait for a single initialization.
void InitCrypto() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return;
    if (!gcry_check_version(GCRYPT_VERSION)) return;  // older library: opening a cipher reports it
    // Both controls go before INITIALIZATION_FINISHED, since gcrypt only accepts setup controls
    // until initialization is finished.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

TextCipher::TextCipher(std::string_view keyText) {
  InitCrypto();
  uint8_t key[20];
  gcry_md_hash_buffer(GCRY_MD_SHA1, key, keyText.data(), keyText.size());
  gcry_cipher_hd_t h = nullptr;
  // Handle is stored before keying so the failure path below can close it.
  gcry_error_t error = gcry_cipher_open(&h, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_CFB8, 0);
  if (!error) {
    handle_ = h;
    error = SetKey(h, key, sizeof key);
  }
  // The initial vector: the key's encryption of a zero block (ECB of one block).
  gcry_cipher_hd_t ecb = nullptr;
  // A second handle is needed because a gcrypt handle's mode is fixed when it is opened.
  if (!error) error = gcry_cipher_open(&ecb, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, 0);
  if (!error) error = SetKey(ecb, key, sizeof key);
  // Encrypts iv_ in place (null input); it starts as eight zero bytes, one Blowfish block.
  if (!error) error = gcry_cipher_encrypt(ecb, iv_, sizeof iv_, nullptr, 0);
  if (ecb) gcry_cipher_close(ecb);
  // The derived key is wiped on success and failure alike.
  explicit_bzero(key, sizeof key);
  // Check throws here, and a constructor that throws runs no destructor, so this close is the
  // handle's only release.
  if (error) {
    if (handle_) gcry_cipher_close(Handle(handle_));
    handle_ = nullptr;
    Check(error, "Blowfish");
  }
}

TextCipher::~TextCipher() {
  if (handle_) gcry_cipher_close(Handle(handle_));  // gcrypt wipes the key schedule
  explicit_bzero(iv_, sizeof iv_);
}

// Resetting the feedback state means equal plaintexts under one key give equal ciphertexts.
void TextCipher::Restart() { Check(gcry_cipher_setiv(Handle(handle_), iv_, sizeof iv_), "Blowfish"); }

void TextCipher::Encrypt(std::span<uint8_t> bytes) {
  Restart();
  // An empty span skips gcrypt but still resets the vector.
  if (!bytes.empty()) Check(gcry_cipher_encrypt(Handle(handle_), bytes.data(), bytes.size(), nullptr, 0), "Blowfish");
}

void TextCipher::Decrypt(std::span<uint8_t> bytes) {
  Restart();
  if (!bytes.empty()) Check(gcry_cipher_decrypt(Handle(handle_), bytes.data(), bytes.size(), nullptr, 0), "Blowfish");
}

std::string Base64Encode(std::span<const uint8_t> bytes) {
  std::string out;
  // Every started group of three bytes gives four characters: 4 bytes give (4+2)/3*4 = 8.
  out.resize((bytes.size() + 2) / 3 * 4);
  char* o = out.data();
  size_t i = 0;
  const size_t whole = bytes.size() / 3 * 3;
  for (; i < whole; i += 3) {
    // Three bytes form 24 bits, read out as four 6-bit alphabet indexes.
    uint32_t n = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    *o++ = kAlphabet[(n >> 18) & 63];
    *o++ = kAlphabet[(n >> 12) & 63];
    *o++ = kAlphabet[(n >> 6) & 63];
    *o++ = kAlphabet[n & 63];
  }
  // A tail of one or two bytes is padded: the single byte 0xFF gives n = 0xFF0000, indexes 63 and
  // 48, so "/w==".
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t n = uint32_t{bytes[i]} << 16;
    if (rest == 2) n |= uint32_t{bytes[i + 1]} << 8;
    *o++ = kAlphabet[(n >> 18) & 63];
    *o++ = kAlphabet[(n >> 12) & 63];
    *o++ = rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    *o++ = '=';
  }
  return out;
}

std::vector<uint8_t> Base64Decode(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t n = 0;
  int count = 0;
  for (char ch : text) {
    if (ch == '=') break;
    int8_t v = kDecode[static_cast<unsigned char>(ch)];
    // Whitespace and line breaks are skipped here along with any other non-alphabet byte.
    if (v < 0) continue;
    n = (n << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<uint8_t>(n >> 16));
      out.push_back(static_cast<uint8_t>(n >> 8));
      out.push_back(static_cast<uint8_t>(n));
      n = 0;
      count = 0;
    }
  }
  // Two leftover characters carry 12 bits, the top 8 of which are one byte; three carry 18 bits,
  // giving two bytes; one leftover character (6 bits) is dropped.
  if (count == 2) {
    out.push_back(static_cast<uint8_t>(n >> 4));
  } else if (count == 3) {
    out.push_back(static_cast<uint8_t>(n >> 10));
    out.push_back(static_cast<uint8_t>(n >> 2));
  }
  return out;
}

}  // namespace quorvane::commands
