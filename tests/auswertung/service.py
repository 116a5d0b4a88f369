"""A running schwellwacht-auswertung for the tests: its own database on the private
server that the CTest fixture started (SCHWELLWACHT_TEST_DB), filled with known data,
read through a read-only user with the grants of the guide, and known users: readers,
one Verwalter (VERWALTER) who keeps the master data through a second database user with
the master-data grants of the guide, and one user of the role Datenschutz (DATENSCHUTZ)."""

import datetime
import os
import re
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

PASSWORD = "richtig-geheim-1"
USERS = ("koordinator", "gesperrt", "pruefer", "schichtleiter")
VERWALTER = "verwalterin"
# The role that sees the access log and nothing else.
DATENSCHUTZ = "datenschutz"


def read_env(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            values[key] = value
    return values


def sql_text(value):
    return "'" + value.replace("\\", "\\\\").replace("'", "\\'") + "'"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_past_midnight():
    # "Today" must not change between seeding and checking.
    now = datetime.datetime.now()
    left = (datetime.datetime.combine(now.date() + datetime.timedelta(days=1), datetime.time()) - now).total_seconds()
    if left < 120:
        time.sleep(left + 2)


class Service:
    """Known data: see seed(). Attributes: base, ids (name -> employee id), db."""

    def __init__(self, tag, dienst="", datenbank="", sections=""):
        self.env = read_env(os.environ["SCHWELLWACHT_TEST_DB"])
        self.bin = os.environ.get("SCHWELLWACHT_BIN_DIR", os.path.join(ROOT, "build", "bin"))
        self.db = f"TEST_WEB_{tag.upper()}_{os.getpid()}"
        self.reader = f"ausw_{tag.lower()}_{os.getpid()}"[:32]
        self.keeper = f"pfl_{tag.lower()}_{os.getpid()}"[:32]
        self.folder = tempfile.mkdtemp(prefix="schwellwacht-auswertung-")
        self.process = None
        self.ids = {}
        # Extra lines for the [Dienst] and [Datenbank] sections of the settings.
        self.dienst = dienst
        self.datenbank = datenbank
        # Whole sections more ("[Meldungen]\n...").
        self.sections = sections
        # HTTPS: the SSL context that trusts the service's certificate (its [Dienst] names it).
        self.ssl_context = None

    # -- database ---------------------------------------------------------------
    def sql(self, text, database=None):
        command = ["mariadb", "--no-defaults", f"--socket={self.env['DB_SOCKET']}", "-uroot", "-N", "-B"]
        if database:
            command.append(database)
        result = subprocess.run(command, input=text, capture_output=True, text=True, check=False)
        if result.returncode != 0:
            raise RuntimeError(f"SQL fehlgeschlagen: {result.stderr}\n{text[:400]}")
        return result.stdout

    def schema_tool(self, *args):
        command = [os.path.join(self.bin, "schwellwacht-datenbank"), "--socket", self.env["DB_SOCKET"], "--benutzer", "root",
                   "--datenbank", self.db, *args]
        result = subprocess.run(command, capture_output=True, text=True, check=False)
        if result.returncode != 0:
            raise RuntimeError(f"schwellwacht-datenbank {' '.join(args)} fehlgeschlagen: {result.stderr}")
        return result.stdout

    def scalar(self, text):
        return self.sql(text, self.db).strip()

    def seed(self):
        wait_past_midnight()
        today = datetime.date.today()
        yesterday = today - datetime.timedelta(days=1)
        self.today = today
        self.sql(f"CREATE DATABASE `{self.db}` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;")
        self.schema_tool("create")
        rows = ["INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG_ID, ABTEILUNG, INAKTIV) VALUES "
                "(2, 'Montage', 'N'), (3, 'Prüffeld', 'N'), (4, 'Alt', 'J');"]
        # (id, surname, first name, department, inactive, takes the test, last pass)
        employees = [
            (1, "Administrator", "", 2, "N", "J", None),
            (2, "Adler", "Anna", 2, "N", "J", f"{today} 07:00:00"),
            (3, "Berg", "Bernd", 2, "N", "J", f"{yesterday - datetime.timedelta(days=3)} 08:00:00"),
            (4, "<script>alert(1)</script>", 'O"Neill', 2, "N", "J", f"{yesterday} 09:00:00"),
            (5, "Ehemalig", "Emil", 2, "J", "J", f"{today} 06:00:00"),
            (6, "Frei", "Fritz", 2, "N", "N", None),
            (7, "Cramer", "Carla", 3, "N", "J", f"{today} 00:01:00"),
            (8, "Dorn", "Dieter", 3, "N", "J", None),
            (9, "Gestern", "Gerd", 4, "N", "J", f"{today} 08:00:00"),
            (10, "Unter_Strich", "Ulla", 4, "N", "J", None),
        ]
        for (eid, surname, first, dept, inactive, esd, last) in employees:
            rows.append(f"INSERT INTO KONTAKTDATEN (KONTAKTDATEN_ID, NACHNAME, VORNAME, MITARBEITER) "
                        f"VALUES ({eid}, {sql_text(surname)}, {sql_text(first)}, 'J');")
            rows.append(f"INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, ABTEILUNG_ID, LOGINNAME, PERSONALNUMMER, "
                        f"INAKTIV, ESD_MESSUNG, DATUM_ESD_MESSUNG) VALUES ({eid}, {eid}, {dept}, 'login{eid}', '{1000 + eid}', "
                        f"'{inactive}', '{esd}', {sql_text(last) if last else 'NULL'});")
            self.ids[surname] = eid

        def verdict(when, eid, name, left, right, strap, code, ok):
            rows.append("INSERT INTO ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERT_SCHUH_L, "
                        "MESSWERT_SCHUH_R, MESSWERT_ARMBAND, FEHLERCODE, MESSWERTE_OK) VALUES "
                        f"({sql_text(when)}, {eid}, {sql_text(name)}, {sql_text(left)}, {sql_text(right)}, "
                        f"{sql_text(strap)}, {sql_text(code)}, '{ok}');")

        # Today: Adler failed then passed, Berg failed only, Cramer passed just after midnight.
        verdict(f"{today} 06:59:00", 2, "login2", " OVR", " 2.0E6", " 1.1E6", " 8", "N")
        verdict(f"{today} 07:00:00", 2, "login2", " 1.5E6", " 2.0E6", " 1.1E6", "", "J")
        verdict(f"{today} 07:10:00", 3, "login3", " 1.2E6", " 3.0E8", " 5.0E5", " 36", "N")
        verdict(f"{today} 00:01:00", 7, "login7", " 1.0E6", " 1.0E6", " 1.0E6", "", "J")
        # Not listed, though measured today.
        verdict(f"{today} 06:00:00", 5, "login5", " 1.0E6", " 1.0E6", " 1.0E6", "", "J")
        verdict(f"{today} 08:00:00", 9, "login9", " 1.0E6", " 1.0E6", " 1.0E6", "", "J")
        # Yesterday: the employee whose name is markup passed.
        verdict(f"{yesterday} 09:00:00", 4, "login4", " 9.0E5", " 8.0E5", " 1.2E6", "", "J")
        # Berg's history over the last ten days, every third one failed (left shoe too high).
        for back in range(1, 11):
            day = today - datetime.timedelta(days=back)
            failed = back % 3 == 0
            verdict(f"{day} 08:00:00", 3, "login3", f" {1.0 + back / 10:.1f}E6", " 2.0E6", " 1.0E6",
                    " 8" if failed else "", "N" if failed else "J")
        # Names a guest typed that a spreadsheet would take for formulas.
        for i, typed in enumerate(['=HYPERLINK("http://example.invalid","x")', "+49 123", "-1+1", "@SUMME(A1)"]):
            verdict(f"{yesterday} 10:0{i}:00", 8, typed, " 1.0E6", " 1.0E6", " 1.0E6", " 1", "N")
        self.sql("\n".join(rows), self.db)

        self.reader_password = "lese-" + os.urandom(8).hex()
        self.grant_reader()
        self.keeper_password = "pflege-" + os.urandom(8).hex()
        self.sql(f"CREATE USER '{self.keeper}'@'127.0.0.1' IDENTIFIED BY '{self.keeper_password}';")
        self.sql(self.schema_tool("grants", "verwaltung", "127.0.0.1", self.keeper))

    def grant_reader(self):
        """The read-only user with the grants of the guide: from schwellwacht-datenbank."""
        host = "127.0.0.1"
        self.sql(f"CREATE USER '{self.reader}'@'{host}' IDENTIFIED BY '{self.reader_password}';")
        self.sql(self.schema_tool("grants", "auswertung", host, self.reader))

    def cut_off_reader(self):
        """The database turns the service away: its user is gone, its open links are killed."""
        self.sql(f"DROP USER '{self.reader}'@'127.0.0.1';")
        for link in self.sql(f"SELECT ID FROM information_schema.PROCESSLIST WHERE USER = '{self.reader}'").split():
            self.sql(f"KILL CONNECTION {link};")

    # -- service ----------------------------------------------------------------
    def start(self):
        self.seed()
        self.port = free_port()
        self.settings = os.path.join(self.folder, "Auswertung.ini")
        with open(os.open(self.settings, os.O_WRONLY | os.O_CREAT, 0o600), "w", encoding="utf-8") as f:
            f.write(f"[Dienst]\nAdresse=127.0.0.1\nPort={self.port}\n{self.dienst}\n[Datenbank]\nServer=127.0.0.1\n"
                    f"Port={self.env['DB_PORT']}\nDatenbank={self.db}\nBenutzer={self.reader}\n"
                    f"Passwort={self.reader_password}\n{self.datenbank}\n"
                    f"[Stammdaten]\nBenutzer={self.keeper}\nPasswort={self.keeper_password}\n{self.sections}\n")
        program = os.path.join(self.bin, "schwellwacht-auswertung")
        for user in USERS:
            subprocess.run([program, "--einstellungen", self.settings, "--benutzer", user, "--passwort-stdin"],
                           input=PASSWORD + "\n", text=True, check=True, capture_output=True)
        for user, role in ((VERWALTER, "verwalter"), (DATENSCHUTZ, "datenschutz")):
            subprocess.run([program, "--einstellungen", self.settings, "--benutzer", user, "--rolle", role,
                            "--passwort-stdin"], input=PASSWORD + "\n", text=True, check=True, capture_output=True)
        self.log = open(os.path.join(self.folder, "service.log"), "w", encoding="utf-8")
        return self.run()

    def run(self):
        """Starts the program (again) on the settings and database it has; its log goes on."""
        program = os.path.join(self.bin, "schwellwacht-auswertung")
        self.process = subprocess.Popen([program, "--einstellungen", self.settings], stdout=self.log, stderr=subprocess.STDOUT)
        self.base = f"{'https' if self.ssl_context else 'http'}://127.0.0.1:{self.port}"
        for _ in range(100):
            try:
                urllib.request.urlopen(self.base + "/anmelden", timeout=2, context=self.ssl_context).read()
                return self
            except (urllib.error.URLError, ConnectionError):
                if self.process.poll() is not None:
                    break
                time.sleep(0.1)
        raise RuntimeError("Der Dienst ist nicht gestartet: " + open(self.log.name, encoding="utf-8").read())

    def login_form(self):
        """The login page's token and its cookie as a browser gets them: (cookie "name=value",
        token). Any login may send them back together."""
        with urllib.request.urlopen(self.base + "/anmelden", timeout=30, context=self.ssl_context) as response:
            page = response.read().decode("utf-8")
            cookie = response.headers["Set-Cookie"].split(";")[0]
        return cookie, re.search(r'name="anmeldung" value="([0-9a-f]+)"', page).group(1)

    def login_body(self, user, password, **more):
        """The body of a login form with the page's token; the cookie to send with it is
        self.login_cookie."""
        if not getattr(self, "login_cookie", None):
            self.login_cookie, self.login_token = self.login_form()
        return urllib.parse.urlencode({"anmeldung": self.login_token, "name": user, "passwort": password, **more})

    def resident_kb(self):
        """The service's resident memory in KiB."""
        with open(f"/proc/{self.process.pid}/status", encoding="utf-8") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise RuntimeError("VmRSS fehlt")

    def open_descriptors(self):
        return len(os.listdir(f"/proc/{self.process.pid}/fd"))

    def log_text(self):
        with open(self.log.name, encoding="utf-8") as f:
            return f.read()

    def halt(self):
        """Ends the program as systemd does (SIGTERM); database and files stay."""
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def stop(self):
        self.halt()
        if getattr(self, "log", None):
            self.log.close()
        try:
            self.sql(f"DROP DATABASE IF EXISTS `{self.db}`; DROP USER IF EXISTS '{self.reader}'@'127.0.0.1'; "
                     f"DROP USER IF EXISTS '{self.keeper}'@'127.0.0.1';")
        finally:
            subprocess.run(["rm", "-rf", self.folder], check=False)
