#pragma once

class CMail;

// What sends one message of a mailing run: CMail's own Send, unless a test installed a sender that records
// the messages instead of reaching a server.
class MailSender {
public:
    virtual ~MailSender() = default;
    virtual void Send(CMail& mail) = 0;

    // The sender in use.
    static MailSender& current();
    // Installs a sender and returns the previous one; nullptr restores CMail's own.
    static MailSender* install(MailSender* sender);
};
