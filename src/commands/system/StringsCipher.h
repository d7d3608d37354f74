#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::commands {

// The text cipher of the Blowfish commands: the key is the SHA-1 digest (20 bytes)
// of the key text, the cipher Blowfish keyed with it, the initial vector the
// encryption of eight zero bytes, the mode 8-bit cipher feedback. Ciphertext is as
// long as plaintext. Each object holds one keyed cipher; its key material is wiped
// when it is destroyed.
class TextCipher {
 public:
  explicit TextCipher(std::string_view keyText);
  ~TextCipher();
  TextCipher(const TextCipher&) = delete;
  TextCipher& operator=(const TextCipher&) = delete;

  // Each call starts afresh from the initial vector; bytes are changed in place.
  void Encrypt(std::span<uint8_t> bytes);
  void Decrypt(std::span<uint8_t> bytes);

 private:
  void Restart();
  void* handle_ = nullptr;  // gcry_cipher_hd_t
  uint8_t iv_[8] = {};
};

// Makes libgcrypt ready once per process (safe when someone else already has).
void InitCrypto();

// Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string Base64Encode(std::span<const uint8_t> bytes);
// Never refuses: characters outside the alphabet are skipped, decoding stops at the
// first "=", and a last group of one character gives no byte.
std::vector<uint8_t> Base64Decode(std::string_view text);

}  // namespace quorvane::commands
