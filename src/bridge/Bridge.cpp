/*
 * Dispatches fscommand calls to registered handlers and turns what they throw into the text of an
 * Abort/Ignore dialog. Register fills a table of lower-case names, and OnFSCommand looks up the
 * lower-cased command and runs the handler with an Args over the arguments. parameterNumber is
 * state shared across calls: Token sets it on each field read, and ErrorText uses it to describe
 * the failure, so OnFSCommand resets it before and after each dispatch.
 */
#include "bridge/Bridge.h"

#include <algorithm>
#include <stdexcept>

#include "bridge/CommandError.h"
#include "bridge/Tokens.h"

namespace quorvane::bridge {

void Bridge::Register(std::span<const CommandDef> table) {
  for (const CommandDef& def : table) {
    // Names must be all lower case because dispatch lowers the incoming command before the lookup,
    // so a mixed-case entry could never match.
    if (def.name != AsciiLower(def.name) || !def.name.starts_with("quorvane.")) {
      throw std::logic_error("command name not in lower-case quorvane. form: " +
                             std::string(def.name));
    }
    if (!handlers_.emplace(std::string(def.name), def.handler).second) {
      throw std::logic_error("command registered twice: " + std::string(def.name));
    }
  }
}

bool Bridge::Has(std::string_view name) const { return handlers_.find(name) != handlers_.end(); }

std::vector<std::string> Bridge::Names() const {
  std::vector<std::string> names;
  names.reserve(handlers_.size());
  for (const auto& [name, handler] : handlers_) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

void Bridge::OnFSCommand(std::string_view command, std::string_view arguments) {
  parameterNumber = kNoParameter;
  auto it = handlers_.find(AsciiLower(command));
  // Unknown commands, and calls made before SetContext, are dropped silently without a dialog.
  if (it == handlers_.end() || context_ == nullptr) return;
  std::string message;
  try {
    Args args(*this, arguments);
    it->second(*context_, args);
    parameterNumber = kNoParameter;
    return;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "Unknown error";
  }
  // Copies: the handler may have been re-entered and the views may not outlive this call.
  std::string commandText(command), argumentText(arguments);
  std::string text = ErrorText(commandText, argumentText, message);
  // With trapErrors set, the error text is built but no dialog is shown, and the call just
  // returns.
  if (trapErrors) return;
  if (errors_.ShowError(text)) errors_.Abort();
}

std::string Bridge::Variable(std::string_view name) {
  std::optional<std::string> value = movie_.GetVariable(name);
  // ErrorText recognises this exact message and rewrites it as the "Variable ... does not exist"
  // text.
  if (!value) throw CommandError(kUnspecifiedError);
  return std::move(*value);
}

std::string Bridge::Token(std::string_view text, std::string_view delimiter, int n) {
  parameterNumber = n;
  return GetToken(text, delimiter, n);
}

std::string Bridge::EvaluateLiteral(std::string_view token) {
  std::string result;
  if (token.find('&') == std::string_view::npos) {
    // Without "&", the token's first and last characters (the quotes) are dropped: "\"ab\"" gives
    // "ab", and a token shorter than three characters gives "".
    if (token.size() >= 3) result = token.substr(1, token.size() - 2);
  } else {
    int pieces = TokenCount(token, "&");
    for (int k = 1; k <= pieces; ++k) {
      std::string piece = Token(token, "&", k);
      if (!piece.empty() && piece.front() == '"' && piece.back() == '"') {
        if (piece.size() >= 2) result += piece.substr(1, piece.size() - 2);
      } else {
        std::string_view name = TrimBlanks(piece);
        if (!name.empty()) result += Variable(name);
      }
    }
  }
  return ReplaceAmp(result);
}

std::string Bridge::ErrorText(std::string_view command, std::string_view arguments,
                              const std::string& message) {
  std::string m;
  if (message == kUnspecifiedError) {
    int n = parameterNumber;
    m = "Variable `" + GetToken(arguments, ",", n) + "` (parameter number: " + std::to_string(n) +
        ") does not exist in the movie, or is null and is required.";
  } else if (parameterNumber == kNoParameter) {
    m = message + " (No arguments given.)";
  } else {
    m = "QVN has encountered the following error: " + message;
  }
  std::string text = "Quorvane Studio Error Handler\r\rFSCommand: ";
  text += command;
  text += "\rParameter(s): ";
  text += arguments;
  // FrameNum counts from 0, so the dialog shows frame 1 for the first frame.
  text += "\rFrame Number: " + std::to_string(movie_.FrameNum() + 1);
  text += "\rQVN error: " + m;
  text += "\r\rPress IGNORE to continue, or ABORT to end program.";
  return text;
}

}  // namespace quorvane::bridge
