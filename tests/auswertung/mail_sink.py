#!/usr/bin/python3
"""A local mail server for the alert tests (Debian's python3-aiosmtpd): STARTTLS with a
certificate made for the run, login required after it, every mail taken written as a file
into a folder. Prints "bereit" once it listens; ends on SIGTERM.

    mail_sink.py PORT FOLDER CERT KEY USER PASSWORD [--ohne-tls]

--ohne-tls offers no STARTTLS (a server a client must not log in to).
"""

import asyncio
import os
import signal
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        name = os.path.join(self.folder, f"mail-{os.getpid()}-{self.count:04d}.eml")
        with open(name + ".tmp", "wb") as f:
            f.write(b"X-Envelope-To: " + ", ".join(envelope.rcpt_tos).encode() + b"\r\n")
            login = session.auth_data.login if isinstance(session.auth_data, LoginPassword) else b"-"
            f.write(b"X-Login: " + login + b"\r\n")
            f.write(envelope.original_content)
        os.replace(name + ".tmp", name)
        return "250 OK"


def main():
    port, folder, cert, key, user, password = sys.argv[1:7]
    plain = "--ohne-tls" in sys.argv[7:]

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login == user.encode() and auth_data.password == password.encode()
        return AuthResult(success=ok, auth_data=auth_data if ok else None)

    context = None
    if not plain:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
    controller = Controller(
        Store(folder), hostname="127.0.0.1", port=int(port), tls_context=context, require_starttls=not plain,
        authenticator=authenticate, auth_required=True, auth_require_tls=not plain)
    controller.start()
    print("bereit", flush=True)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
