#!/usr/bin/python3
"""A real SMTP server (aiosmtpd) for the mail transport's integration tests.

Starts three listeners on 127.0.0.1: plain SMTP with STARTTLS-less AUTH, SMTP that offers
STARTTLS, and implicit TLS. All accept LOGIN (with the standard "Username:"/"Password:"
prompts), PLAIN and CRAM-MD5 for one user. The certificate is made at start with `openssl req`.
Each received message is parsed with the email package and summarised, one "key<TAB>value" line
per fact, into DIR/msg-N.txt; the raw bytes go to DIR/msg-N.eml.

usage: smtp_server.py DIR USER PASSWORD [EXCLUDED-MECHANISMS]
EXCLUDED-MECHANISMS (for example "LOGIN,PLAIN") are refused as unknown, so a client's login
rotation can be tested against a server that takes only some methods.
Recipients whose local part starts with "tempfail-once-" are refused with 451 the first time
they are named, those starting with "reject-" always with 550: faults for the output server.
Writes DIR/ports ("plain=P starttls=P implicit=P") and DIR/ca.pem when ready; stops on SIGTERM.
"""

import asyncio
import email
import email.policy
import hashlib
import hmac
import logging
import os
import random
import secrets
import signal
import socket
import ssl
import subprocess
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

logging.getLogger("mail.log").setLevel(logging.CRITICAL)


class StandardPromptSMTP(SMTP):
    AuthLoginUsernameChallenge = "Username:"
    AuthLoginPasswordChallenge = "Password:"


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n")


def summarise(raw, envelope, session, tls):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    lines = [("mail_from", envelope.mail_from)]
    lines += [("rcpt", r) for r in envelope.rcpt_tos]
    lines.append(("auth", session.auth_data.decode() if isinstance(session.auth_data, bytes)
                  else str(session.auth_data or "")))
    lines.append(("tls", "yes" if tls else "no"))
    defects = len(msg.defects)
    for name, value in msg.items():
        defects += len(getattr(value, "defects", ()))
        lines.append(("header", name))
    lines.append(("defects", str(defects)))
    lines.append(("subject", str(msg["subject"])))
    for field in ("from", "to", "cc"):
        if msg[field] is None:
            continue
        for address in msg[field].addresses:
            name = address.display_name + " " if address.display_name else ""
            lines.append((field, name + "<" + address.addr_spec + ">"))
    lines.append(("message_id", str(msg["message-id"])))
    for part in msg.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        lines.append(("part", "\t".join([
            part.get_content_type(),
            part.get_filename() or "",
            str(part["content-id"] or ""),
            hashlib.sha256(payload).hexdigest(),
            str(len(payload)),
        ])))
        if part.get_content_maintype() == "text":
            lines.append(("text", part.get_content()))
    return "".join(k + "\t" + escape(v) + "\n" for k, v in lines)


class Handler:
    def __init__(self, directory, user, password):
        self.directory = directory
        self.user = user.encode()
        self.password = password.encode()
        self.count = 0
        self.lock = threading.Lock()
        self.refused_once = set()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        local = address.split("@")[0]
        if local.startswith("reject-"):
            return "550 5.1.1 <%s>: mailbox unavailable" % address
        if local.startswith("tempfail-once-"):
            with self.lock:
                first = address not in self.refused_once
                self.refused_once.add(address)
            if first:
                return "451 4.3.0 <%s>: try again later" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            n = self.count
        base = os.path.join(self.directory, "msg-%d" % n)
        raw = envelope.original_content
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        with open(base + ".tmp", "w", encoding="utf-8") as f:
            tls = server.transport.get_extra_info("ssl_object") is not None
            f.write(summarise(raw, envelope, session, tls))
        os.rename(base + ".tmp", base + ".txt")
        return "250 OK message %d" % n

    async def auth_CRAM__MD5(self, server, args):
        challenge = ("<%s@localhost>" % secrets.token_hex(8)).encode()
        answer = await server.challenge_auth(challenge)
        if not isinstance(answer, bytes) or b" " not in answer:
            return AuthResult(success=False, handled=False)
        user, digest = answer.rsplit(b" ", 1)
        expected = hmac.new(self.password, challenge, hashlib.md5).hexdigest().encode()
        if user == self.user and hmac.compare_digest(digest, expected):
            return AuthResult(success=True, auth_data=user)
        return AuthResult(success=False, handled=False)

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        if (isinstance(auth_data, LoginPassword) and auth_data.login == self.user
                and auth_data.password == self.password):
            return AuthResult(success=True, auth_data=auth_data.login)
        return AuthResult(success=False, handled=False)


class StandardController(Controller):
    def factory(self):
        return StandardPromptSMTP(self.handler, **self.SMTP_kwargs)


def free_port():
    # Below 32768, the highest port an e-mail device accepts, and outside the kernel's range
    # of ephemeral ports.
    for _ in range(200):
        port = random.randint(20000, 32767)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise RuntimeError("no free port between 20000 and 32767")


def main():
    directory, user, password = sys.argv[1:4]
    excluded = [m for m in sys.argv[4].split(",") if m] if len(sys.argv) > 4 else []
    cert = os.path.join(directory, "ca.pem")
    key = os.path.join(directory, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                    "-nodes", "-keyout", key, "-out", cert + ".tmp", "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert + ".tmp", key)

    handler = Handler(directory, user, password)
    common = dict(hostname="127.0.0.1", authenticator=handler.authenticate, auth_require_tls=False,
                  auth_exclude_mechanism=excluded)
    controllers = {
        "plain": StandardController(handler, port=free_port(), **common),
        "starttls": StandardController(handler, port=free_port(), tls_context=context, **common),
        "implicit": StandardController(handler, port=free_port(), ssl_context=context, **common),
    }
    for controller in controllers.values():
        controller.start()
    os.rename(cert + ".tmp", cert)
    with open(os.path.join(directory, "ports.tmp"), "w") as f:
        f.write(" ".join("%s=%d" % (name, c.port) for name, c in controllers.items()) + "\n")
    os.rename(os.path.join(directory, "ports.tmp"), os.path.join(directory, "ports"))

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait()
    for controller in controllers.values():
        controller.stop()


if __name__ == "__main__":
    main()
