<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL" sourcelanguage="de">
<context>
    <name>BadgeMatch</name>
    <message>
        <source>Ausweis unbekannt</source>
        <translation>Karta nieznana</translation>
    </message>
    <message>
        <source>Ausweis nicht eindeutig</source>
        <translation>Karta niejednoznaczna</translation>
    </message>
    <message>
        <source>Ausweis kann nicht geprüft werden</source>
        <translation>Nie można sprawdzić karty</translation>
    </message>
    <message>
        <source>Ausweis nicht gelesen</source>
        <translation>Karta nie została odczytana</translation>
    </message>
    <message>
        <source>Diese Ausweisnummer ist keinem Mitarbeiter zugeordnet. Bitte tippen Sie auf Ihr Foto.</source>
        <translation>Ten numer karty nie jest przypisany do żadnego pracownika. Proszę dotknąć swojego zdjęcia.</translation>
    </message>
    <message>
        <source>Diese Ausweisnummer ist mehreren Mitarbeitern zugeordnet. Bitte tippen Sie auf Ihr Foto und verständigen Sie einen Administrator.</source>
        <translation>Ten numer karty jest przypisany do kilku pracowników. Proszę dotknąć swojego zdjęcia i powiadomić administratora.</translation>
    </message>
    <message>
        <source>Die Datenbank ist nicht erreichbar. Bitte tippen Sie auf Ihr Foto.</source>
        <translation>Baza danych jest niedostępna. Proszę dotknąć swojego zdjęcia.</translation>
    </message>
    <message>
        <source>Die gelesene Nummer ist länger als 50 Zeichen und kann keine Ausweisnummer sein. Bitte tippen Sie auf Ihr Foto und verständigen Sie einen Administrator.</source>
        <translation>Odczytany numer ma więcej niż 50 znaków i nie może być numerem karty. Proszę dotknąć swojego zdjęcia i powiadomić administratora.</translation>
    </message>
</context>
<context>
    <name>TDoorOnPass</name>
    <message>
        <source>Gültig bis %1 – Tür offen</source>
        <translation>Ważne do %1 – drzwi otwarte</translation>
    </message>
</context>
<context>
    <name>TFMain</name>
    <message>
        <source>Seite %1 / %2</source>
        <translation>Strona %1 / %2</translation>
    </message>
</context>
<context>
    <name>TFMessung</name>
    <message>
        <source>Schuh-Test</source>
        <translation>Test obuwia</translation>
    </message>
    <message>
        <source>Bitte mit beiden Füssen auf die Messplatte stehen und die</source>
        <translation>Proszę stanąć obiema stopami na płycie,</translation>
    </message>
    <message>
        <source>RECHTE Taste drücken und gedrückt halten!</source>
        <translation>nacisnąć PRAWY przycisk i go przytrzymać!</translation>
    </message>
    <message>
        <source>Das Testgerät ist nicht verbunden. Bitte das Kabel des Testgeräts prüfen – die Station verbindet sich von selbst wieder.</source>
        <translation>Tester nie jest podłączony. Proszę sprawdzić kabel testera – stacja połączy się ponownie sama.</translation>
    </message>
    <message>
        <source>Hinweis!</source>
        <translation>Uwaga!</translation>
    </message>
    <message>
        <source>Bitte Name/Kürzel eingeben und mit der ENTER-Taste abschliessen.</source>
        <translation>Proszę wpisać nazwisko lub inicjały i zatwierdzić klawiszem ENTER.</translation>
    </message>
    <message>
        <source>Messungen werden nur erfasst, wenn zuvor ein Name angegeben wurde!</source>
        <translation>Pomiary są zapisywane tylko po wcześniejszym podaniu nazwiska!</translation>
    </message>
    <message>
        <source>Name und Vorname</source>
        <translation>Nazwisko i imię</translation>
    </message>
    <message>
        <source>Name oder Kürzel</source>
        <translation>Nazwisko/inicjały</translation>
    </message>
    <message>
        <source>Einen Moment bitte …</source>
        <translation>Chwileczkę …</translation>
    </message>
    <message>
        <source>Es wird keine Messung gespeichert. Bitte wenden Sie sich an einen Administrator.</source>
        <translation>Pomiar nie zostanie zapisany. Proszę zwrócić się do administratora.</translation>
    </message>
    <message>
        <source>Die Verbindung zum Testgerät konnte nicht hergestellt werden.</source>
        <translation>Nie udało się nawiązać połączenia z testerem.</translation>
    </message>
    <message>
        <source>Ev. stimmt die COM-Port Einstellung &quot;COM %1&quot; in der INI-Datei nicht.</source>
        <translation>Być może ustawienie portu &quot;COM %1&quot; w pliku INI jest błędne.</translation>
    </message>
    <message>
        <source>PIN ändern</source>
        <translation>Zmień PIN</translation>
    </message>
</context>
<context>
    <name>TFehlermeldung</name>
    <message>
        <source>Es ist ein Fehler aufgetreten!</source>
        <translation>Wystąpił błąd!</translation>
    </message>
    <message>
        <source>Fehlercode:</source>
        <translation>Kod błędu:</translation>
    </message>
</context>
<context>
    <name>TMeasuredPerson</name>
    <message>
        <source>Die Datenbank ist nicht erreichbar, der Eintrag %1 kann nicht geladen werden.</source>
        <translation>Baza danych jest niedostępna, nie można wczytać wpisu %1.</translation>
    </message>
    <message>
        <source>Der Eintrag %1 wurde in der Datenbank nicht eindeutig gefunden.</source>
        <translation>Wpisu %1 nie znaleziono w bazie danych jednoznacznie.</translation>
    </message>
    <message>
        <source>Für %1 %2 ist kein Anmeldename eingetragen.</source>
        <translation>Dla %1 %2 nie wpisano nazwy logowania.</translation>
    </message>
</context>
<context>
    <name>TMeasurementStore</name>
    <message>
        <source>Die Messung wurde lokal gespeichert und wird nachgetragen, sobald die Datenbank wieder erreichbar ist.</source>
        <translation>Pomiar zapisano lokalnie; trafi do bazy danych, gdy tylko będzie ona znowu dostępna.</translation>
    </message>
    <message>
        <source>Die Messung konnte noch nicht gespeichert werden; die Station versucht es weiter. Bitte die Station nicht ausschalten und den Fehler melden.</source>
        <translation>Nie udało się jeszcze zapisać pomiaru; stacja próbuje dalej. Proszę nie wyłączać stacji i zgłosić błąd.</translation>
    </message>
    <message>
        <source>Die Datenbank hat die Messung abgelehnt. Sie wurde für einen Administrator aufbewahrt; bitte melden Sie den Fehler.</source>
        <translation>Baza danych odrzuciła pomiar. Został zachowany dla administratora; proszę zgłosić błąd.</translation>
    </message>
    <message>
        <source>Die Messung konnte nicht gespeichert werden. Bitte wiederholen Sie die Messung und melden Sie den Fehler.</source>
        <translation>Nie udało się zapisać pomiaru. Proszę powtórzyć pomiar i zgłosić błąd.</translation>
    </message>
</context>
<context>
    <name>TPhotoGrid</name>
    <message>
        <source>Wird gespeichert …</source>
        <translation>Zapisywanie …</translation>
    </message>
</context>
<context>
    <name>TTesterProtocol</name>
    <message>
        <source>TBD (??)</source>
        <translation>TBD (??)</translation>
    </message>
    <message>
        <source>Messspannung fehlerhaft</source>
        <translation>Błędne napięcie pomiarowe</translation>
    </message>
    <message>
        <source>Schuh Rechts: Widerstand zu hoch</source>
        <translation>Prawy but: za wysoka rezystancja</translation>
    </message>
    <message>
        <source>Schuh Rechts: Widerstand zu tief</source>
        <translation>Prawy but: za niska rezystancja</translation>
    </message>
    <message>
        <source>Schuh Links: Widerstand zu hoch</source>
        <translation>Lewy but: za wysoka rezystancja</translation>
    </message>
    <message>
        <source>Schuh Links: Widerstand zu tief</source>
        <translation>Lewy but: za niska rezystancja</translation>
    </message>
    <message>
        <source>Handgelenkband: Widerstand zu hoch</source>
        <translation>Opaska na nadgarstek: za wysoka rezystancja</translation>
    </message>
    <message>
        <source>Handgelenkband: Widerstand zu tief)</source>
        <translation>Opaska na nadgarstek: za niska rezystancja</translation>
    </message>
    <message>
        <source>Bitte länger gedrückt halten!</source>
        <translation>Proszę dłużej przytrzymać przycisk!</translation>
    </message>
    <message>
        <source>Die Taste wurde zuwenig lange gedrückt!</source>
        <translation>Przycisk był przytrzymany zbyt krótko!</translation>
    </message>
    <message>
        <source>Bitte halten Sie die Taste für mindestens 2 Sekunden gedrückt!</source>
        <translation>Proszę przytrzymać przycisk wciśnięty przez co najmniej 2 sekundy!</translation>
    </message>
</context>
<context>
    <name>TPinCheck</name>
    <message>
        <source>Bitte PIN eingeben</source>
        <translation>Proszę wpisać PIN</translation>
    </message>
    <message>
        <source>Neue PIN eingeben (4 bis 8 Ziffern)</source>
        <translation>Wpisz nowy PIN (4 do 8 cyfr)</translation>
    </message>
    <message>
        <source>Neue PIN wiederholen</source>
        <translation>Powtórz nowy PIN</translation>
    </message>
    <message>
        <source>Eine PIN hat 4 bis 8 Ziffern.</source>
        <translation>PIN ma od 4 do 8 cyfr.</translation>
    </message>
    <message>
        <source>Falsche PIN. Noch zwei Versuche, dann eine Minute Wartezeit.</source>
        <translation>Błędny PIN. Jeszcze dwie próby, potem minuta oczekiwania.</translation>
    </message>
    <message>
        <source>Falsche PIN. Noch ein Versuch, dann eine Minute Wartezeit.</source>
        <translation>Błędny PIN. Jeszcze jedna próba, potem minuta oczekiwania.</translation>
    </message>
    <message>
        <source>Bitte PIN erneut eingeben.</source>
        <translation>Proszę ponownie wpisać PIN.</translation>
    </message>
    <message>
        <source>Dreimal falsche PIN. Bitte warten: noch %1 s.</source>
        <translation>Trzy razy błędny PIN. Proszę czekać: jeszcze %1 s.</translation>
    </message>
    <message>
        <source>Die beiden Eingaben waren verschieden. Bitte noch einmal.</source>
        <translation>Oba wpisy się różnią. Proszę spróbować jeszcze raz.</translation>
    </message>
    <message>
        <source>Die PIN wird gespeichert …</source>
        <translation>Zapisywanie PIN-u …</translation>
    </message>
    <message>
        <source>Die neue PIN gilt ab sofort.</source>
        <translation>Nowy PIN obowiązuje od teraz.</translation>
    </message>
    <message>
        <source>Die PIN konnte nicht gespeichert werden. Die bisherige PIN gilt weiter.</source>
        <translation>Nie udało się zapisać PIN-u. Dotychczasowy PIN nadal obowiązuje.</translation>
    </message>
    <message>
        <source>Die PIN konnte nicht gespeichert werden (Datenbank nicht erreichbar). Die bisherige PIN gilt weiter.</source>
        <translation>Nie udało się zapisać PIN-u (baza danych niedostępna). Dotychczasowy PIN nadal obowiązuje.</translation>
    </message>
</context>
<context>
    <name>TPinPad</name>
    <message>
        <source>Löschen</source>
        <translation>Usuń</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Zatwierdź</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Anuluj</translation>
    </message>
</context>
</TS>
