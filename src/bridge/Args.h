#pragma once
#include <string>
#include <string_view>

namespace quorvane::bridge {

class Bridge;

// The one way a handler reads its arguments: the comma fields of the argument
// text, numbered from 1, read as values, result variable names or raw text.
class Args {
 public:
  Args(Bridge& bridge, std::string_view text) : bridge_(bridge), text_(text) {}

  std::string_view raw() const { return text_; }  // the whole argument text
  bool empty() const { return text_.empty(); }
  int count() const;                              // number of comma fields

  std::string raw(int n);      // field n as received
  std::string value(int n);    // literal evaluated, or the named variable's value
  std::string result(int n);   // the name of the result variable
  int strictInt(int n);        // value(n) through the strict decimal conversion
  int lenientInt(int n);       // value(n) through StrToIntLenient
  bool flag(int n);            // value(n) == "true"

  // GetToken on any text, counting as an argument read (sets the parameter number).
  std::string token(std::string_view text, std::string_view delimiter, int n);

 private:
  Bridge& bridge_;
  std::string_view text_;
};

}  // namespace quorvane::bridge
