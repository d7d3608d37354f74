#pragma once
// The desktop hand-offs of a run without a display: recorded in the event log as
// "!open ADDRESS" and "!mail TO|SUBJECT|BODY|ATTACHMENT;ATTACHMENT".

#include "platform/EventLog.h"
#include "platform/NetDesktop.h"

namespace quorvane::platform {

class HeadlessNetDesktop : public NetDesktop {
 public:
  explicit HeadlessNetDesktop(EventLog& log) : log_(log) {}
  void OpenAddress(const std::string& address) override { log_.Event("open", address); }
  std::string ComposeMail(const MailDraft& draft) override {
    std::string attachments;
    for (size_t i = 0; i < draft.attachments.size(); ++i) attachments += (i ? ";" : "") + draft.attachments[i];
    log_.Event("mail", draft.to + "|" + draft.subject + "|" + draft.body + "|" + attachments);
    return {};
  }

 private:
  EventLog& log_;
};

}  // namespace quorvane::platform
