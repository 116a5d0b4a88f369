#!/usr/bin/python3
"""The web overview's HTTP layer under abuse, over raw sockets: bodies, headers, idle and
slow connections, connection limits, Connection: close. The service runs with time-outs of
two seconds, so the waits stay short."""

import os
import resource
import select
import socket
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from service import PASSWORD, VERWALTER, Service  # noqa: E402

SERVICE = None
TIMEOUT = 2  # LeerlaufSekunden, KopfSekunden and InhaltSekunden of the service under test
PER_ADDRESS = 64


def setUpModule():
    global SERVICE
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 16384), hard))
    SERVICE = Service("limits", dienst=f"LeerlaufSekunden={TIMEOUT}\nKopfSekunden={TIMEOUT}\nInhaltSekunden={TIMEOUT}\n"
                                       f"VerbindungenJeAdresse={PER_ADDRESS}\n").start()


def tearDownModule():
    SERVICE.stop()


def connect(source="127.0.0.1"):
    s = socket.socket()
    s.bind((source, 0))
    s.connect(("127.0.0.1", SERVICE.port))
    return s


def read_all(s, timeout=10):
    """Everything until the server closes (or the time-out)."""
    s.settimeout(timeout)
    data = b""
    try:
        while True:
            piece = s.recv(65536)
            if not piece:
                return data, True
            data += piece
    except socket.timeout:
        return data, False
    except ConnectionResetError:
        return data, True


def closed_by_server(s):
    """True when the server has closed the socket (without waiting)."""
    poller = select.poll()
    poller.register(s, select.POLLIN)
    if not poller.poll(0):
        return False
    try:
        return s.recv(1, socket.MSG_PEEK) == b""
    except ConnectionResetError:
        return True


def status_of(response):
    return int(response.split(b" ", 2)[1])


def session_cookie(user="koordinator"):
    body = SERVICE.login_body(user, PASSWORD).encode()
    s = connect()
    s.sendall(b"POST /anmelden HTTP/1.1\r\nHost: t\r\nConnection: close\r\nCookie: " + SERVICE.login_cookie.encode() + b"\r\n"
              b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
    response, _ = read_all(s)
    s.close()
    for line in response.split(b"\r\n"):
        if line.lower().startswith(b"set-cookie:"):
            return line.split(b":", 1)[1].strip().split(b";")[0]
    raise AssertionError(response[:300])


def get(path, cookie, source="127.0.0.1"):
    s = connect(source)
    s.sendall(b"GET " + path + b" HTTP/1.1\r\nHost: t\r\nConnection: close\r\nCookie: " + cookie + b"\r\n\r\n")
    response, closed = read_all(s)
    s.close()
    return response, closed


class BodyTest(unittest.TestCase):
    def test_a_100_mb_body_is_refused_with_413_before_it_is_read(self):
        before = SERVICE.resident_kb()
        for _ in range(3):
            s = connect()
            s.sendall(b"POST /anmelden HTTP/1.1\r\nHost: t\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                      b"Content-Length: 104857600\r\n\r\n")
            # The answer comes without a byte of the body sent.
            response, closed = read_all(s)
            self.assertEqual(status_of(response), 413, response[:200])
            self.assertIn("Anfrage zu groß", response.decode("utf-8", "replace"))
            self.assertTrue(closed)
            # Whoever sends the body anyway finds the connection closed.
            sent = 0
            try:
                for _ in range(100):
                    s.sendall(b"x" * (1024 * 1024))
                    sent += 1
            except (BrokenPipeError, ConnectionResetError):
                pass
            s.close()
            self.assertLess(sent, 100)
        grown = SERVICE.resident_kb() - before
        print(f"\n  Speicher des Dienstes nach drei 100-MB-Anfragen: +{grown} KiB", file=sys.stderr)
        self.assertLess(grown, 5 * 1024)

    def test_a_body_without_length_ends_the_connection_at_the_limit(self):
        before = SERVICE.resident_kb()
        s = connect()
        s.sendall(b"POST /anmelden HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n")
        chunk = b"4000\r\n" + b"a" * 0x4000 + b"\r\n"
        sent = 0
        try:
            for _ in range(6400):  # 100 MB
                s.sendall(chunk)
                sent += len(chunk)
        except (BrokenPipeError, ConnectionResetError):
            pass
        s.close()
        self.assertLess(sent, 16 * 1024 * 1024)
        self.assertLess(SERVICE.resident_kb() - before, 5 * 1024)

    def test_120_photo_uploads_of_20_mb_without_a_login_leave_the_memory_alone(self):
        # The attack as it was done: every connection announces 20 MB - 1 byte for the photo
        # route and sends it; the upload's size is for a Verwalter's session only.
        before = SERVICE.resident_kb()
        size = 20 * 1024 * 1024 - 1
        head = (b"POST /stammdaten/foto HTTP/1.1\r\nHost: t\r\nContent-Type: multipart/form-data; boundary=x\r\n"
                b"Content-Length: " + str(size).encode() + b"\r\n\r\n")
        piece = b"x" * (256 * 1024)
        pushed = 0
        for round_ in range(4):
            sockets = [connect(f"127.0.3.{1 + i % 60}") for i in range(30)]
            for s in sockets:
                s.sendall(head)
            for s in sockets:
                s.setblocking(False)
                try:
                    for _ in range(size // len(piece)):
                        pushed += s.send(piece)
                except (BlockingIOError, BrokenPipeError, ConnectionResetError):
                    pass
                s.setblocking(True)
            for s in sockets:
                response, closed = read_all(s)
                self.assertEqual(status_of(response), 413, response[:200])
                self.assertIn("höchstens 16 KB", response.decode("utf-8", "replace"))
                self.assertTrue(closed)
                s.close()
        # And without announcing a length: cut at the form limit.
        sockets = [connect(f"127.0.4.{1 + i % 60}") for i in range(30)]
        for s in sockets:
            s.sendall(b"POST /stammdaten/foto HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n")
        chunk = b"40000\r\n" + b"a" * 0x40000 + b"\r\n"
        for s in sockets:
            try:
                for _ in range(80):  # 20 MB
                    s.sendall(chunk)
                    pushed += len(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass
        for s in sockets:
            s.close()
        grown = SERVICE.resident_kb() - before
        print(f"\n  Speicher des Dienstes nach 120 Foto-Uploads zu 20 MB ohne Anmeldung und 30 ohne Länge: +{grown} KiB "
              f"({pushed // (1024 * 1024)} MB losgeschickt)", file=sys.stderr)
        self.assertLess(grown, 100 * 1024)

    def test_a_leser_gets_the_form_limit_on_the_upload_routes_and_the_verwalter_the_upload_limit(self):
        leser = session_cookie()
        verwalter = session_cookie(VERWALTER)
        for cookie, expected in ((leser, 413), (verwalter, 100)):
            with self.subTest(cookie=cookie[:30]):
                s = connect()
                s.sendall(b"POST /stammdaten/foto HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nCookie: " + cookie +
                          b"\r\nContent-Type: multipart/form-data; boundary=x\r\nContent-Length: 1048576\r\n\r\n")
                s.settimeout(10)
                response = s.recv(4096)
                s.close()
                self.assertEqual(status_of(response), expected, response[:200])

    def test_a_form_within_the_limit_is_read(self):
        # Twelve kilobytes of padding beside the fields: still a login.
        body = SERVICE.login_body("koordinator", PASSWORD, x="y" * 12000).encode()
        s = connect()
        s.sendall(b"POST /anmelden HTTP/1.1\r\nHost: t\r\nConnection: close\r\nCookie: " + SERVICE.login_cookie.encode()
                  + b"\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        response, _ = read_all(s)
        s.close()
        self.assertEqual(status_of(response), 303)


class HeaderTest(unittest.TestCase):
    def test_oversized_request_lines_and_headers_are_refused(self):
        for request in (b"GET /anmelden?" + b"a" * 40000 + b" HTTP/1.1\r\nHost: t\r\n\r\n",
                        b"GET /anmelden HTTP/1.1\r\nHost: t\r\nCookie: " + b"c" * 40000 + b"\r\n\r\n"):
            with self.subTest(size=len(request)):
                s = connect()
                try:
                    s.sendall(request)
                except (BrokenPipeError, ConnectionResetError):
                    pass
                response, closed = read_all(s)
                s.close()
                self.assertTrue(closed)
                if response:
                    self.assertIn(status_of(response), (413, 414, 431))

    def test_connection_close_and_http_1_0_end_the_connection_after_the_answer(self):
        for request in (b"GET /anmelden HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", b"GET /anmelden HTTP/1.0\r\n\r\n"):
            with self.subTest(request=request):
                s = connect()
                s.sendall(request)
                started = time.monotonic()
                response, closed = read_all(s, timeout=TIMEOUT * 5)
                s.close()
                self.assertEqual(status_of(response), 200)
                self.assertTrue(closed)
                # Closed with the answer, not by the idle time-out.
                self.assertLess(time.monotonic() - started, TIMEOUT)

    def test_a_kept_connection_answers_several_requests(self):
        s = connect()
        s.sendall(b"GET /anmelden HTTP/1.1\r\nHost: t\r\n\r\nGET /static/auswertung.css HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n")
        response, closed = read_all(s)
        s.close()
        self.assertTrue(closed)
        self.assertEqual(response.count(b"HTTP/1.1 200"), 2)


class SlowClientTest(unittest.TestCase):
    def trickle(self, start, byte, seconds):
        """Sends `start`, then one byte every 0.3 s; how long until the server closed."""
        s = connect()
        s.sendall(start)
        began = time.monotonic()
        try:
            while time.monotonic() - began < seconds:
                if closed_by_server(s):
                    return time.monotonic() - began
                s.sendall(byte)
                time.sleep(0.3)
        except (BrokenPipeError, ConnectionResetError):
            return time.monotonic() - began
        finally:
            s.close()
        return None

    def test_headers_that_trickle_in_are_cut_at_their_deadline(self):
        # Each byte comes long before the idle time-out; only the deadline ends it.
        lasted = self.trickle(b"GET /anmelden HTTP/1.1\r\nHost: t\r\nX-Langsam: ", b"a", TIMEOUT * 5)
        self.assertIsNotNone(lasted)

    def test_a_body_that_trickles_in_is_cut_at_its_deadline(self):
        lasted = self.trickle(b"POST /anmelden HTTP/1.1\r\nHost: t\r\nContent-Length: 5000\r\n\r\n", b"a", TIMEOUT * 5)
        self.assertIsNotNone(lasted)


class ConnectionLimitTest(unittest.TestCase):
    def test_2000_idle_connections_neither_keep_a_user_out_nor_stay_open(self):
        if resource.getrlimit(resource.RLIMIT_NOFILE)[0] < 4500:
            self.skipTest("Dieser Rechner erlaubt zu wenige offene Dateien für 2000 Verbindungen (ulimit -Hn).")
        cookie = session_cookie()
        descriptors = SERVICE.open_descriptors()
        idle = []
        try:
            # 40 addresses, 50 connections each: below the limit per address, 2000 in all.
            for a in range(40):
                for _ in range(50):
                    idle.append(connect(f"127.0.2.{a + 1}"))
            started = time.monotonic()
            response, _ = get(b"/heute", cookie)
            answered = time.monotonic() - started
            print(f"\n  Heute neben 2000 offenen Verbindungen: {answered * 1000:.0f} ms", file=sys.stderr)
            self.assertEqual(status_of(response), 200)
            self.assertIn(b'id="gesamt"', response)
            # The idle ones end after the time-out.
            deadline = time.monotonic() + TIMEOUT * 5
            while time.monotonic() < deadline and not all(closed_by_server(s) for s in idle):
                time.sleep(0.2)
            self.assertTrue(all(closed_by_server(s) for s in idle))
        finally:
            for s in idle:
                s.close()
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and SERVICE.open_descriptors() > descriptors + 5:
            time.sleep(0.2)
        self.assertLessEqual(SERVICE.open_descriptors(), descriptors + 5)

    def test_one_address_holds_only_its_share_of_connections(self):
        cookie = session_cookie()
        sockets = [connect("127.0.3.1") for _ in range(PER_ADDRESS + 20)]
        try:
            time.sleep(0.5)
            refused = sum(1 for s in sockets if closed_by_server(s))
            self.assertEqual(refused, 20)
            # Another address is not touched by it.
            self.assertEqual(status_of(get(b"/heute", cookie, source="127.0.3.2")[0]), 200)
        finally:
            for s in sockets:
                s.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
