/*
 * Hands out the sender for a mailing run: the installed one or, while that pointer is null, a
 * static sender that calls the mail's own Send.
 */
#include "reports/mailsender.h"

#include "reports/cmail.h"

namespace {

class DirectSender : public MailSender {
public:
    void Send(CMail& mail) override { mail.Send(); }
};

DirectSender& direct() {
    static DirectSender sender;
    return sender;
}

// Not owned: whoever installs a sender keeps it alive until another replaces it.
MailSender* installed = nullptr;

}  // namespace

MailSender& MailSender::current() {
    return installed ? *installed : direct();
}

MailSender* MailSender::install(MailSender* sender) {
    MailSender* previous = installed;
    installed = sender;
    return previous;
}
