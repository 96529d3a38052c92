#!/usr/bin/python3
"""A loopback SMTP server for the mail tests.

Listens on 127.0.0.1 at a port the system picks, prints "PORT <n>" once it accepts connections, and
writes one JSON object a line to the log file: every command as it arrives, every login, every message
taken (envelope, headers, the date and message id as a mail reader reads them, and the parts as it decodes
them) and the end of every session. It stops when its standard input closes or its time limit runs out,
whichever comes first.
"""

import argparse
import asyncio
import base64
import email
import email.policy
import email.utils
import json
import logging
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult


class Log:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8")

    def write(self, **record):
        self.file.write(json.dumps(record) + "\n")
        self.file.flush()


def describe(message):
    """The message's tree of parts: content type, file name, decoded bytes of the leaves."""
    node = {"content_type": message.get_content_type()}
    if message.is_multipart():
        node["parts"] = [describe(part) for part in message.get_payload()]
        return node
    payload = message.get_payload(decode=True) or b""
    node["charset"] = message.get_content_charset()
    node["filename"] = message.get_filename()
    node["data_b64"] = base64.b64encode(payload).decode("ascii")
    return node


def read(message):
    """What a mail reader makes of the Date and Message-ID headers: the instant, the id and its defects."""
    out = {}
    message_id = message["Message-ID"]
    if message_id is not None:
        out["message_id"] = str(message_id).strip()
        out["message_id_defects"] = [str(defect) for defect in message_id.defects]
    date = message["Date"]
    if date is not None:
        try:
            out["date"] = email.utils.parsedate_to_datetime(str(date)).isoformat()
        except (TypeError, ValueError) as error:
            out["date_error"] = str(error)
    return out


class Handler:
    def __init__(self, log, reject_recipient):
        self.log = log
        self.reject_recipient = reject_recipient

    async def handle_RCPT(self, server, session, envelope, address, options):
        if address == self.reject_recipient:
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        parsed = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        headers = {name: str(parsed[name]) for name in ("Date", "Message-ID", "From", "To", "Cc",
                                                         "Subject", "MIME-Version")
                   if parsed[name] is not None}
        self.log.write(event="message", mail_from=envelope.mail_from, rcpt_tos=envelope.rcpt_tos,
                       headers=headers, read=read(parsed), body=describe(parsed),
                       raw_b64=base64.b64encode(envelope.original_content).decode("ascii"))
        return "250 OK"


class LoggingSMTP(SMTP):
    def __init__(self, log, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.log = log
        for name, method in list(self._smtp_methods.items()):
            self._smtp_methods[name] = self._logged(name, method)

    def _logged(self, name, method):
        async def call(arg):
            self.log.write(event="command", name=name)
            return await method(arg)
        return call

    def connection_lost(self, error):
        super().connection_lost(error)
        self.log.write(event="closed")


def authenticator(log, login, password):
    def check(server, session, envelope, mechanism, auth_data):
        user = auth_data.login.decode("utf-8", "replace")
        secret = auth_data.password.decode("utf-8", "replace")
        log.write(event="auth", mechanism=mechanism, login=user, password=secret)
        # Not handled: the server itself answers a refused login with 535, as a real one does.
        return AuthResult(success=(user == login and secret == password), handled=False)
    return check


async def serve(arguments):
    log = Log(arguments.log)
    context = None
    if arguments.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(arguments.cert, arguments.key)
    login, _, password = arguments.login.partition(":")
    handler = Handler(log, arguments.reject_recipient)

    def protocol():
        options = dict(hostname="test.invalid", authenticator=authenticator(log, login, password),
                       timeout=arguments.limit)
        if arguments.tls == "starttls":
            options["tls_context"] = context
        elif arguments.tls == "implicit":
            # TLS from the first byte: the session is protected though the server was not told so.
            options["auth_require_tls"] = False
        return LoggingSMTP(log, handler, **options)

    loop = asyncio.get_running_loop()
    server = await loop.create_server(protocol, "127.0.0.1", 0,
                                      ssl=context if arguments.tls == "implicit" else None)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)

    stop = loop.create_future()

    def input_ready():
        if not os.read(sys.stdin.fileno(), 4096) and not stop.done():
            stop.set_result(None)

    loop.add_reader(sys.stdin.fileno(), input_ready)
    try:
        await asyncio.wait_for(stop, arguments.limit)
    except asyncio.TimeoutError:
        pass
    server.close()


def main():
    # What the tests need is in the log; the server's own complaints (a refused handshake) are expected.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    logging.getLogger("asyncio").setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore")
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--tls", choices=("none", "starttls", "implicit"), default="none")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--login", default="")
    parser.add_argument("--reject-recipient", default="")
    parser.add_argument("--limit", type=float, default=120.0)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
