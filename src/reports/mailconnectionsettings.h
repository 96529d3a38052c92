#pragma once

#include <QString>

// How CMail reaches the server. The link is protected by STARTTLS, required, except on the implicit-TLS
// port, where TLS starts with the connection; the server's certificate and host name are checked against
// the trust store. Tests name a trust store of their own and an implicit-TLS port of their choosing.
struct MailConnectionSettings {
    // A PEM bundle of the certificates to trust; empty for the system's trust store.
    QString trustStoreFile;
    // The port on which TLS starts with the connection.
    int implicitTlsPort = 465;
    // Only for composing messages against a local server: no TLS at all, and so no login either.
    bool plainLinkWithoutLogin = false;

    // Time limits: to connect, for each answer of the server (or a stretch without progress), for the
    // whole message.
    int connectTimeoutMs = 30000;
    int stallTimeoutMs = 60000;
    int totalTimeoutMs = 600000;
};
