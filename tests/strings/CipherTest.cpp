// The text cipher: Blowfish itself against Eric Young's published vectors, and the
// whole text cipher against a second computation made of independent parts (the
// system's sha1sum and base64 tools, CFB-8 written out here over single blocks).

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "commands/system/StringsCipher.h"
#include "support/ConsoleRun.h"

namespace quorvane::commands {
namespace {

// Reads two hex digits per byte. An odd last digit is dropped.
std::vector<uint8_t> Hex(std::string_view hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Uses upper-case digits, so results compare directly with the upper-case vectors below.
std::string ToHex(std::span<const uint8_t> bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// One Blowfish block through gcrypt's ECB mode.
class Block {
 public:
  // Weak keys are allowed, and setkey may then return GPG_ERR_WEAK_KEY, which is accepted.
  // InitCrypto runs before the handle is opened.
  explicit Block(std::span<const uint8_t> key) {
    InitCrypto();
    EXPECT_EQ(gcry_cipher_open(&h_, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, 0), 0u);
    EXPECT_EQ(gcry_cipher_ctl(h_, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1), 0u);
    gcry_error_t error = gcry_cipher_setkey(h_, key.data(), key.size());
    EXPECT_TRUE(error == 0 || gcry_err_code(error) == GPG_ERR_WEAK_KEY) << gcry_strerror(error);
  }
  // Block owns the handle and closes it when it is destroyed.
  ~Block() { gcry_cipher_close(h_); }
  // Takes the block by value and encrypts the copy in place. In ECB the length must be a whole
  // number of 8-byte blocks.
  std::vector<uint8_t> Encrypt(std::vector<uint8_t> block) {
    EXPECT_EQ(gcry_cipher_encrypt(h_, block.data(), block.size(), nullptr, 0), 0u);
    return block;
  }

 private:
  gcry_cipher_hd_t h_ = nullptr;
};

// Eric Young's ECB test data: key, clear, cipher.
constexpr const char* kEcb[][3] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// Eric Young's variable key length data: the first n bytes of one key, one clear block.
constexpr const char* kSetKeyKey = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
constexpr const char* kSetKeyClear = "FEDCBA9876543210";
constexpr const char* kSetKey[] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
    "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
    "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
    "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

TEST(Blowfish, PublishedEcbVectors) {
  for (const auto& v : kEcb) {
    Block block(Hex(v[0]));
    // Each vector sets its own key on a fresh Block and encrypts one block.
    EXPECT_EQ(ToHex(block.Encrypt(Hex(v[1]))), v[2]) << "key " << v[0];
  }
}

TEST(Blowfish, PublishedVariableKeyLengthVectors) {
  std::vector<uint8_t> key = Hex(kSetKeyKey);
  // Uses the first n bytes of the 24-byte key, for n from 1 to 24. kSetKey[n - 1] holds the
  // expected result.
  for (size_t n = 1; n <= 24; ++n) {
    Block block(std::span<const uint8_t>(key).first(n));
    EXPECT_EQ(ToHex(block.Encrypt(Hex(kSetKeyClear))), kSetKey[n - 1]) << n << " key bytes";
  }
}

// Runs a shell command with input on its standard input; its standard output.
std::string Pipe(const std::string& command, std::string_view input) {
  // The input goes through a file redirected with "<", so arbitrary bytes reach the command
  // without shell quoting.
  testing::TempDir dir;
  testing::WriteText(dir / "in", std::string(input));
  std::string out;
  FILE* p = ::popen((command + " < '" + (dir / "in") + "'").c_str(), "r");
  // If popen fails, the result is an empty string.
  if (!p) return out;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  ::pclose(p);
  return out;
}

// The text cipher computed another way: SHA-1 by sha1sum, the register shifted here
// byte by byte over single ECB blocks, Base64 by the base64 tool.
std::string Reference(const std::string& keyText, const std::string& plain) {
  // sha1sum prints 40 hex digits before the file name. They decode to the 20-byte key, which is
  // the SHA-1 of the key text.
  std::vector<uint8_t> key = Hex(Pipe("sha1sum", keyText).substr(0, 40));
  EXPECT_EQ(key.size(), 20u);
  Block block(key);
  // The register starts as the encryption of eight zero bytes.
  std::vector<uint8_t> reg = block.Encrypt(std::vector<uint8_t>(8, 0));
  std::string cipher;
  for (char ch : plain) {
    // CFB-8: each plain byte is XORed with the first byte of the encrypted register. The cipher
    // byte then shifts in at the right as the leftmost byte drops out.
    uint8_t c = static_cast<uint8_t>(ch) ^ block.Encrypt(reg)[0];
    reg.erase(reg.begin());
    reg.push_back(c);
    cipher += static_cast<char>(c);
  }
  // "-w0" keeps the output on one line, matching Base64Encode, which does not wrap.
  std::string b64 = Pipe("base64 -w0", cipher);
  return b64;
}

std::string Encrypt(const std::string& key, std::string text) {
  TextCipher cipher(key);
  // Encrypts the string's own bytes in place, then Base64-encodes them.
  std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(text.data()), text.size());
  cipher.Encrypt(bytes);
  return Base64Encode(bytes);
}

TEST(TextCipher, MatchesAnIndependentComputation) {
  // A fixed seed makes the random cases the same on every run.
  std::mt19937 random(20240611);
  std::vector<std::pair<std::string, std::string>> cases = {
      {"key", "hello world"},
      {"", "empty key"},
      {"Schlüssel mit Umlaut", "Grüße, 12345 \r\n\t"},
      {"k", std::string("\0\1\2\xff binary", 11)},
      {"long key " + std::string(300, 'x'), std::string(1000, 'A')},
      {"key72809", "a key whose schedule gcrypt calls weak"},
  };
  for (int i = 0; i < 20; ++i) {
    std::string key, text;
    // Random keys of 0 to 39 bytes and texts of 0 to 199 bytes, with any byte value, including
    // zero.
    for (int k = static_cast<int>(random() % 40); k > 0; --k) key += static_cast<char>(random());
    for (int k = static_cast<int>(random() % 200); k > 0; --k) text += static_cast<char>(random());
    cases.emplace_back(key, text);
  }
  for (const auto& [key, text] : cases) EXPECT_EQ(Encrypt(key, text), Reference(key, text)) << text.size();
}

TEST(TextCipher, DecryptsWhatItEncrypts) {
  std::string text = "Some text, with a comma";
  TextCipher cipher("secret");
  std::vector<uint8_t> bytes(text.begin(), text.end());
  cipher.Encrypt(bytes);
  EXPECT_NE(std::string(bytes.begin(), bytes.end()), text);
  cipher.Decrypt(bytes);  // starts again from the initial vector
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
  // Encrypts again, then decrypts with a key that differs only in case: the text is not restored,
  // and the length stays the same.
  cipher.Encrypt(bytes);
  TextCipher other("Secret");
  other.Decrypt(bytes);
  EXPECT_NE(std::string(bytes.begin(), bytes.end()), text);
  EXPECT_EQ(bytes.size(), text.size());
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"},
  };
  // Every pair is checked both ways: encoding gives the text, and decoding gives the bytes back.
  for (const auto& [plain, encoded] : cases) {
    std::vector<uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(Base64Encode(bytes), encoded);
    EXPECT_EQ(Base64Decode(encoded), bytes) << encoded;
  }
}

// Decoding skips characters outside the alphabet, stops at the first "=", and drops a lone last
// character. All 256 byte values decode without throwing.
TEST(Base64, DecodingNeverRefuses) {
  const std::pair<std::string, std::string> cases[] = {
      {"Zm9v\r\nYmFy\n", "foobar"},  // line breaks are skipped
      {"Zm 9v", "foo"},
      {"Zm9vY", "foo"},              // a lone last character gives nothing
      {"Zm9vYg", "foob"},            // missing padding
      {"Zg==Zm9v", "f"},             // "=" ends the text
      {"!!!***", ""},
      {"", ""},
  };
  for (const auto& [encoded, plain] : cases) {
    std::vector<uint8_t> bytes = Base64Decode(encoded);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), plain) << encoded;
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_NO_THROW(Base64Decode(all));
}

}  // namespace
}  // namespace quorvane::commands
