#!/usr/bin/python3
"""The HR import over plain HTTP against the real service and the private database: the
preview lists what would change and every refused row, nothing is written before the
confirmation, the confirmation writes exactly the preview through the form's save, the
same file again changes nothing; photos come from a ZIP archive whose bombs are refused;
a file of 10^5 rows in mixed encodings with formula cells is read in bounded memory."""

import html
import json
import os
import re
import socket
import struct
import sys
import threading
import time
import unittest
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stammdaten_test as client  # noqa: E402
from service import VERWALTER, Service  # noqa: E402
from stammdaten_test import Browser, multipart, picture, request  # noqa: E402

SERVICE = None
HEADER = "Personalnummer;Nachname;Vorname;Abteilung;Loginname;ESD-Test;Foto\r\n"


def setUpModule():
    global SERVICE
    SERVICE = Service("import").start()
    client.SERVICE = SERVICE
    SERVICE.sql("INSERT INTO EINSTELLUNGEN_MASTER (MODUL, KEY1, WERT, BESCHREIBUNG, KLONEN) "
                "VALUES ('MITARBEITER', 'STANDARDPASSWORT', 'Start123', 'Passwort neuer Mitarbeiter', 'Ja');", SERVICE.db)


def tearDownModule():
    SERVICE.stop()


def snapshot():
    """Everything an import could touch."""
    return SERVICE.sql("SELECT * FROM KONTAKTDATEN ORDER BY 1; SELECT MITARBEITER_ID, KONTAKTDATEN_ID, ABTEILUNG_ID, "
                       "PERSONALNUMMER, LOGINNAME, INAKTIV, ESD_MESSUNG, FOTO_MD5 FROM MITARBEITER ORDER BY 1; "
                       "SELECT * FROM STAMMDATEN_PROTOKOLL ORDER BY 1; SELECT * FROM MITARBEITER_FOTO_HERKUNFT ORDER BY 1",
                       SERVICE.db)


def zip_of(entries):
    """A ZIP archive made by hand: (name, data, claimed size or None); deflated."""
    out, directory = b"", b""
    for name, data, claimed in entries:
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = packer.compress(data) + packer.flush()
        size = len(data) if claimed is None else claimed
        crc = zlib.crc32(data)
        encoded = name.encode()
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0x800, 8, 0, 0, crc, len(packed), size, len(encoded), 0) + encoded + packed
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 0x800, 8, 0, 0, crc, len(packed), size, len(encoded),
                                 0, 0, 0, 0, 0, offset) + encoded
    return out + directory + struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, len(entries), len(entries), len(directory), len(out), 0)


def upload(browser, csv, photos=None, token=True, archive=None):
    """The upload form as sent without its script: the file, and the photos in the same form
    or as the id of an archive sent before (send_archive)."""
    fields = {"formular": browser.token} if token else {}
    if archive:
        fields["archiv"] = archive
    files = {"datei": ("personal.csv", csv)}
    if photos is not None:
        files["fotos"] = ("fotos.zip", photos)
    content_type, body = multipart(fields, files)
    return request("/stammdaten/import", data=body, cookie=browser.cookie, headers={"Content-Type": content_type})


def summary(body):
    """The preview's counts: neu, geändert, abschalten, abgelehnt, unverändert."""
    part = re.search(r'<ul class="importsumme" id="summe">(.*?)</ul>', body, re.S).group(1)
    return {label: int(count.replace(".", "")) for count, label in re.findall(r"<strong>([\d.]+)</strong> (\w+)", part)}


def changes(body):
    """The counts without the people missing from the file (offered for switching off only)."""
    counts = summary(body)
    del counts["abschalten"]
    return counts


def refused_lines(body):
    """{line: reason} of the preview's table of refused rows."""
    table = re.search(r'<table id="abgelehnt">.*?</table>', body, re.S)
    if not table:
        return {}
    return {int(line): html.unescape(reason)
            for line, reason in re.findall(r"<tr><td>(\d+)</td><td>[^<]*</td><td>[^<]*</td><td>([^<]*)</td></tr>", table.group(0))}


def preview_id(body):
    found = re.search(r'name="vorschau" value="([0-9a-f]+)"', body)
    return found.group(1) if found else None


def confirm(browser, body, switch_off=False):
    fields = {"vorschau": preview_id(body)}
    if switch_off:
        fields["abschalten"] = "1"
    return browser.post("/stammdaten/import/uebernehmen", fields)


def send_archive(browser, data, name="fotos.zip", token=True):
    """The photo archive on its own, as the upload page's script sends it: (status, JSON or text)."""
    headers = {"Content-Type": "application/zip", "X-Schwellwacht-Dateiname": urllib.parse.quote(name)}
    if token:
        headers["X-Schwellwacht-Formular"] = browser.token if token is True else token
    status, _, body = request("/stammdaten/import/fotos", data=data, cookie=browser.cookie, headers=headers)
    try:
        return status, json.loads(body)
    except ValueError:
        return status, body


def people_file(count, first=50000, bad=()):
    """count rows of new people with numbers from first on; rows whose index is in bad get
    the fault bad[index] (a function of the row's cells)."""
    rows = [HEADER]
    for i in range(count):
        cells = [str(first + i), f"Import{i:04d}", "Ida", "Montage" if i % 2 else "Prüffeld", f"imp{first + i}",
                 "J" if i % 3 else "N", ""]
        if i in bad:
            bad[i](cells)
        rows.append(";".join(cells) + "\r\n")
    return "".join(rows).encode()


class ImportTest(unittest.TestCase):
    def test_1_five_hundred_rows_with_five_bad_ones_preview_then_write_exactly_that_and_again_nothing(self):
        keeper = Browser(VERWALTER)

        def set_cell(index, value):
            def fault(cells):
                cells[index] = value
            return fault

        bad = {10: set_cell(0, ""),                              # no personnel number
               77: set_cell(3, "Gibtsnicht"),                    # unknown department
               150: set_cell(5, "vielleicht"),                   # neither J nor N
               300: set_cell(0, "50002"),                        # the number of row 2 again
               420: set_cell(4, "login2")}                       # Adler's login name
        # Names a spreadsheet would calculate and markup: data, shown as text.
        hostile = {1: lambda c: c.__setitem__(1, '=HYPERLINK("http://x.invalid";"klick")'),
                   2: lambda c: c.__setitem__(2, "<script>alert(1)</script>"),
                   3: lambda c: c.__setitem__(1, "@SUMME(A1)"), 4: lambda c: c.__setitem__(2, "+49 711")}
        csv = people_file(500, bad={**bad, **hostile})
        csv = csv.replace(b'=HYPERLINK("http://x.invalid";"klick")', b'"=HYPERLINK(""http://x.invalid"";""klick"")"')
        before = snapshot()
        people_before = int(SERVICE.scalar("SELECT COUNT(*) FROM MITARBEITER"))

        status, _, body = upload(keeper, csv)
        self.assertEqual(status, 200, body[:2000])
        self.assertEqual(changes(body), {"neu": 495, "geändert": 0, "abgelehnt": 5, "unverändert": 0})
        refused = refused_lines(body)
        self.assertEqual(sorted(refused), [i + 2 for i in sorted(bad)])  # the file's lines, header = 1
        for line, text in ((12, "Personalnummer fehlt"), (79, "Abteilung „Gibtsnicht“ gibt es nicht"),
                           (152, "weder J noch N"), (302, "steht schon in Zeile 4"), (422, "gehört schon Adler, Anna")):
            self.assertIn(text, refused[line])
        self.assertNotIn("<script>alert", body)
        self.assertIn("&lt;script&gt;alert(1)&lt;/script&gt;", body)
        self.assertEqual(snapshot(), before, "the preview wrote something")

        status, _, done = confirm(keeper, body)
        self.assertEqual(status, 200, done[:2000])
        self.assertIn("495 von 495 Mitarbeitern gespeichert", done)
        self.assertEqual(int(SERVICE.scalar("SELECT COUNT(*) FROM MITARBEITER")), people_before + 495)
        # Each new person as the form would have saved them: the station's join finds them all.
        self.assertEqual(int(SERVICE.scalar(
            "SELECT COUNT(*) FROM MITARBEITER M JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID "
            "JOIN VORGABEN_ABTEILUNG A ON A.ABTEILUNG_ID = M.ABTEILUNG_ID JOIN PLZ P ON P.PLZ_ID = K.PLZ_ID "
            "WHERE M.PERSONALNUMMER BETWEEN '50000' AND '50499' AND M.INAKTIV = 'N' AND K.MITARBEITER = 'J'")), 495)
        for number in (50010, 50077, 50150, 50420):
            self.assertEqual(SERVICE.scalar(f"SELECT COUNT(*) FROM MITARBEITER WHERE PERSONALNUMMER = '{number}'"), "0")
        self.assertEqual(SERVICE.scalar("SELECT COUNT(*) FROM MITARBEITER WHERE PERSONALNUMMER = '50002'"), "1")
        self.assertEqual(SERVICE.scalar(
            "SELECT CONCAT(K.NACHNAME, '|', K.VORNAME, '|', M.LOGINNAME, '|', A.ABTEILUNG, '|', M.ESD_MESSUNG) FROM MITARBEITER M "
            "JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID JOIN VORGABEN_ABTEILUNG A ON A.ABTEILUNG_ID = M.ABTEILUNG_ID "
            "WHERE M.PERSONALNUMMER = '50003'"), "@SUMME(A1)|Ida|imp50003|Montage|N")
        self.assertEqual(SERVICE.scalar("SELECT K.NACHNAME FROM MITARBEITER M JOIN KONTAKTDATEN K ON "
                                        "K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID WHERE M.PERSONALNUMMER = '50001'"),
                         '=HYPERLINK("http://x.invalid";"klick")')
        self.assertEqual(SERVICE.scalar("SELECT COUNT(DISTINCT P.MITARBEITER_ID) FROM STAMMDATEN_PROTOKOLL P JOIN MITARBEITER M "
                                        "ON M.MITARBEITER_ID = P.MITARBEITER_ID WHERE M.PERSONALNUMMER BETWEEN '50000' AND '50499' "
                                        f"AND P.HERKUNFT = 'Import' AND P.BENUTZER = '{VERWALTER}' AND P.VORGANG = 'angelegt'"), "495")
        # The same preview cannot be confirmed twice.
        self.assertEqual(confirm(keeper, body)[0], 409)

        after = snapshot()
        status, _, again = upload(keeper, csv)
        self.assertEqual(changes(again), {"neu": 0, "geändert": 0, "abgelehnt": 5, "unverändert": 495})
        self.assertIn("Die Datei ändert nichts", again)
        # What is left is the offer to switch off the department's people the file misses;
        # not ticked, nothing is written.
        self.assertIn("0 Änderungen übernehmen", again)
        self.assertEqual(confirm(keeper, again)[0], 200)
        self.assertEqual(snapshot(), after)

    def test_2_changes_show_old_and_new_and_a_person_changed_after_the_preview_is_left_alone(self):
        keeper = Browser(VERWALTER)
        rows = [HEADER, "60001;Vorher;Vera;Montage;vvorher;J;\r\n", "60002;Zweite;Zoe;Montage;zzweite;J;\r\n"]
        status, _, body = upload(keeper, "".join(rows).encode())
        self.assertEqual(summary(body)["neu"], 2)
        self.assertEqual(confirm(keeper, body)[0], 200)

        rows = [HEADER, "60001;Nachher;Vera;Prüffeld;vnachher;N;\r\n", "60002;Zweite;Zoe;;zzweite;J;\r\n"]
        status, _, body = upload(keeper, "".join(rows).encode("cp1252"))
        self.assertEqual(summary(body)["geändert"], 2, body[:3000])
        changes = html.unescape(re.search(r'<table id="geaendert">.*?</table>', body, re.S).group(0))
        for text in ("Nachname: Vorher → Nachher", "Loginname: vvorher → vnachher", "ESD-Test: J → N", "Prüffeld (3)"):
            self.assertIn(text, changes)
        # Someone edits the second person in the form between preview and confirmation.
        pid = int(SERVICE.scalar("SELECT MITARBEITER_ID FROM MITARBEITER WHERE PERSONALNUMMER = '60002'"))
        fields = keeper.form_of(pid)
        fields["vorname"] = "Zora"
        self.assertEqual(keeper.post("/stammdaten/person", fields)[0], 303)
        status, _, done = confirm(keeper, body)
        self.assertIn("1 von 2 Mitarbeitern gespeichert", done)
        self.assertIn("inzwischen geändert", html.unescape(done))
        self.assertEqual(SERVICE.scalar(
            "SELECT CONCAT(K.NACHNAME, '|', M.LOGINNAME, '|', M.ABTEILUNG_ID, '|', M.ESD_MESSUNG) FROM MITARBEITER M "
            "JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID WHERE M.PERSONALNUMMER = '60001'"), "Nachher|vnachher|3|N")
        self.assertEqual(SERVICE.scalar("SELECT CONCAT(K.VORNAME, '|', M.ABTEILUNG_ID) FROM MITARBEITER M JOIN KONTAKTDATEN K "
                                        f"ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID WHERE M.MITARBEITER_ID = {pid}"), "Zora|2")
        protocol = SERVICE.sql("SELECT FELD, ALT, NEU FROM STAMMDATEN_PROTOKOLL WHERE HERKUNFT = 'Import' AND VORGANG = 'geändert'",
                               SERVICE.db)
        self.assertIn("NACHNAME\tVorher\tNachher", protocol)

    def test_3_photos_come_from_the_zip_and_a_bomb_entry_is_refused_without_the_service_growing(self):
        keeper = Browser(VERWALTER)
        face = picture("-size", "900x1200", "gradient:red-blue", "-quality", "90")
        wide = picture("-size", "1600x900", "plasma:", "-quality", "90")
        zeros = bytes(300 * 1024 * 1024)  # deflates to some 300 KB
        photos = zip_of([("fotos/70001.jpg", face, None), ("70002.JPG", wide, None), ("bombe.jpg", zeros, 1000),
                         ("gross.png", zeros[:25 * 1024 * 1024], None), ("kaputt.jpg", face[:len(face) // 2], None)])
        self.assertLess(len(photos), 2 * 1024 * 1024)
        rows = [HEADER, "70001;Foto;Fiona;Montage;ffoto;J;70001.jpg\r\n", "70002;Breit;Bea;Montage;bbreit;J;70002.jpg\r\n",
                "70003;Bombe;Bob;Montage;bbombe;J;bombe.jpg\r\n", "70004;Gross;Gil;Montage;ggross;J;gross.png\r\n",
                "70005;Kaputt;Kai;Montage;kkaputt;J;kaputt.jpg\r\n", "70006;Fehlt;Fee;Montage;ffehlt;J;fehlt.jpg\r\n"]
        csv = "".join(rows).encode()
        resident = SERVICE.resident_kb()
        status, _, body = upload(keeper, csv, photos)
        self.assertEqual(status, 200, body[:2000])
        SERVICE.expect_growth_below(self, SERVICE.resident_kb() - resident, 50 * 1024, "Speicher nach dem ZIP mit Bombe")
        self.assertEqual(summary(body)["neu"], 2)
        refused = refused_lines(body)
        self.assertIn("größer als 20 MB", refused[4])
        self.assertIn("größer als 20 MB", refused[5])
        self.assertIn("unvollständig", refused[6])
        self.assertIn("fehlt im ZIP-Archiv", refused[7])
        self.assertEqual(confirm(keeper, body)[0], 200)
        for number, size in (("70001", (900, 1200)), ("70002", (675, 900))):  # never enlarged
            jpeg, version, digest = SERVICE.sql(f"SELECT HEX(FOTO), FOTO_MD5, MD5(FOTO) FROM MITARBEITER "
                                                f"WHERE PERSONALNUMMER = '{number}'", SERVICE.db).split()
            self.assertEqual(version, digest)
            self.assertEqual(client.jpeg_size(bytes.fromhex(jpeg)), size)
        # The same archive again: the photos are known by their files and nothing changes.
        after = snapshot()
        status, _, again = upload(keeper, csv, photos)
        self.assertEqual(summary(again)["unverändert"], 2)
        self.assertEqual(summary(again)["neu"], 0)
        self.assertEqual(snapshot(), after)
        # A new file for one of them replaces the photo.
        photos = zip_of([("fotos/70001.jpg", picture("-size", "900x1200", "gradient:green-yellow"), None), ("70002.JPG", wide, None)])
        status, _, changed = upload(keeper, b"".join(r.encode() for r in rows[:3]), photos)
        self.assertEqual(summary(changed)["geändert"], 1)
        self.assertIn("Foto: ersetzt aus „70001.jpg“", html.unescape(changed))

    def test_4_a_file_of_100000_rows_in_mixed_encodings_with_formula_cells_is_read_in_bounded_memory(self):
        keeper = Browser(VERWALTER)
        lines = [HEADER.encode()]
        bad = {}
        for i in range(100000):
            number = 100000 + i
            # Every other row from an export in Windows-1252, the rest UTF-8; formula cells throughout.
            encoding = "cp1252" if i % 2 else "utf-8"
            esd = "J"
            if i % 20011 == 7:
                esd = "?"
                bad[i + 2] = "weder J noch N"
            cells = [str(number), f"Müller{i}", ["=1+1", "+49", "-x", "@A1"][i % 4], "Prüffeld", f"m{number}", esd, ""]
            lines.append((";".join(cells) + "\r\n").encode(encoding))
        csv = b"".join(lines)
        self.assertLess(len(csv), 20 * 1024 * 1024)
        before = snapshot()
        resident = SERVICE.resident_kb()
        started = time.monotonic()
        status, _, body = upload(keeper, csv)
        took = time.monotonic() - started
        self.assertEqual(status, 200, body[:2000])
        counts = summary(body)
        self.assertEqual(counts["neu"], 100000 - len(bad))
        self.assertEqual(counts["abgelehnt"], len(bad))
        refused = refused_lines(body)
        self.assertEqual(sorted(refused), sorted(bad))
        for line, text in bad.items():
            self.assertIn(text, refused[line])
        self.assertIn("100.000 Zeilen (auch Zeilen in Windows-1252)", body)
        # The first rows as the file has them: umlauts from both encodings, formulas as text.
        new = re.search(r'<table id="neu">.*?</table>', body, re.S).group(0)
        self.assertIn("<td>Müller0, =1+1</td>", new)
        self.assertIn("<td>Müller1, +49</td>", new)
        self.assertIn(f"… und {counts['neu'] - 1000:,} weitere".replace(",", "."), body)
        self.assertLess(len(body), 2 * 1024 * 1024)  # the page lists the first rows, not all
        grown = SERVICE.resident_kb() - resident
        print(f"\n10^5 Zeilen ({len(csv) / 1e6:.1f} MB): Vorschau in {took:.1f} s, Speicher +{grown / 1024:.0f} MB", file=sys.stderr)
        SERVICE.expect_growth_below(self, grown, 300 * 1024, "Speicher nach 10^5 Zeilen")
        self.assertEqual(snapshot(), before)
        # A smaller preview replaces it: the service gives the memory back to the next one.
        self.assertEqual(upload(keeper, people_file(3, first=90000))[0], 200)

    def test_4b_two_wide_files_of_19_mb_at_once_stay_in_bounded_memory_and_give_it_back(self):
        # An HR export with 80 columns more than the import reads, 19 MB each, two Verwalter at once.
        extra = 80
        header = HEADER.rstrip("\r\n") + "".join(f";Feld{i}" for i in range(extra)) + "\r\n"
        rows = [header]
        for i in range(94000):
            number = 300000 + i
            rows.append(f"{number};Breit{i};Ida;Montage;b{number};J;" + ";x" * extra + "\r\n")
        csv = "".join(rows).encode()
        self.assertGreater(len(csv), 18 * 1024 * 1024)
        self.assertLess(len(csv), 20 * 1024 * 1024)
        keepers = [Browser(VERWALTER), Browser(VERWALTER)]
        resident = SERVICE.resident_kb()
        peak = [resident]
        done = threading.Event()

        def sample():
            while not done.is_set():
                peak[0] = max(peak[0], SERVICE.resident_kb())
                time.sleep(0.01)

        sampler = threading.Thread(target=sample)
        sampler.start()
        results = [None, None]

        def send(n):
            results[n] = upload(keepers[n], csv)

        senders = [threading.Thread(target=send, args=(n,)) for n in range(2)]
        for t in senders:
            t.start()
        for t in senders:
            t.join()
        done.set()
        sampler.join()
        for status, _, body in results:
            self.assertEqual(status, 200, body[:2000])
            self.assertEqual(summary(body)["neu"], 94000)
        # The previews are replaced by small ones: the memory goes back.
        for keeper in keepers:
            self.assertEqual(upload(keeper, people_file(3, first=91000))[0], 200)
        time.sleep(0.5)
        after = SERVICE.resident_kb()
        print(f"\n  zwei CSV zu {len(csv) / 1e6:.1f} MB gleichzeitig: Spitze +{(peak[0] - resident) / 1024:.0f} MB, "
              f"danach +{(after - resident) / 1024:.0f} MB", file=sys.stderr)
        # Two request bodies and their file parts (4 × 19 MB) and the two previews of 94,000 people;
        # the whole file as text and cells is never held (it was 30 times the file, 1.76 GB for
        # the two). Measured 204 to 263 MB in loaded full runs: the two workers' heaps peak at
        # slightly different moments from run to run.
        SERVICE.expect_growth_below(self, peak[0] - resident, 300 * 1024, "Spitze bei zwei CSV zu 19 MB")
        SERVICE.expect_growth_below(self, after - resident, 50 * 1024, "Speicher nach zwei CSV zu 19 MB")

    def test_5_people_missing_from_the_file_are_switched_off_only_when_ticked_and_only_in_its_departments(self):
        keeper = Browser(VERWALTER)

        def active(where=""):
            """(count, checksum) of the active people with a personnel number (and the condition)."""
            return SERVICE.scalar("SELECT CONCAT(COUNT(*), '/', COALESCE(SUM(CRC32(PERSONALNUMMER)), 0)) FROM MITARBEITER "
                                  f"WHERE INAKTIV <> 'J' AND PERSONALNUMMER <> '' AND LOGINNAME NOT LIKE 'Gast%' {where}")

        def count(where):
            return int(active(where).split("/")[0])

        pruef, elsewhere, not_60001 = "AND ABTEILUNG_ID = 3", "AND ABTEILUNG_ID <> 3", "AND PERSONALNUMMER <> '60001'"
        others_before = active(elsewhere)
        missing_in_pruef = count(f"{pruef} {not_60001}")
        self.assertGreater(missing_in_pruef, 0)
        # A file of Prüffeld alone (half of a file split in two): only Prüffeld's missing are offered.
        kept = [HEADER, "60001;Nachher;Vera;Prüffeld;vnachher;N;\r\n"]
        status, _, body = upload(keeper, "".join(kept).encode())
        self.assertEqual(summary(body)["abschalten"], missing_in_pruef)
        self.assertIn("Die Datei nennt nur die Abteilungen Prüffeld.", html.unescape(body))
        self.assertIn("Nur in den Abteilungen der Datei: Prüffeld.", html.unescape(body))
        listed = re.search(r'<table id="abschalten">.*?</table>', body, re.S).group(0)
        self.assertNotIn("Adler, Anna", listed)  # Montage
        self.assertIn("Cramer, Carla", listed)

        # Not ticked: nobody is switched off.
        self.assertEqual(confirm(keeper, body)[0], 200)
        self.assertEqual(active(elsewhere), others_before)
        self.assertEqual(count(f"{pruef} {not_60001}"), missing_in_pruef)

        # Ticked: Prüffeld's missing go, every other department stays as it was.
        status, _, body = upload(keeper, "".join(kept).encode())
        self.assertEqual(confirm(keeper, body, switch_off=True)[0], 200)
        self.assertEqual(count(f"{pruef} {not_60001}"), 0)
        self.assertEqual(count(f"{pruef} AND PERSONALNUMMER = '60001'"), 1)
        self.assertEqual(active(elsewhere), others_before)

        # A file that names every department with active people offers them all.
        departments = [d for d in SERVICE.sql(
            "SELECT DISTINCT A.ABTEILUNG FROM MITARBEITER M JOIN VORGABEN_ABTEILUNG A USING (ABTEILUNG_ID) WHERE M.INAKTIV <> 'J' "
            "AND M.PERSONALNUMMER <> '' AND M.LOGINNAME NOT LIKE 'Gast%'", SERVICE.db).split("\n") if d]
        rows = [HEADER] + [f"6100{i};Alle{i};Vera;{d};valle{i};N;\r\n" for i, d in enumerate(departments)]
        still_active = count("")
        status, _, body = upload(keeper, "".join(rows).encode())
        self.assertIn("Die Datei umfasst alle Abteilungen.", html.unescape(body))
        listed = re.search(r'<table id="abschalten">.*?</table>', body, re.S).group(0)
        self.assertIn("Adler, Anna", listed)
        self.assertIn("&lt;script&gt;", listed)
        offered = summary(body)["abschalten"]
        self.assertEqual(confirm(keeper, body, switch_off=True)[0], 200)
        # Everybody the file does not name is off; a row refused (a department switched off)
        # still speaks for its department.
        self.assertEqual(count("AND PERSONALNUMMER NOT LIKE '6100_'"), 0)
        self.assertEqual(offered, still_active)
        # Nothing was deleted, and the protocol says who switched them off.
        self.assertEqual(SERVICE.scalar("SELECT COUNT(*) FROM STAMMDATEN_PROTOKOLL WHERE HERKUNFT = 'Import' AND FELD = 'INAKTIV' "
                                        "AND ALT = 'N' AND NEU = 'J'"), str(missing_in_pruef + still_active))

    def test_6_the_column_pin_zuruecksetzen_clears_a_pin_and_is_recorded_without_it(self):
        keeper = Browser(VERWALTER)
        rows = [HEADER, "61001;Pinlos;Paul;Montage;ppinlos;J;\r\n", "61002;Pinbleibt;Petra;Montage;ppinbleibt;J;\r\n"]
        status, _, body = upload(keeper, "".join(rows).encode())
        self.assertEqual(confirm(keeper, body)[0], 200)
        stored = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaA"
        SERVICE.sql(f"UPDATE MITARBEITER SET PIN_HASH = '{stored}' WHERE PERSONALNUMMER IN ('61001', '61002')", SERVICE.db)

        header = HEADER.replace("Foto\r\n", "Foto;PIN zurücksetzen\r\n")
        rows = [header, "61001;Pinlos;Paul;Montage;ppinlos;J;;J\r\n", "61002;Pinbleibt;Petra;Montage;ppinbleibt;J;;N\r\n"]
        status, _, body = upload(keeper, "".join(rows).encode())
        self.assertEqual(summary(body)["geändert"], 1, body[:3000])
        self.assertIn("PIN: wird zurückgesetzt", html.unescape(body))
        self.assertEqual(confirm(keeper, body)[0], 200)
        pins = SERVICE.sql("SELECT PERSONALNUMMER, COALESCE(PIN_HASH, '-') FROM MITARBEITER WHERE PERSONALNUMMER IN "
                           "('61001', '61002') ORDER BY 1", SERVICE.db)
        self.assertEqual(pins.strip(), f"61001\t-\n61002\t{stored}")
        protocol = SERVICE.sql("SELECT P.HERKUNFT, P.FELD, COALESCE(P.ALT, ''), P.NEU FROM STAMMDATEN_PROTOKOLL P JOIN MITARBEITER M "
                               "ON M.MITARBEITER_ID = P.MITARBEITER_ID WHERE M.PERSONALNUMMER = '61001' AND P.FELD = 'PIN'",
                               SERVICE.db)
        self.assertEqual(protocol.strip(), "Import\tPIN\t\tzurückgesetzt")
        self.assertNotIn(stored, SERVICE.sql("SELECT * FROM STAMMDATEN_PROTOKOLL", SERVICE.db))
        # The same file again: nobody's PIN is left to reset, nothing is planned.
        status, _, body = upload(keeper, "".join(rows).encode())
        self.assertEqual(summary(body).get("geändert", 0), 0, body[:3000])

class ImportAccessTest(unittest.TestCase):
    def test_readers_and_foreign_or_missing_tokens_change_nothing(self):
        keeper = Browser(VERWALTER)
        reader = Browser("koordinator")
        csv = people_file(3, first=80000)
        before = snapshot()
        self.assertEqual(reader.get("/stammdaten/import")[0], 403)
        self.assertEqual(upload(reader, csv)[0], 403)
        self.assertEqual(upload(keeper, csv, token=False)[0], 403)
        status, _, body = upload(keeper, csv)
        self.assertEqual(summary(body)["neu"], 3)
        # Another session (even another Verwalter's, with its own valid token) cannot confirm it.
        other = Browser(VERWALTER)
        self.assertEqual(confirm(other, body)[0], 409)
        self.assertEqual(reader.post("/stammdaten/import/uebernehmen", {"vorschau": preview_id(body)})[0], 403)
        self.assertEqual(keeper.post("/stammdaten/import/uebernehmen", {"vorschau": preview_id(body)}, token=False)[0], 403)
        self.assertEqual(keeper.post("/stammdaten/import/uebernehmen", {"vorschau": "0" * 32})[0], 409)
        self.assertEqual(snapshot(), before)
        # The owner still can, once.
        self.assertEqual(confirm(keeper, body)[0], 200)
        self.assertEqual(SERVICE.scalar("SELECT COUNT(*) FROM MITARBEITER WHERE PERSONALNUMMER LIKE '8000_'"), "3")

    def test_more_than_the_upload_limit_is_refused_before_it_is_read(self):
        keeper = Browser(VERWALTER)
        with socket.create_connection(("127.0.0.1", SERVICE.port), timeout=30) as connection:
            connection.sendall(f"POST /stammdaten/import HTTP/1.1\r\nHost: x\r\nCookie: {keeper.cookie}\r\n"
                               f"Content-Type: multipart/form-data; boundary=x\r\nContent-Length: {21 << 20}\r\n\r\n".encode()
                               + b"x" * 65536)
            answer = b""
            while b"</html>" not in answer:
                piece = connection.recv(65536)
                if not piece:
                    break
                answer += piece
        self.assertTrue(answer.startswith(b"HTTP/1.1 413"), answer[:100])


class ImportArchiveTest(unittest.TestCase):
    """The photo archive sent on its own (to disk), before the file that names its photos."""

    def test_an_archive_sent_alone_gives_the_files_preview_its_photos_and_pictures_for_this_session_only(self):
        keeper = Browser(VERWALTER)
        photos = {f"p{i}.jpg": picture("-size", "300x400", f"xc:#{i * 40:02x}6080") for i in range(3)}
        archive = zip_of([(name, data, None) for name, data in photos.items()])
        status, answer = send_archive(keeper, archive, name="Fotos März.zip")
        self.assertEqual(status, 200, answer)
        self.assertEqual(answer["dateien"], 3)
        self.assertEqual(answer["name"], "Fotos März.zip")
        rows = [HEADER] + [f"8100{i};Archiv{i};Ida;Montage;arch{i};J;p{i}.jpg\r\n" for i in range(3)]
        # Another session can neither use the archive nor see the preview's pictures.
        other = Browser(VERWALTER)
        status, _, body = upload(other, "".join(rows).encode(), archive=answer["archiv"])
        self.assertEqual(status, 422)
        self.assertIn("nicht mehr da", html.unescape(body))
        status, _, body = upload(keeper, "".join(rows).encode(), archive=answer["archiv"])
        self.assertEqual(status, 200, body)
        self.assertEqual(summary(body)["neu"], 3)
        self.assertIn("Fotos aus „Fotos März.zip“", html.unescape(body))
        pictures = re.findall(r'<img class="importbild"[^>]*src="([^"]+)"', body)
        self.assertEqual(len(pictures), 3)
        status, headers, jpeg = request(html.unescape(pictures[0]), cookie=keeper.cookie, raw=True)
        self.assertEqual((status, headers["Content-Type"]), (200, "image/jpeg"))
        self.assertEqual(jpeg[:2], b"\xff\xd8")
        self.assertEqual(request(html.unescape(pictures[0]), cookie=other.cookie)[0], 404)
        self.assertEqual(confirm(keeper, body)[0], 200)
        self.assertEqual(SERVICE.scalar("SELECT COUNT(*) FROM MITARBEITER M JOIN MITARBEITER_FOTO_HERKUNFT H USING (MITARBEITER_ID) "
                                        "WHERE M.PERSONALNUMMER LIKE '8100_' AND M.FOTO IS NOT NULL"), "3")
        # The file alone again: everybody keeps the photo they have.
        before = snapshot()
        status, _, body = upload(keeper, "".join(rows).encode())
        self.assertEqual(changes(body), {"neu": 0, "geändert": 0, "abgelehnt": 0, "unverändert": 3})
        self.assertIn("Ohne ZIP-Archiv: 3 Zeilen nennen ein Foto; diese Mitarbeiter behalten ihr bisheriges Foto.",
                      html.unescape(body))
        self.assertEqual(snapshot(), before)

    def test_errors_of_the_archive_name_the_archive(self):
        keeper = Browser(VERWALTER)
        good = zip_of([("a.jpg", b"x" * 100, None)])
        end = good.rindex(b"PK\x05\x06")
        zip64 = good[:end + 10] + b"\xff\xff" + good[end + 12:]
        many = good[:end + 8] + (20001).to_bytes(2, "little") * 2 + good[end + 12:]
        for data, reason in ((zip64, "ZIP64"), (many, "20001 Dateien"), (b"kein zip" * 10, "kein ZIP-Archiv"), (b"", "leer")):
            status, answer = send_archive(keeper, data, name="Personal Fotos.zip")
            self.assertEqual(status, 422, answer)
            self.assertIn("„Personal Fotos.zip“", answer["fehler"])
            self.assertIn(reason, answer["fehler"])
            self.assertNotIn("personal.csv", answer["fehler"])
        # In the one form of the page without its script, too.
        status, _, body = upload(keeper, people_file(1, first=82000), photos=zip64)
        self.assertEqual(status, 422)
        self.assertIn("Das ZIP-Archiv „fotos.zip“ lässt sich nicht verwenden", html.unescape(body))

    def test_a_large_archive_only_with_a_session_its_role_and_its_token(self):
        keeper = Browser(VERWALTER)
        reader = Browser("koordinator")
        big = b"x" * (64 * 1024)  # above the form limit of 16 KB, far below the archive's
        self.assertEqual(send_archive(keeper, big, token="0" * 32)[0], 413)
        self.assertEqual(send_archive(keeper, big, token=False)[0], 413)
        self.assertEqual(send_archive(reader, big)[0], 413)
        # Under the form limit the role and the token are refused as on every route.
        self.assertEqual(send_archive(reader, b"PK")[0], 403)
        self.assertEqual(send_archive(keeper, b"PK", token=False)[0], 403)
        # With all three, the body goes to disk (and is then no ZIP).
        self.assertEqual(send_archive(keeper, big)[0], 422)

    def test_the_progress_of_a_job_is_told_to_its_session_only(self):
        keeper = Browser(VERWALTER)
        other = Browser(VERWALTER)
        fields = {"formular": keeper.token, "fortschritt": "job-4711"}
        content_type, body = multipart(fields, {"datei": ("personal.csv", people_file(2, first=83000))})
        status, _, page = request("/stammdaten/import", data=body, cookie=keeper.cookie, headers={"Content-Type": content_type})
        self.assertEqual(status, 200)
        status, _, text = keeper.get("/stammdaten/import/stand?nr=job-4711")
        self.assertEqual(status, 200)
        step = json.loads(text)
        self.assertTrue(step["fertig"])
        self.assertEqual(step["schritt"], "Mit den Stammdaten vergleichen")
        self.assertEqual(other.get("/stammdaten/import/stand?nr=job-4711")[0], 404)
        self.assertEqual(keeper.get("/stammdaten/import/stand?nr=%3Cscript%3E")[0], 404)

    def test_a_refused_upload_answers_in_the_frame_with_a_way_back_and_what_to_do(self):
        keeper = Browser(VERWALTER)

        def refused(cookie, length):
            with socket.create_connection(("127.0.0.1", SERVICE.port), timeout=30) as connection:
                connection.sendall(f"POST /stammdaten/import HTTP/1.1\r\nHost: 127.0.0.1:{SERVICE.port}\r\nCookie: {cookie}\r\n"
                                   f"Referer: http://127.0.0.1:{SERVICE.port}/stammdaten/import\r\n"
                                   f"Content-Type: multipart/form-data; boundary=x\r\nContent-Length: {length}\r\n\r\n".encode())
                answer = b""
                while b"</html>" not in answer:
                    piece = connection.recv(65536)
                    if not piece:
                        break
                    answer += piece
            return answer.decode("utf-8", "replace")

        page = html.unescape(refused(keeper.cookie, 21 << 20))
        self.assertTrue(page.startswith("HTTP/1.1 413"), page[:100])
        self.assertIn('<nav>', page)
        self.assertIn('href="/stammdaten/import">← Zurück</a>', page)
        self.assertIn("Die Fotos als ZIP-Archiv im Feld „Fotos als ZIP-Archiv“ wählen", page)
        # Without a login: no menu, the way to the login, and why.
        page = html.unescape(refused("schwellwacht_sitzung=abgelaufen", 1 << 20))
        self.assertTrue(page.startswith("HTTP/1.1 413"), page[:100])
        self.assertNotIn('<nav>', page)
        self.assertIn('href="/anmelden"', page)
        self.assertIn("Die Anmeldung ist abgelaufen", page)


if __name__ == "__main__":
    unittest.main(verbosity=2)
