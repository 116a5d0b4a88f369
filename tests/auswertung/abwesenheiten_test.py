#!/usr/bin/python3
"""Absences in the web overview, over plain HTTP against the real service and the private
database: entered, ended and removed in the person's form (each on record), the absent
shown as "abwesend" on Heute, in the Auswertung and in the day's CSV and never counted as
untested, and absences imported from a CSV file with a preview that writes nothing until
it is confirmed."""

import csv
import datetime
import html
import io
import os
import re
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stammdaten_test as web  # noqa: E402
from service import VERWALTER, Service  # noqa: E402

SERVICE = None
# Heute is shared between users for this long (HeuteShareMs).
HEUTE_SHARED_S = 2.2


def setUpModule():
    global SERVICE
    SERVICE = Service("abwesenheiten").start()
    web.SERVICE = SERVICE


def tearDownModule():
    SERVICE.stop()


def day(offset):
    return SERVICE.today + datetime.timedelta(days=offset)


def german(date):
    return date.strftime("%d.%m.%Y")


def absences():
    return SERVICE.sql("SELECT ABWESENHEIT_ID, MITARBEITER_ID, VON, BIS, ART, INAKTIV FROM ABWESENHEITEN ORDER BY 1; "
                       "SELECT COUNT(*) FROM STAMMDATEN_PROTOKOLL;", SERVICE.db)


def clear_absences():
    SERVICE.sql("DELETE FROM ABWESENHEITEN;", SERVICE.db)


def add(browser, person, von, bis, art="Urlaub"):
    return browser.post("/stammdaten/abwesenheit", {"aktion": "neu", "mitarbeiter": str(person), "von": german(von),
                                                     "bis": german(bis), "art": art})


def buttons(browser, person):
    """{(absence id, aktion): fields of its button form} from the person's form."""
    body = browser.get(f"/stammdaten/person?id={person}")[2]
    found = {}
    for form in re.findall(r'<form class="inline".*?</form>', body, re.S):
        fields = {n: html.unescape(v) for n, v in re.findall(r'name="([^"]+)" value="([^"]*)"', form)}
        fields.pop("formular", None)
        found[(int(fields["id"]), fields["aktion"])] = fields
    return found


def protocol(person):
    return SERVICE.sql(f"SELECT BENUTZER, HERKUNFT, VORGANG, FELD, COALESCE(ALT, ''), NEU FROM STAMMDATEN_PROTOKOLL "
                       f"WHERE MITARBEITER_ID = {person} AND VORGANG = 'Abwesenheit' ORDER BY PROTOKOLL_ID", SERVICE.db)


class FormTest(unittest.TestCase):
    def setUp(self):
        clear_absences()

    def test_an_absence_is_added_ended_and_removed_each_on_record(self):
        keeper = web.Browser(VERWALTER)
        status, headers, body = add(keeper, 8, day(-2), day(3))
        self.assertEqual(status, 303, body)
        self.assertTrue(headers["Location"].startswith("/stammdaten/person?id=8"))
        aid = int(SERVICE.scalar("SELECT ABWESENHEIT_ID FROM ABWESENHEITEN WHERE MITARBEITER_ID = 8"))
        self.assertEqual(SERVICE.scalar(f"SELECT CONCAT(VON, ' ', BIS, ' ', ART, ' ', INAKTIV) FROM ABWESENHEITEN "
                                        f"WHERE ABWESENHEIT_ID = {aid}"), f"{day(-2)} {day(3)} Urlaub N")
        page = keeper.get("/stammdaten/person?id=8")[2]
        self.assertIn("heute abwesend", page)

        # Back today: the last day becomes yesterday.
        fields = buttons(keeper, 8)[(aid, "beenden")]
        self.assertEqual(keeper.post("/stammdaten/abwesenheit", fields)[0], 303)
        self.assertEqual(SERVICE.scalar(f"SELECT BIS FROM ABWESENHEITEN WHERE ABWESENHEIT_ID = {aid}"), str(day(-1)))
        self.assertNotIn((aid, "beenden"), buttons(keeper, 8))  # it no longer runs today

        # Entered by mistake: withdrawn, never deleted.
        fields = buttons(keeper, 8)[(aid, "entfernen")]
        self.assertEqual(keeper.post("/stammdaten/abwesenheit", fields)[0], 303)
        self.assertEqual(SERVICE.scalar(f"SELECT INAKTIV FROM ABWESENHEITEN WHERE ABWESENHEIT_ID = {aid}"), "J")
        self.assertIn("Keine Abwesenheit eingetragen.", keeper.get("/stammdaten/person?id=8")[2])

        lines = protocol(8).strip().split("\n")
        span = f"Urlaub {german(day(-2))} – "
        self.assertEqual(lines, [f"{VERWALTER}\tFormular\tAbwesenheit\tABWESENHEIT\t\t{span}{german(day(3))}",
                                 f"{VERWALTER}\tFormular\tAbwesenheit\tABWESENHEIT\t{span}{german(day(3))}\t{span}{german(day(-1))}",
                                 f"{VERWALTER}\tFormular\tAbwesenheit\tABWESENHEIT\t{span}{german(day(-1))}\tentfernt"])
        self.assertIn("Urlaub", keeper.get("/stammdaten/protokoll?id=8")[2])

    def test_wrong_changes_are_refused_with_a_reason_and_write_nothing(self):
        keeper = web.Browser(VERWALTER)
        self.assertEqual(add(keeper, 3, day(1), day(5))[0], 303)
        theirs = int(SERVICE.scalar("SELECT ABWESENHEIT_ID FROM ABWESENHEITEN WHERE MITARBEITER_ID = 3"))
        remove = buttons(keeper, 3)[(theirs, "entfernen")]
        before = absences()
        new = {"aktion": "neu", "mitarbeiter": "8", "von": german(day(0)), "bis": german(day(2)), "art": "Urlaub"}
        cases = (
            (dict(new, bis=german(day(-1))), 422, "liegt vor dem ersten"),
            (dict(new, art="Ferien"), 422, "„Ferien“ gibt es nicht"),
            (dict(new, von="31.02.2027"), 422, "erste Tag fehlt oder ist kein Datum"),
            (dict(new, mitarbeiter="3", von=german(day(5)), bis=german(day(9))), 422, "überschneidet sich mit"),
            (dict(new, mitarbeiter="3", von=german(day(1)), bis=german(day(5))), 422, "ist schon eingetragen"),
            (dict(new, mitarbeiter="1"), 404, "kein gültiger Mitarbeiter"),
            (dict(new, aktion="loeschen"), 422, "Unbekannte Aktion"),
            (dict(remove, mitarbeiter="8"), 422, "gibt es bei diesem Mitarbeiter nicht"),
            (dict(remove, version="alt"), 409, "inzwischen geändert"),
            (dict(remove, aktion="beenden"), 422, "läuft heute nicht"),
        )
        for fields, status, text in cases:
            with self.subTest(fields=fields):
                got, _, body = keeper.post("/stammdaten/abwesenheit", fields)
                self.assertEqual(got, status, body[-500:])
                self.assertIn(text, html.unescape(body))
        for token in (None, "0" * 64):
            self.assertEqual(keeper.post("/stammdaten/abwesenheit", new, token=token)[0], 403)
        self.assertEqual(web.Browser("koordinator").post("/stammdaten/abwesenheit", new)[0], 403)
        self.assertEqual(absences(), before)


def heute_counts(body, department):
    section = re.search(rf'<section class="abteilung" data-abteilung="{department}">.*?</section>', body, re.S).group(0)
    counts = {state: int(n) for state, n in re.findall(r'data-zustand="([a-z-]+)">(\d+)</span>', section.split("<table")[0])}
    rows = {html.unescape(name): html.unescape(state) for name, state in
            re.findall(r'<a href="/mitarbeiter\?id=\d+">([^<]*)</a></td><td class="zustand">([^<]*)</td>', section)}
    return counts, rows


class ReportsTest(unittest.TestCase):
    def setUp(self):
        clear_absences()

    def test_the_absent_are_named_and_never_counted_as_untested_until_their_absence_has_ended(self):
        # Dorn (Prüffeld) and O'Neill (Montage) are not tested today; Adler passed today.
        rows = [(8, day(-1), day(2), "krank", "N"),   # absent today
                (4, day(-5), day(-1), "Urlaub", "N"),   # ended yesterday: counted again
                (4, day(0), day(0), "Schulung", "J"),  # withdrawn: as if never entered
                (2, day(0), day(1), "Dienstreise", "N")]  # passed anyway
        SERVICE.sql("INSERT INTO ABWESENHEITEN (MITARBEITER_ID, VON, BIS, ART, INAKTIV) VALUES "
                    + ", ".join(f"({p}, '{v}', '{b}', '{a}', '{i}')" for p, v, b, a, i in rows) + ";", SERVICE.db)
        time.sleep(HEUTE_SHARED_S)
        # "krank" is health data: a Leser sees "abwesend" with the last day, only a Verwalter
        # (who keeps the absences) the kind. The Verwalter looks first, so a Leser's Heute
        # made within the same moment would show a shared picture with the kind if one were shared.
        for user, kind in ((VERWALTER, "krank "), ("koordinator", "")):
            with self.subTest(user=user):
                reader = web.Browser(user)
                body = reader.get("/")[2]
                counts, states = heute_counts(body, "Prüffeld")
                self.assertEqual(counts, {"bestanden": 1, "nicht-bestanden": 0, "nicht-getestet": 0, "abwesend": 1})
                self.assertEqual(states["Dorn, Dieter"], f"abwesend ({kind}bis {german(day(2))})")
                self.assertIn("von 1 bestanden", re.search(r'data-abteilung="Prüffeld">.*?</p>', body, re.S).group(0))
                counts, states = heute_counts(body, "Montage")
                self.assertEqual(counts, {"bestanden": 1, "nicht-bestanden": 1, "nicht-getestet": 1})
                self.assertEqual(states['<script>alert(1)</script>, O"Neill'], "nicht getestet")
                self.assertEqual(states["Adler, Anna"], "bestanden")
                self.assertEqual(states["Berg, Bernd"], "nur nicht bestanden")
                self.assertIn('data-zustand="nicht-getestet">1</span> nicht getestet · '
                              '<span class="zahl abwesend" data-zustand="abwesend">1</span> abwesend',
                              re.search(r'id="gesamt">.*?</p>', body, re.S).group(0))
                self.assertEqual("krank" in reader.get("/heute/inhalt")[2], bool(kind))

                # The day's CSV says the same; its column of the kind only for a Verwalter.
                status, headers, data = reader.get("/heute.csv")
                self.assertEqual(status, 200)
                self.assertIn("attachment", headers["Content-Disposition"])
                table = list(csv.DictReader(io.StringIO(data.lstrip("\ufeff")), delimiter=";"))
                states = {r["Nachname"]: r["Zustand"] for r in table}
                self.assertEqual(states["Dorn"], "abwesend")
                self.assertEqual(states["Berg"], "nur nicht bestanden")
                self.assertEqual(states["Adler"], "bestanden")
                self.assertEqual(sum(1 for r in table if r["Zustand"] == "nicht getestet"), 1)
                dorn = next(r for r in table if r["Nachname"] == "Dorn")
                self.assertEqual(dorn["Abwesend bis"], german(day(2)))
                self.assertEqual(dorn.get("Abwesend (Art)"), "krank" if kind else None)
                self.assertEqual("krank" in data, bool(kind))

                # The Auswertung lists the absent apart and does not count them.
                page = reader.get("/auswertung?tage=1")[2]
                without = re.search(r'<table id="ohne">.*?</table>', page, re.S).group(0)
                apart = re.search(r'<table id="ohne-abwesend">.*?</table>', page, re.S).group(0)
                self.assertNotIn("Dorn", without)
                self.assertIn("O&quot;Neill", without)
                self.assertIn("Dorn", apart)
                self.assertIn(f"abwesend ({kind}bis {german(day(2))})", apart)
                self.assertEqual("krank" in page, bool(kind))
                self.assertEqual(re.search(r'data-summe="abwesend">(\d+)<', page).group(1), "1")
                self.assertEqual(int(re.search(r'data-summe="ohne">(\d+)<', page).group(1)), without.count("<tr>") - 1)


def csv_file(lines, encoding="utf-8", separator=";"):
    return ("\r\n".join(separator.join(cells) for cells in lines) + "\r\n").encode(encoding)


def preview(browser, data, filename="abwesenheiten.csv"):
    content_type, body = web.multipart({"formular": browser.token, "schritt": "vorschau"}, {"datei": (filename, data)})
    return web.request("/stammdaten/abwesenheiten", data=body, cookie=browser.cookie, headers={"Content-Type": content_type})


def confirm_fields(body):
    form = re.search(r'<form[^>]*id="bestaetigen".*?</form>', body, re.S).group(0)
    fields = {n: html.unescape(v) for n, v in re.findall(r'name="([^"]+)" value="([^"]*)"', form)}
    fields.pop("formular", None)
    return fields


def preview_counts(body):
    return tuple(int(re.search(rf'data-anzahl="{kind}">(\d+)<', body).group(1)) for kind in ("neu", "bekannt", "abgelehnt"))


class ImportTest(unittest.TestCase):
    def setUp(self):
        clear_absences()

    def file(self):
        """Windows-1252 with commas, as a German Excel saves it: three good lines, six bad ones."""
        return csv_file([
            ["Personalnummer", "von", "bis", "Art"],
            ["1002", german(day(0)), german(day(4)), "Urlaub"],
            ["1003", str(day(10)), str(day(12)), "KRANK"],
            ["1007", german(day(1)), german(day(1)), '"Schulung"'],
            ["9999", german(day(0)), german(day(1)), "Urlaub"],
            ['"=HYPERLINK(""http://x.invalid"",""<b>x</b>"")"', german(day(0)), german(day(1)), "Urlaub"],
            ["1008", "31.02.2027", german(day(1)), "Urlaub"],
            ["1008", german(day(3)), german(day(1)), "Urlaub"],
            ["1008", german(day(0)), german(day(1)), "Fortbildung für alle"],
            ["1007", german(day(0)), german(day(2)), "Dienstreise"],  # overlaps the line before for 1007
        ], encoding="cp1252", separator=",")

    def test_a_file_is_previewed_written_only_when_confirmed_and_a_second_run_adds_nothing(self):
        keeper = web.Browser(VERWALTER)
        before = absences()
        status, _, body = preview(keeper, self.file())
        self.assertEqual(status, 200, body[-800:])
        self.assertEqual(preview_counts(body), (3, 0, 6))
        text = html.unescape(body)
        for reason in ("„9999“ gehört niemandem", "„31.02.2027“ ist kein Datum", "liegt vor dem ersten",
                       "„Fortbildung für alle“ gibt es nicht", "überschneidet sich mit „Schulung"):
            self.assertIn(reason, text)
        self.assertIn("&lt;b&gt;x&lt;/b&gt;", body)  # a hostile cell is shown as text
        self.assertNotIn("<b>x</b>", body)
        self.assertEqual(absences(), before)  # the preview writes nothing

        status, headers, body = keeper.post("/stammdaten/abwesenheiten", confirm_fields(body))
        self.assertEqual(status, 303, body[-800:])
        self.assertIn("eingetragen=3", headers["Location"])
        rows = SERVICE.sql("SELECT MITARBEITER_ID, VON, BIS, ART FROM ABWESENHEITEN WHERE INAKTIV = 'N' ORDER BY MITARBEITER_ID",
                           SERVICE.db).strip().split("\n")
        self.assertEqual(rows, [f"2\t{day(0)}\t{day(4)}\tUrlaub", f"3\t{day(10)}\t{day(12)}\tkrank",
                                f"7\t{day(1)}\t{day(1)}\tSchulung"])
        self.assertEqual(SERVICE.scalar("SELECT COUNT(*) FROM STAMMDATEN_PROTOKOLL WHERE HERKUNFT = 'Import' "
                                        f"AND BENUTZER = '{VERWALTER}' AND VORGANG = 'Abwesenheit'"), "3")

        # The same file again: nothing new, nothing to confirm.
        after = absences()
        status, _, body = preview(keeper, self.file())
        self.assertEqual(preview_counts(body), (0, 3, 6))
        self.assertNotIn('id="bestaetigen"', body)
        self.assertEqual(absences(), after)

    def test_a_confirmation_that_no_longer_matches_the_database_writes_nothing(self):
        keeper = web.Browser(VERWALTER)
        body = preview(keeper, csv_file([["Personalnummer", "von", "bis", "Art"],
                                         ["1002", german(day(0)), german(day(4)), "Urlaub"],
                                         ["1003", german(day(0)), german(day(4)), "Urlaub"]]))[2]
        self.assertEqual(preview_counts(body), (2, 0, 0))
        fields = confirm_fields(body)
        # Meanwhile someone enters one of them by hand.
        self.assertEqual(add(keeper, 3, day(2), day(2), "krank")[0], 303)
        before = absences()
        status, _, body = keeper.post("/stammdaten/abwesenheiten", fields)
        self.assertEqual(status, 409)
        self.assertIn("es wurde nichts eingetragen", body)
        self.assertEqual(preview_counts(body), (1, 0, 1))
        self.assertEqual(absences(), before)

    def test_files_that_cannot_be_read_say_why(self):
        keeper = web.Browser(VERWALTER)
        cases = ((csv_file([["Nummer", "von", "bis"], ["1002", "1.1.2027", "2.1.2027"]]), "fehlt: Personalnummer, Art"),
                 (csv_file([["Personalnummer", "von", "bis", "Art"]]), "keine Zeilen"),
                 (b"\x89PNG\r\n\x1a\n\x00\x00", "fehlt: Personalnummer"))
        for data, text in cases:
            with self.subTest(text=text):
                status, _, body = preview(keeper, data)
                self.assertEqual(status, 422)
                self.assertIn(text, html.unescape(body))
        self.assertEqual(web.Browser("koordinator").get("/stammdaten/abwesenheiten")[0], 403)


if __name__ == "__main__":
    unittest.main(verbosity=2)
