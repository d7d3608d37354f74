/*
 * Reads handler arguments through a Bridge: each numbered field goes through Bridge::Token, which
 * records the parameter number for the error text, and is then evaluated as a literal or read as a
 * variable.
 */
#include "bridge/Args.h"

#include "bridge/Bridge.h"
#include "bridge/Numbers.h"
#include "bridge/Tokens.h"

namespace quorvane::bridge {

int Args::count() const { return TokenCount(text_, ","); }

std::string Args::raw(int n) { return bridge_.Token(text_, ",", n); }

std::string Args::value(int n) {
  std::string token = raw(n);
  if (IsLiteralToken(token)) return bridge_.EvaluateLiteral(token);
  return bridge_.Variable(token);
}

std::string Args::result(int n) {
  std::string token = raw(n);
  if (IsLiteralToken(token)) return bridge_.EvaluateLiteral(token);
  // A non-literal token is returned as written, because it names a variable to write, not one to
  // read.
  return token;
}

int Args::strictInt(int n) { return StrictInt(value(n)); }

int Args::lenientInt(int n) { return StrToIntLenient(value(n)); }

bool Args::flag(int n) { return value(n) == "true"; }

std::string Args::token(std::string_view text, std::string_view delimiter, int n) {
  return bridge_.Token(text, delimiter, n);
}

}  // namespace quorvane::bridge
