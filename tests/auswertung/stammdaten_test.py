#!/usr/bin/python3
"""Master data in the web overview, over plain HTTP against the real service and the
private database: who may use it, the form token of every change, and saving people
through the contact model with its checks and its protocol."""

import html
import os
import tempfile
import uuid
import zlib
import re
import socket
import subprocess
import sys
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from service import PASSWORD, VERWALTER, Service  # noqa: E402

SERVICE = None

MASTER_DATA_GETS = ["/stammdaten", "/stammdaten?suche=Adler", "/stammdaten/person", "/stammdaten/person?id=2",
                    "/stammdaten/protokoll", "/stammdaten/protokoll?id=2", "/stammdaten/abteilungen",
                    "/stammdaten/abteilung", "/stammdaten/abteilung?id=2", "/stammdaten/protokoll?abteilung=2",
                    "/stammdaten/abwesenheiten"]
MASTER_DATA_POSTS = ["/stammdaten/person", "/stammdaten/foto", "/stammdaten/abteilung", "/stammdaten/abwesenheit",
                     "/stammdaten/abwesenheiten", "/stammdaten/sammelaenderung", "/stammdaten/pin"]


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def request(path, data=None, cookie=None, headers=None, raw=False):
    """(status, headers, body text, or bytes when raw) without following redirects."""
    opener = urllib.request.build_opener(NoRedirect)
    req = urllib.request.Request(SERVICE.base + path, data=data)
    if cookie:
        req.add_header("Cookie", cookie)
    for name, value in (headers or {}).items():
        req.add_header(name, value)
    try:
        with opener.open(req, timeout=30) as response:
            body = response.read()
            return response.status, response.headers, body if raw else body.decode()
    except urllib.error.HTTPError as error:
        body = error.read()
        return error.code, error.headers, body if raw else body.decode()


class Browser:
    """One logged-in session: its cookie and the form token of its pages."""

    def __init__(self, user):
        body = SERVICE.login_body(user, PASSWORD).encode()
        status, headers, _ = request("/anmelden", data=body, cookie=SERVICE.login_cookie)
        assert status == 303, status
        self.cookie = headers["Set-Cookie"].split(";")[0]
        # The role's own start page (the role Datenschutz begins at the access log).
        status, headers, body = self.get("/")
        if status == 303:
            body = self.get(headers["Location"])[2]
        self.token = re.search(r'name="formular" value="([0-9a-f]+)"', body).group(1)

    def get(self, path):
        return request(path, cookie=self.cookie)

    def post(self, path, fields, token=True):
        fields = dict(fields)
        if token is True:
            fields["formular"] = self.token
        elif token:
            fields["formular"] = token
        return request(path, data=urllib.parse.urlencode(fields).encode(), cookie=self.cookie)

    def form_of(self, person_id=None):
        """The fields of the person form as the page fills them in (checked boxes only)."""
        status, _, body = self.get("/stammdaten/person" + (f"?id={person_id}" if person_id else ""))
        assert status == 200, (status, body)
        form = re.search(r'<form[^>]*id="person".*?</form>', body, re.S).group(0)
        fields = {}
        for tag in re.findall(r"<input[^>]*>", form):
            name = re.search(r'name="([^"]+)"', tag).group(1)
            value = html.unescape(re.search(r'value="([^"]*)"', tag).group(1))
            if 'type="checkbox"' in tag and "checked" not in tag:
                continue
            fields[name] = value
        selected = re.search(r'<option value="(\d+)" selected', form)
        fields["abteilung"] = selected.group(1) if selected else "1"
        language = re.search(r'<select name="sprache">.*?<option value="([a-z]*)" selected', form, re.S)
        fields["sprache"] = language.group(1) if language else ""
        fields.pop("formular", None)
        return fields


def multipart(fields, files):
    """A multipart/form-data body: (content type, bytes)."""
    boundary = uuid.uuid4().hex
    body = b""
    for name, value in fields.items():
        body += (f"--{boundary}\r\nContent-Disposition: form-data; name=\"{name}\"\r\n\r\n{value}\r\n").encode()
    for name, (filename, data) in files.items():
        body += (f"--{boundary}\r\nContent-Disposition: form-data; name=\"{name}\"; filename=\"{filename}\"\r\n"
                 "Content-Type: application/octet-stream\r\n\r\n").encode() + data + b"\r\n"
    return f"multipart/form-data; boundary={boundary}", body + f"--{boundary}--\r\n".encode()


def picture(*arguments, suffix="jpg"):
    """A picture made by ImageMagick's convert from the given arguments."""
    with tempfile.TemporaryDirectory() as folder:
        name = os.path.join(folder, "bild." + suffix)
        subprocess.run(["convert", *arguments, name], check=True)
        with open(name, "rb") as f:
            return f.read()


def with_orientation(jpeg, orientation):
    """The JPEG with an EXIF segment that holds only the orientation tag, as a camera writes it."""
    tiff = (b"MM\x00\x2a\x00\x00\x00\x08" + b"\x00\x01" + b"\x01\x12\x00\x03\x00\x00\x00\x01"
            + orientation.to_bytes(2, "big") + b"\x00\x00" + b"\x00\x00\x00\x00")
    segment = b"Exif\x00\x00" + tiff
    return jpeg[:2] + b"\xff\xe1" + (len(segment) + 2).to_bytes(2, "big") + segment + jpeg[2:]


def bomb_png(width, height):
    """A PNG of one colour that claims width × height pixels in a few hundred KB."""
    def chunk(kind, data):
        return len(data).to_bytes(4, "big") + kind + data + zlib.crc32(kind + data).to_bytes(4, "big")
    row = b"\0" + b"\0" * ((width + 7) // 8)
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([1, 0, 0, 0, 0])  # 1 bit grey
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def upload_photo(browser, person_id, data, frame=None, filename="foto.jpg"):
    fields = browser.form_of(person_id)
    sent = {"formular": browser.token, "id": str(person_id), "version": fields["version"]}
    sent.update(frame or {})
    content_type, body = multipart(sent, {"foto": (filename, data)})
    return request("/stammdaten/foto", data=body, cookie=browser.cookie, headers={"Content-Type": content_type})


def pixel(jpeg, x, y):
    """(r, g, b) of one pixel of a JPEG, read by ImageMagick."""
    with tempfile.NamedTemporaryFile(suffix=".jpg") as f:
        f.write(jpeg)
        f.flush()
        text = subprocess.run(["convert", f.name, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"], capture_output=True,
                              text=True, check=True).stdout
    return tuple(int(v) for v in re.search(r"\((\d+),(\d+),(\d+)", text).groups())


def jpeg_size(jpeg):
    with tempfile.NamedTemporaryFile(suffix=".jpg") as f:
        f.write(jpeg)
        f.flush()
        return tuple(int(v) for v in subprocess.run(["identify", "-format", "%w %h", f.name], capture_output=True, text=True,
                                                    check=True).stdout.split())


def stored_photo(person_id):
    return bytes.fromhex(SERVICE.scalar(f"SELECT HEX(FOTO) FROM MITARBEITER WHERE MITARBEITER_ID = {person_id}"))


def close(colour, wanted):
    return all(abs(a - b) < 40 for a, b in zip(colour, wanted))


def setUpModule():
    global SERVICE
    SERVICE = Service("stammdaten").start()
    # The key store's default password that every new employee gets (copied per station).
    SERVICE.sql("INSERT INTO EINSTELLUNGEN_MASTER (MODUL, KEY1, WERT, BESCHREIBUNG, KLONEN) "
                "VALUES ('MITARBEITER', 'STANDARDPASSWORT', 'Start123', 'Passwort neuer Mitarbeiter', 'Ja');", SERVICE.db)


def tearDownModule():
    SERVICE.stop()


def snapshot():
    """Everything a master-data change could touch."""
    return SERVICE.sql("SELECT * FROM KONTAKTDATEN ORDER BY 1; SELECT MITARBEITER_ID, KONTAKTDATEN_ID, ABTEILUNG_ID, "
                       "PERSONALNUMMER, LOGINNAME, INAKTIV, ESD_MESSUNG, DATUM_ESD_MESSUNG FROM MITARBEITER ORDER BY 1; "
                       "SELECT COUNT(*) FROM STAMMDATEN_PROTOKOLL;", SERVICE.db)


def new_person(browser, **values):
    fields = browser.form_of()
    fields.update({"nachname": "Neu", "vorname": "", "loginname": "", "personalnummer": "", "esd_test": "1"})
    fields.update(values)
    fields = {k: v for k, v in fields.items() if v is not None}
    status, headers, body = browser.post("/stammdaten/person", fields)
    assert status == 303, (status, body)
    return int(re.search(r"id=(\d+)", headers["Location"]).group(1))


class AccessTest(unittest.TestCase):
    def test_readers_get_403_on_every_master_data_route_and_no_link(self):
        reader = Browser("koordinator")
        before = snapshot()
        for path in MASTER_DATA_GETS:
            with self.subTest(path=path):
                status, _, body = reader.get(path)
                self.assertEqual(status, 403)
                self.assertIn("Rolle Verwalter", body)
                self.assertNotIn("Adler", body)
        # A reader's own valid token does not open the door either, nor a Verwalter's.
        keeper = Browser(VERWALTER)
        for token in (True, keeper.token):
            for path in MASTER_DATA_POSTS:
                with self.subTest(path=path, token=token):
                    status, _, _ = reader.post(path, {"nachname": "Eingeschleust"}, token=token)
                    self.assertEqual(status, 403)
        self.assertEqual(snapshot(), before)
        self.assertNotIn('href="/stammdaten"', reader.get("/")[2])
        self.assertIn('href="/stammdaten"', keeper.get("/")[2])

    def test_readers_get_no_photo_either(self):
        upload_photo(Browser(VERWALTER), 3, picture("-size", "300x400", "xc:green"))
        self.assertEqual(Browser("koordinator").get("/stammdaten/foto?id=3")[0], 403)

    def test_master_data_pages_are_never_cached(self):
        keeper = Browser(VERWALTER)
        for path in MASTER_DATA_GETS:
            with self.subTest(path=path):
                status, headers, _ = keeper.get(path)
                self.assertEqual(status, 200)
                self.assertEqual(headers["Cache-Control"], "no-store")

    def test_a_post_without_the_sessions_form_token_changes_nothing(self):
        keeper = Browser(VERWALTER)
        other = Browser(VERWALTER)
        fields = keeper.form_of(6)
        fields["vorname"] = "Geändert"
        before = snapshot()
        for token in (None, "", "0" * 64, other.token, keeper.token[:-1], keeper.token.upper()):
            with self.subTest(token=token):
                status, _, body = keeper.post("/stammdaten/person", fields, token=token)
                self.assertEqual(status, 403)
                self.assertIn("Es wurde nichts geändert", body)
        self.assertEqual(snapshot(), before)
        # Without the token even the logout does nothing.
        self.assertEqual(keeper.post("/abmelden", {}, token=None)[0], 403)
        self.assertEqual(keeper.get("/stammdaten")[0], 200)
        # The token in the header of a script's request counts as well.
        status, _, _ = request("/stammdaten/person", data=urllib.parse.urlencode(fields).encode(), cookie=keeper.cookie,
                               headers={"X-Schwellwacht-Formular": keeper.token})
        self.assertEqual(status, 303)
        self.assertEqual(SERVICE.scalar("SELECT HEX(VORNAME) FROM KONTAKTDATEN WHERE KONTAKTDATEN_ID = 6"),
                         "Geändert".encode().hex().upper())

    def test_the_master_data_account_may_only_add_to_the_protocols_and_never_change_measurements(self):
        account = ["mariadb", "--no-defaults", "-h127.0.0.1", f"-P{SERVICE.env['DB_PORT']}", f"-u{SERVICE.keeper}",
                   f"-p{SERVICE.keeper_password}", SERVICE.db, "-e"]
        for statement in ("DELETE FROM STAMMDATEN_PROTOKOLL", "UPDATE STAMMDATEN_PROTOKOLL SET NEU = 'x'",
                          "UPDATE MITARBEITER SET DATUM_ESD_MESSUNG = NOW()", "DELETE FROM MITARBEITER",
                          "DELETE FROM KONTAKTDATEN", "UPDATE ESD_MESSWERTE_SCHUHE SET NAME = 'x'",
                          "INSERT INTO ESD_MESSWERTE_SCHUHE (MITARBEITER_ID) VALUES (2)", "DELETE FROM ZUGRIFFSPROTOKOLL",
                          "UPDATE ZUGRIFFSPROTOKOLL SET BENUTZER = 'x'", "DELETE FROM ABWESENHEITEN"):
            with self.subTest(statement=statement):
                result = subprocess.run(account + [statement], capture_output=True, text=True)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("denied", result.stderr)


class PersonTest(unittest.TestCase):
    def test_a_new_person_gets_the_rows_the_station_reads_and_a_protocol(self):
        keeper = Browser(VERWALTER)
        pid = new_person(keeper, nachname="Neumann", vorname="Nora", loginname="nneumann", personalnummer="4711",
                         abteilung="3")
        row = SERVICE.sql(f"SELECT K.NACHNAME, K.VORNAME, K.MITARBEITER, K.INAKTIV, M.LOGINNAME, M.PERSONALNUMMER, "
                          f"M.ABTEILUNG_ID, M.INAKTIV, M.ESD_MESSUNG, M.PASSWORT = MD5('Start123') FROM MITARBEITER M "
                          f"JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID WHERE M.MITARBEITER_ID = {pid}",
                          SERVICE.db).strip().split("\t")
        self.assertEqual(row, ["Neumann", "Nora", "J", "N", "nneumann", "4711", "3", "N", "J", "1"])
        # The station lists a department's people with exactly this join.
        self.assertEqual(SERVICE.scalar(
            "SELECT COUNT(*) FROM MITARBEITER INNER JOIN (KONTAKTDATEN, VORGABEN_ABTEILUNG) ON "
            "MITARBEITER.KONTAKTDATEN_ID = KONTAKTDATEN.KONTAKTDATEN_ID AND MITARBEITER.ABTEILUNG_ID = "
            f"VORGABEN_ABTEILUNG.ABTEILUNG_ID WHERE MITARBEITER.MITARBEITER_ID = {pid} AND MITARBEITER.INAKTIV <> 'J' "
            "AND MITARBEITER.ESD_MESSUNG = 'J'"), "1")
        protocol = SERVICE.sql(f"SELECT BENUTZER, HERKUNFT, VORGANG, FELD, COALESCE(ALT, ''), NEU FROM STAMMDATEN_PROTOKOLL "
                               f"WHERE MITARBEITER_ID = {pid} ORDER BY FELD", SERVICE.db)
        self.assertIn(f"{VERWALTER}\tFormular\tangelegt\tNACHNAME\t\tNeumann", protocol)
        self.assertIn("PERSONALNUMMER\t\t4711", protocol)
        page = keeper.get(f"/stammdaten/person?id={pid}&gespeichert=1")[2]
        self.assertIn("Gespeichert.", page)
        self.assertIn("Neumann", keeper.get("/stammdaten/protokoll")[2])

    def test_the_persons_language_is_stored_shown_and_kept_by_other_changes(self):
        keeper = Browser(VERWALTER)
        pid = new_person(keeper, nachname="Nowak", vorname="Zofia", loginname="znowak", personalnummer="4801", sprache="pl")
        self.assertEqual(SERVICE.scalar(f"SELECT SPRACHE FROM MITARBEITER WHERE MITARBEITER_ID = {pid}"), "pl")
        self.assertEqual(keeper.form_of(pid)["sprache"], "pl")
        self.assertIn("Polnisch (Polski)", keeper.get(f"/stammdaten/person?id={pid}")[2])
        listed = keeper.get("/stammdaten?suche=Nowak")[2]
        self.assertRegex(listed, r"<td[^>]*>4801</td><td[^>]*>[^<]*</td><td[^>]*>Polnisch</td>")
        # Another change keeps it; "wie die Station" empties it (NULL, as never set).
        fields = keeper.form_of(pid)
        fields["vorname"] = "Zosia"
        self.assertEqual(keeper.post("/stammdaten/person", fields)[0], 303)
        self.assertEqual(SERVICE.scalar(f"SELECT SPRACHE FROM MITARBEITER WHERE MITARBEITER_ID = {pid}"), "pl")
        fields = keeper.form_of(pid)
        fields["sprache"] = ""
        self.assertEqual(keeper.post("/stammdaten/person", fields)[0], 303)
        self.assertEqual(SERVICE.scalar(f"SELECT COALESCE(SPRACHE, 'NULL') FROM MITARBEITER WHERE MITARBEITER_ID = {pid}"), "NULL")
        protocol = SERVICE.sql(f"SELECT FELD, COALESCE(ALT, ''), COALESCE(NEU, '') FROM STAMMDATEN_PROTOKOLL "
                               f"WHERE MITARBEITER_ID = {pid} AND FELD = 'SPRACHE' ORDER BY PROTOKOLL_ID", SERVICE.db)
        self.assertEqual(protocol.rstrip("\n").split("\n"), ["SPRACHE\t\tpl", "SPRACHE\tpl\t"])
        # A language the station does not speak is refused and nothing changes.
        fields = keeper.form_of(pid)
        fields["sprache"] = "fr"
        status, _, body = keeper.post("/stammdaten/person", fields)
        self.assertEqual(status, 422, body)
        self.assertIn("Die Sprache „fr“ spricht die Station nicht", html.unescape(body))

    def test_leaving_sets_inactive_and_keeps_every_row_and_measurement(self):
        keeper = Browser(VERWALTER)
        pid = new_person(keeper, nachname="Geht", loginname="geht", personalnummer="5001")
        SERVICE.sql(f"INSERT INTO ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERTE_OK) "
                    f"VALUES (NOW(), {pid}, 'geht', 'J');", SERVICE.db)
        fields = keeper.form_of(pid)
        fields["inaktiv"] = "1"
        self.assertEqual(keeper.post("/stammdaten/person", fields)[0], 303)
        self.assertEqual(SERVICE.scalar(f"SELECT INAKTIV FROM MITARBEITER WHERE MITARBEITER_ID = {pid}"), "J")
        self.assertEqual(SERVICE.scalar(f"SELECT COUNT(*) FROM ESD_MESSWERTE_SCHUHE WHERE MITARBEITER_ID = {pid}"), "1")
        self.assertNotIn("Geht", keeper.get("/stammdaten?suche=Geh")[2])
        self.assertIn("Geht", keeper.get("/stammdaten?suche=Geh&inaktive=1")[2])
        self.assertIn("INAKTIV\tN\tJ", SERVICE.sql(f"SELECT FELD, ALT, NEU FROM STAMMDATEN_PROTOKOLL WHERE MITARBEITER_ID = {pid} "
                                                   "AND VORGANG = 'geändert'", SERVICE.db))

    def test_a_login_or_personnel_number_of_another_person_is_refused_naming_that_person(self):
        keeper = Browser(VERWALTER)
        before = snapshot()
        for values, named in (({"loginname": "LOGIN2"}, "Adler, Anna (Nr. 2)"),
                              ({"personalnummer": "1003"}, "Berg, Bernd (Nr. 3)"),
                              ({"personalnummer": "1005"}, "Ehemalig, Emil (Nr. 5, inaktiv)")):
            with self.subTest(values=values):
                fields = keeper.form_of()
                fields.update({"nachname": "Doppelt", "loginname": "doppelt", "personalnummer": "9999"})
                fields.update(values)
                status, _, body = keeper.post("/stammdaten/person", fields)
                self.assertEqual(status, 422)
                self.assertIn(named, html.unescape(body))
                self.assertIn('value="Doppelt"', body)  # what was typed stays in the form
        self.assertEqual(snapshot(), before)

    def test_the_second_of_two_concurrent_edits_is_refused(self):
        first, second = Browser(VERWALTER), Browser(VERWALTER)
        pid = new_person(first, nachname="Zweimal", loginname="zweimal")
        a, b = first.form_of(pid), second.form_of(pid)
        a["vorname"] = "Erste"
        b["vorname"] = "Zweite"
        self.assertEqual(first.post("/stammdaten/person", a)[0], 303)
        status, _, body = second.post("/stammdaten/person", b)
        self.assertEqual(status, 409)
        self.assertIn("inzwischen geändert", body)
        self.assertIn(VERWALTER, body)
        self.assertEqual(SERVICE.scalar(f"SELECT VORNAME FROM KONTAKTDATEN K JOIN MITARBEITER M USING (KONTAKTDATEN_ID) "
                                        f"WHERE M.MITARBEITER_ID = {pid}"), "Erste")
        # After a reload the second one may save.
        b = second.form_of(pid)
        b["vorname"] = "Zweite"
        self.assertEqual(second.post("/stammdaten/person", b)[0], 303)

    def test_hostile_names_are_stored_as_typed_and_shown_as_text(self):
        keeper = Browser(VERWALTER)
        name = "<script>alert('x')</script> \"O'Hara\" 😀"
        pid = new_person(keeper, nachname=name, loginname="feind")
        self.assertEqual(SERVICE.scalar(f"SELECT HEX(NACHNAME) FROM KONTAKTDATEN K JOIN MITARBEITER M USING (KONTAKTDATEN_ID) "
                                        f"WHERE M.MITARBEITER_ID = {pid}"), name.encode().hex().upper())
        for path in ("/stammdaten?suche=%3Cscript", f"/stammdaten/person?id={pid}", "/stammdaten/protokoll"):
            with self.subTest(path=path):
                body = keeper.get(path)[2]
                self.assertNotIn("<script>alert", body)
                self.assertIn("&lt;script&gt;alert(", body)

    def test_a_form_with_wrong_values_says_what_is_wrong_and_writes_nothing(self):
        keeper = Browser(VERWALTER)
        before = snapshot()
        cases = (({"nachname": ""}, "Nachname fehlt."),
                 ({"nachname": "x" * 101}, "länger als 100"),
                 ({"vorname": "Zeile\nZwei"}, "Steuerzeichen"),
                 ({"abteilung": "99"}, "gibt es nicht mehr"),
                 ({"loginname": "Gast7"}, "Gasteintrag"),
                 ({"gast": "1", "loginname": "besuch"}, "mit „Gast“ beginnt"),
                 ({"id": "2", "version": "alt"}, "inzwischen geändert"),
                 ({"id": "abc"}, "ungültig"))
        for values, text in cases:
            with self.subTest(values=values):
                fields = keeper.form_of()
                fields.update({"nachname": "Fehler"})
                fields.update(values)
                status, _, body = keeper.post("/stammdaten/person", fields)
                self.assertIn(status, (409, 422))
                self.assertIn(text, html.unescape(body))
        self.assertEqual(snapshot(), before)


class ChangeLogTest(unittest.TestCase):
    def test_the_change_log_reads_in_words_and_narrows_to_a_user_and_a_kind(self):
        keeper = Browser(VERWALTER)
        pid = new_person(keeper, nachname="Wortmann", loginname="wortmann", personalnummer="5301")
        fields = keeper.form_of(pid)
        fields["inaktiv"] = "1"
        fields.pop("esd_test", None)
        fields["nachname"] = "Wortmann-Klar"
        self.assertEqual(keeper.post("/stammdaten/person", fields)[0], 303)
        self.assertEqual(upload_photo(keeper, pid, picture("-size", "300x400", "xc:green"))[0], 303)
        md5 = SERVICE.scalar(f"SELECT FOTO_MD5 FROM MITARBEITER WHERE MITARBEITER_ID = {pid}")

        page = html.unescape(keeper.get(f"/stammdaten/protokoll?id={pid}")[2])
        for words in ("abgeschaltet", "ESD-Test: ja → nein", "Nachname: Wortmann → Wortmann-Klar", "Foto hinzugefügt",
                      "Personalnummer: 5301"):
            self.assertIn(words, page)
        for stored in ("INAKTIV", "ESD_MESSUNG", "NACHNAME", md5):
            self.assertNotIn(stored, page)

        cases = ((f"?id={pid}&vorgang=Foto", ["Foto hinzugefügt"], ["abgeschaltet"]),
                 (f"?id={pid}&vorgang=geändert", ["abgeschaltet"], ["Foto hinzugefügt", "Personalnummer: 5301"]),
                 (f"?id={pid}&benutzer={VERWALTER}", ["abgeschaltet", "Foto hinzugefügt"], []),
                 (f"?id={pid}&benutzer=niemand", ["Keine Änderungen."], ["abgeschaltet"]),
                 # A kind the log does not know narrows nothing.
                 (f"?id={pid}&vorgang=%27%20OR%201%3D1", ["abgeschaltet", "Foto hinzugefügt"], []))
        for query, shown, hidden in cases:
            with self.subTest(query=query):
                status, _, body = keeper.get("/stammdaten/protokoll" + urllib.parse.quote(query, safe="?=&%"))
                self.assertEqual(status, 200)
                body = html.unescape(body)
                for words in shown:
                    self.assertIn(words, body)
                for words in hidden:
                    self.assertNotIn(words, body)


class ExpiredFormTest(unittest.TestCase):
    def test_a_form_of_an_earlier_login_keeps_what_was_typed_and_is_sent_again(self):
        earlier = Browser(VERWALTER)
        pid = new_person(earlier, nachname="Vorher", loginname="vorher", personalnummer="5401")
        fields = earlier.form_of(pid)
        fields.update({"nachname": "Nachher & Söhne", "vorname": "Vera \"V\" <b>"})
        keeper = Browser(VERWALTER)  # a new login: the open page's token is an old one now
        before = snapshot()
        body = urllib.parse.urlencode({**fields, "formular": earlier.token}).encode()
        for origin, offered in ((SERVICE.base, True), ("https://evil.example", False), (None, False)):
            with self.subTest(origin=origin):
                status, _, page = request("/stammdaten/person", data=body, cookie=keeper.cookie,
                                          headers={"Origin": origin} if origin else {})
                self.assertEqual(status, 403)
                self.assertIn("Formular abgelaufen", page)
                self.assertEqual(snapshot(), before)
                self.assertEqual("Erneut senden" in page, offered)
                if not offered:
                    self.assertNotIn("Nachher", page)
                    continue
                form = re.search(r'<form method="post" action="([^"]*)" id="erneut">(.*?)</form>', page, re.S)
                self.assertEqual(form.group(1), "/stammdaten/person")
                again = {html.unescape(n): html.unescape(v)
                         for n, v in re.findall(r'<input type="hidden" name="([^"]*)" value="([^"]*)">', form.group(2))}
                self.assertEqual(again.pop("formular"), keeper.token)
                self.assertEqual(again, fields)
        status, _, _ = request("/stammdaten/person", data=urllib.parse.urlencode({**again, "formular": keeper.token}).encode(),
                               cookie=keeper.cookie, headers={"Origin": SERVICE.base})
        self.assertEqual(status, 303)
        self.assertEqual(SERVICE.scalar(f"SELECT K.NACHNAME FROM MITARBEITER M JOIN KONTAKTDATEN K "
                                        f"ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID WHERE M.MITARBEITER_ID = {pid}"),
                         "Nachher & Söhne")


class PhotoTest(unittest.TestCase):
    def test_a_rotated_phone_photo_is_stored_upright_in_3_to_4_at_most_1200_by_1600(self):
        keeper = Browser(VERWALTER)
        pid = new_person(keeper, nachname="Gedreht", loginname="gedreht")
        # Upright: red above, blue below; stored turned a quarter to the left with the EXIF
        # orientation 6 that tells viewers to turn it back, as phones do.
        data = with_orientation(picture("-size", "3000x2000", "xc:red", "-size", "3000x2000", "xc:blue", "-append", "-rotate",
                                        "-90", "-quality", "90"), 6)
        self.assertEqual(jpeg_size(data), (4000, 3000))
        status, headers, body = upload_photo(keeper, pid, data)
        self.assertEqual(status, 303, body)
        photo = stored_photo(pid)
        self.assertEqual(jpeg_size(photo), (1200, 1600))
        self.assertTrue(close(pixel(photo, 600, 100), (255, 0, 0)), pixel(photo, 600, 100))
        self.assertTrue(close(pixel(photo, 600, 1500), (0, 0, 255)), pixel(photo, 600, 1500))
        self.assertLess(len(photo), 400 * 1024)
        # The version the stations compare, and the protocol by digests.
        self.assertEqual(SERVICE.scalar(f"SELECT FOTO_MD5 = CONVERT(MD5(FOTO) USING ascii) FROM MITARBEITER WHERE MITARBEITER_ID = {pid}"), "1")
        digest = SERVICE.scalar(f"SELECT FOTO_MD5 FROM MITARBEITER WHERE MITARBEITER_ID = {pid}")
        self.assertEqual(SERVICE.scalar(f"SELECT CONCAT(COALESCE(ALT, ''), '>', NEU) FROM STAMMDATEN_PROTOKOLL "
                                        f"WHERE MITARBEITER_ID = {pid} AND FELD = 'FOTO'"), ">" + digest)
        status, headers, served = request(f"/stammdaten/foto?id={pid}", cookie=keeper.cookie, raw=True)
        self.assertEqual((status, headers["Content-Type"], headers["Cache-Control"]), (200, "image/jpeg", "no-store"))
        self.assertEqual(served, photo)

    def test_the_frame_the_person_placed_is_what_is_kept(self):
        keeper = Browser(VERWALTER)
        pid = new_person(keeper, nachname="Rahmen", loginname="rahmen")
        # Left half green, right half yellow; the frame sits in the right half.
        data = picture("-size", "800x1200", "xc:green", "-size", "800x1200", "xc:yellow", "+append")
        status, _, body = upload_photo(keeper, pid, data, {"links": "0.6", "oben": "0.1", "breite": "0.3"})
        self.assertEqual(status, 303, body)
        photo = stored_photo(pid)
        self.assertEqual(jpeg_size(photo), (480, 640))  # never enlarged
        for x, y in ((5, 5), (470, 630)):
            self.assertTrue(close(pixel(photo, x, y), (255, 255, 0)), (x, y, pixel(photo, x, y)))
        # Without a frame: the largest 3:4 part in the middle, across both halves.
        self.assertEqual(upload_photo(keeper, pid, data)[0], 303)
        photo = stored_photo(pid)
        self.assertEqual(jpeg_size(photo), (900, 1200))
        self.assertTrue(close(pixel(photo, 5, 600), (0, 128, 0)), pixel(photo, 5, 600))
        self.assertTrue(close(pixel(photo, 890, 600), (255, 255, 0)), pixel(photo, 890, 600))

    def test_uploads_whose_client_has_gone_free_their_worker_instead_of_being_decoded(self):
        keeper = Browser(VERWALTER)
        busy = [new_person(keeper, nachname=f"Beschaeftigt{i}", loginname=f"beschaeftigt{i}") for i in range(2)]
        gone = new_person(keeper, nachname="Weg", loginname="weg")
        self.assertEqual(upload_photo(keeper, gone, picture("-size", "300x400", "xc:green"))[0], 303)
        kept = stored_photo(gone)

        def upload_request(pid, data):
            fields = keeper.form_of(pid)
            content_type, body = multipart({"formular": keeper.token, "id": str(pid), "version": fields["version"]},
                                           {"foto": ("bild.png", data)})
            return (f"POST /stammdaten/foto HTTP/1.1\r\nHost: x\r\nCookie: {keeper.cookie}\r\nContent-Type: {content_type}\r\n"
                    f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode() + body

        # Both master-data workers busy with large pictures (a PNG is decoded whole) ...
        large = picture("-size", "4000x6000", "gradient:red-blue", "-depth", "8", suffix="png")
        waiting = [socket.create_connection(("127.0.0.1", SERVICE.port), timeout=60) for _ in busy]
        for connection, pid in zip(waiting, busy):
            connection.sendall(upload_request(pid, large))
        # ... while twelve uploads come whose browser tab is shut right after sending.
        request_gone = upload_request(gone, picture("-size", "600x800", "plasma:", suffix="png"))
        skipped_before = SERVICE.log_text().count("übersprungen")
        for _ in range(12):
            with socket.create_connection(("127.0.0.1", SERVICE.port), timeout=30) as connection:
                connection.sendall(request_gone)
        for connection in waiting:
            answer = b""
            while True:
                piece = connection.recv(65536)
                if not piece:
                    break
                answer += piece
            connection.close()
            self.assertTrue(answer.startswith(b"HTTP/1.1 303"), answer[:200])
        status, _, _ = keeper.get("/stammdaten")
        self.assertEqual(status, 200)
        skipped = SERVICE.log_text().count("übersprungen") - skipped_before
        print(f"\n  12 Uploads, deren Browser weg war: {skipped} in der Warteschlange übersprungen, der Rest schon beim "
              "Lesen beendet; keines entpackt", file=sys.stderr)
        # None of them was decoded and stored.
        self.assertEqual(stored_photo(gone), kept)

    def test_png_of_16_bits_and_a_progressive_jpeg_are_stored(self):
        keeper = Browser(VERWALTER)
        pid = new_person(keeper, nachname="Tiefe", loginname="tiefe")
        for data, filename in ((picture("-size", "600x800", "gradient:red-blue", "-depth", "16", suffix="png"), "tief.png"),
                               (picture("-size", "600x800", "gradient:gray10-gray90", "-depth", "16", "-colorspace", "Gray",
                                        suffix="png"), "grau.png"),
                               (picture("-size", "600x800", "plasma:", "-interlace", "JPEG"), "progressiv.jpg")):
            with self.subTest(filename=filename):
                status, _, body = upload_photo(keeper, pid, data, filename=filename)
                self.assertEqual(status, 303, body[:2000])
                self.assertEqual(jpeg_size(stored_photo(pid)), (600, 800))

    def test_hostile_pictures_are_refused_without_the_service_growing(self):
        keeper = Browser(VERWALTER)
        pid = new_person(keeper, nachname="Bombe", loginname="bombe")
        good = picture("-size", "600x800", "plasma:", "-quality", "90")
        self.assertEqual(upload_photo(keeper, pid, good)[0], 303)
        kept = stored_photo(pid)
        bomb = bomb_png(30000, 30000)
        self.assertLess(len(bomb), 1024 * 1024)
        before = SERVICE.resident_kb()
        # A progressive JPEG with its last scan's header 20,000 times more, without data.
        progressive = picture("-size", "600x800", "plasma:", "-interlace", "JPEG")
        last = progressive.rindex(b"\xff\xda")
        empty_scan = progressive[last:last + 2 + int.from_bytes(progressive[last + 2:last + 4], "big")]
        scans = progressive[:-2] + empty_scan * 20000 + b"\xff\xd9"
        svg = (b'<svg xmlns="http://www.w3.org/2000/svg" width="600" height="800"><script>alert(1)</script>'
               b'<rect width="600" height="800" fill="red"/></svg>')
        cases = ((bomb, "bombe.png", "höchstens 50 Megapixel"),
                 (good[:len(good) // 2], "halb.jpg", "unvollständig"),
                 (b"GIF89a kein Bild", "kein.gif", "kein JPEG- oder PNG-Bild"),
                 (picture("-size", "600x800", "plasma:", suffix="gif"), "bild.gif", "SVG, GIF und andere Formate"),
                 (svg, "foto.jpg", "SVG, GIF und andere Formate"),
                 (scans, "viele.jpg", "mehr als 10 Durchgängen"),
                 ("<script>alert(1)</script>".encode(), "x.jpg", "kein JPEG- oder PNG-Bild"))
        for data, filename, text in cases:
            with self.subTest(filename=filename):
                started = time.monotonic()
                status, _, body = upload_photo(keeper, pid, data, filename=filename)
                if filename == "viele.jpg":
                    print(f"\n  JPEG mit 20.000 Durchgängen ({len(data) // 1024} KB) abgelehnt nach "
                          f"{time.monotonic() - started:.2f} s", file=sys.stderr)
                self.assertEqual(status, 422)
                self.assertIn(text, body)
        SERVICE.expect_growth_below(self, SERVICE.resident_kb() - before, 50 * 1024, "Speicher nach den feindlichen Bildern")
        self.assertEqual(stored_photo(pid), kept)
        # More than the service takes: refused on the announced length, before it is read.
        with socket.create_connection(("127.0.0.1", SERVICE.port), timeout=30) as connection:
            connection.sendall(f"POST /stammdaten/foto HTTP/1.1\r\nHost: x\r\nCookie: {keeper.cookie}\r\n"
                               f"Content-Type: multipart/form-data; boundary=x\r\nContent-Length: {21 << 20}\r\n\r\n".encode()
                               + b"\xff" * 65536)
            answer = b""
            while b"</html>" not in answer:
                piece = connection.recv(65536)
                if not piece:
                    break
                answer += piece
        self.assertTrue(answer.startswith(b"HTTP/1.1 413"), answer[:100])
        self.assertIn("höchstens 20 MB", answer.decode(errors="replace"))
        self.assertEqual(stored_photo(pid), kept)


def department_form(browser, department_id=None):
    status, _, body = browser.get("/stammdaten/abteilung" + (f"?id={department_id}" if department_id else ""))
    assert status == 200, (status, body)
    form = re.search(r'<form[^>]*id="abteilung".*?</form>', body, re.S).group(0)
    fields = {}
    for tag in re.findall(r"<input[^>]*>", form):
        name = re.search(r'name="([^"]+)"', tag).group(1)
        value = html.unescape(re.search(r'value="([^"]*)"', tag).group(1))
        if 'type="checkbox"' in tag and "checked" not in tag:
            continue
        fields[name] = value
    fields.pop("formular", None)
    return fields


def save_department(browser, fields):
    return browser.post("/stammdaten/abteilung", fields)


class DepartmentTest(unittest.TestCase):
    def test_a_department_is_added_renamed_and_switched_off_with_its_responsible_person(self):
        keeper = Browser(VERWALTER)
        fields = department_form(keeper)
        fields.update({"abteilung": "Lager", "verantwortlich": "Lena Lager", "email": "lager@example.com"})
        status, headers, body = save_department(keeper, fields)
        self.assertEqual(status, 303, body)
        did = int(SERVICE.scalar("SELECT ABTEILUNG_ID FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG = 'Lager'"))
        self.assertGreater(did, 1)
        self.assertEqual(SERVICE.scalar(f"SELECT CONCAT(VERANTWORTLICH, '|', EMAIL) FROM ABTEILUNG_VERANTWORTUNG "
                                        f"WHERE ABTEILUNG_ID = {did}"), "Lena Lager|lager@example.com")
        # The station's bar shows it ...
        bar = "SELECT COUNT(*) FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG_ID > 1 AND INAKTIV = 'N' AND ABTEILUNG_ID = "
        self.assertEqual(SERVICE.scalar(bar + str(did)), "1")
        fields = department_form(keeper, did)
        fields.update({"abteilung": "Lager Nord", "email": "nord@example.com"})
        self.assertEqual(save_department(keeper, fields)[0], 303)
        # ... until it is switched off, which keeps the row.
        fields = department_form(keeper, did)
        fields["inaktiv"] = "1"
        self.assertEqual(save_department(keeper, fields)[0], 303)
        self.assertEqual(SERVICE.scalar(bar + str(did)), "0")
        self.assertEqual(SERVICE.scalar(f"SELECT ABTEILUNG FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG_ID = {did}"), "Lager Nord")
        protocol = SERVICE.sql(f"SELECT FELD, COALESCE(ALT, ''), NEU FROM STAMMDATEN_PROTOKOLL WHERE ABTEILUNG_ID = {did} "
                               "ORDER BY PROTOKOLL_ID", SERVICE.db)
        for line in ("ABTEILUNG\t\tLager", "ABTEILUNG\tLager\tLager Nord", "EMAIL\tlager@example.com\tnord@example.com",
                     "INAKTIV\tN\tJ"):
            self.assertIn(line, protocol)
        self.assertIn("Lager Nord", keeper.get(f"/stammdaten/protokoll?abteilung={did}")[2])

    def test_wrong_department_changes_are_refused_and_write_nothing(self):
        keeper = Browser(VERWALTER)
        before = snapshot() + SERVICE.sql("SELECT * FROM VORGABEN_ABTEILUNG ORDER BY 1", SERVICE.db)
        montage = department_form(keeper, 2)
        cases = ((None, {"abteilung": "prüffeld"}, "gibt es schon (Nr. 3)"),
                 (None, {"abteilung": ""}, "fehlt"),
                 (None, {"abteilung": "Neu", "email": "a@b.de, c@d.de"}, "keine E-Mail-Adresse"),
                 (2, {"inaktiv": "1"}, "noch 5 aktive Mitarbeiter"),
                 (2, {"version": "alt"}, "inzwischen geändert"),
                 (2, {"id": "1"}, "lässt sich hier nicht ändern"))
        for department, values, text in cases:
            with self.subTest(values=values):
                fields = dict(montage) if department else department_form(keeper)
                fields.update(values)
                status, _, body = save_department(keeper, fields)
                self.assertIn(status, (409, 422))
                self.assertIn(text, html.unescape(body))
        self.assertEqual(snapshot() + SERVICE.sql("SELECT * FROM VORGABEN_ABTEILUNG ORDER BY 1", SERVICE.db), before)
        self.assertEqual(keeper.get("/stammdaten/abteilung?id=1")[0], 404)



class PinTest(unittest.TestCase):
    def test_a_new_pin_is_shown_once_and_only_its_hash_is_kept(self):
        keeper = Browser(VERWALTER)
        pid = new_person(keeper, nachname="Pinner", vorname="Paula", loginname="ppinner", personalnummer="4901")
        form = keeper.get(f"/stammdaten/person?id={pid}")[2]
        self.assertIn("Keine PIN vergeben.", form)
        self.assertIn('id="pin-vergeben"', form)

        status, headers, body = keeper.post("/stammdaten/pin", {"id": str(pid)})
        self.assertEqual(status, 200, body)
        self.assertEqual(headers["Cache-Control"], "no-store")
        pin = re.search(r'<p class="pin" id="neue-pin">(\d+)</p>', body).group(1)
        self.assertEqual(len(pin), 6)
        stored = SERVICE.scalar(f"SELECT PIN_HASH FROM MITARBEITER WHERE MITARBEITER_ID = {pid}")
        self.assertTrue(stored.startswith("$argon2id$"), stored)
        # Nowhere in the database in clear: not in the row, not in the protocol.
        self.assertNotIn(pin, stored)
        self.assertNotIn(pin, SERVICE.sql(f"SELECT * FROM MITARBEITER WHERE MITARBEITER_ID = {pid}", SERVICE.db))
        protocol = SERVICE.sql(f"SELECT BENUTZER, HERKUNFT, VORGANG, FELD, COALESCE(ALT, ''), NEU FROM STAMMDATEN_PROTOKOLL "
                               f"WHERE MITARBEITER_ID = {pid} AND FELD = 'PIN'", SERVICE.db)
        self.assertEqual(protocol.strip(), f"{VERWALTER}\tFormular\tgeändert\tPIN\t\tneu vergeben")
        self.assertNotIn(pin, SERVICE.sql("SELECT * FROM STAMMDATEN_PROTOKOLL", SERVICE.db))
        self.assertNotIn(pin, SERVICE.sql("SELECT * FROM ZUGRIFFSPROTOKOLL", SERVICE.db))
        # Nor shown again: the form only says that there is one.
        form = keeper.get(f"/stammdaten/person?id={pid}")[2]
        self.assertIn("Eine PIN ist vergeben.", form)
        self.assertNotIn(pin, form)
        self.assertNotIn(pin, keeper.get(f"/stammdaten/protokoll?id={pid}")[2])
        # A second one replaces the first.
        keeper.post("/stammdaten/pin", {"id": str(pid)})
        self.assertNotEqual(SERVICE.scalar(f"SELECT PIN_HASH FROM MITARBEITER WHERE MITARBEITER_ID = {pid}"), stored)

    def test_guests_and_unknown_people_get_no_pin(self):
        keeper = Browser(VERWALTER)
        pid = new_person(keeper, nachname="Besuch", loginname="pinbesuch")
        SERVICE.sql(f"UPDATE MITARBEITER SET LOGINNAME = 'Gast-Pin' WHERE MITARBEITER_ID = {pid}", SERVICE.db)
        self.assertNotIn('id="pin"', keeper.get(f"/stammdaten/person?id={pid}")[2])
        status, _, body = keeper.post("/stammdaten/pin", {"id": str(pid)})
        self.assertEqual(status, 422)
        self.assertIn("Ein Gasteintrag hat nie eine PIN.", body)
        self.assertEqual(SERVICE.scalar(f"SELECT PIN_HASH IS NULL FROM MITARBEITER WHERE MITARBEITER_ID = {pid}"), "1")
        for bad in ("999999", "x", "1", ""):
            with self.subTest(id=bad):
                self.assertEqual(keeper.post("/stammdaten/pin", {"id": bad})[0], 404)


if __name__ == "__main__":
    unittest.main(verbosity=2)
