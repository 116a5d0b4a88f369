<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="de">
<context>
    <name>BadgeMatch</name>
    <message>
        <source>Ausweis unbekannt</source>
        <translation>Badge not recognised</translation>
    </message>
    <message>
        <source>Ausweis nicht eindeutig</source>
        <translation>Badge not unique</translation>
    </message>
    <message>
        <source>Ausweis kann nicht geprüft werden</source>
        <translation>Badge cannot be checked</translation>
    </message>
    <message>
        <source>Ausweis nicht gelesen</source>
        <translation>Badge not read</translation>
    </message>
    <message>
        <source>Diese Ausweisnummer ist keinem Mitarbeiter zugeordnet. Bitte tippen Sie auf Ihr Foto.</source>
        <translation>This badge number is not assigned to any employee. Please tap your photo.</translation>
    </message>
    <message>
        <source>Diese Ausweisnummer ist mehreren Mitarbeitern zugeordnet. Bitte tippen Sie auf Ihr Foto und verständigen Sie einen Administrator.</source>
        <translation>This badge number is assigned to more than one employee. Please tap your photo and inform an administrator.</translation>
    </message>
    <message>
        <source>Die Datenbank ist nicht erreichbar. Bitte tippen Sie auf Ihr Foto.</source>
        <translation>The database cannot be reached. Please tap your photo.</translation>
    </message>
    <message>
        <source>Die gelesene Nummer ist länger als 50 Zeichen und kann keine Ausweisnummer sein. Bitte tippen Sie auf Ihr Foto und verständigen Sie einen Administrator.</source>
        <translation>The number read is longer than 50 characters and cannot be a badge number. Please tap your photo and inform an administrator.</translation>
    </message>
</context>
<context>
    <name>TDoorOnPass</name>
    <message>
        <source>Gültig bis %1 – Tür offen</source>
        <translation>Valid until %1 – door open</translation>
    </message>
</context>
<context>
    <name>TFMain</name>
    <message>
        <source>Seite %1 / %2</source>
        <translation>Page %1 / %2</translation>
    </message>
</context>
<context>
    <name>TFMessung</name>
    <message>
        <source>Schuh-Test</source>
        <translation>Shoe test</translation>
    </message>
    <message>
        <source>Bitte mit beiden Füssen auf die Messplatte stehen und die</source>
        <translation>Please stand on the plate with both feet,</translation>
    </message>
    <message>
        <source>RECHTE Taste drücken und gedrückt halten!</source>
        <translation>then press and hold the RIGHT button!</translation>
    </message>
    <message>
        <source>Das Testgerät ist nicht verbunden. Bitte das Kabel des Testgeräts prüfen – die Station verbindet sich von selbst wieder.</source>
        <translation>The tester is not connected. Please check the tester&apos;s cable – the station reconnects by itself.</translation>
    </message>
    <message>
        <source>Hinweis!</source>
        <translation>Note!</translation>
    </message>
    <message>
        <source>Bitte Name/Kürzel eingeben und mit der ENTER-Taste abschliessen.</source>
        <translation>Please enter your name or initials and finish with the ENTER key.</translation>
    </message>
    <message>
        <source>Messungen werden nur erfasst, wenn zuvor ein Name angegeben wurde!</source>
        <translation>Measurements are only recorded after a name has been entered!</translation>
    </message>
    <message>
        <source>Name und Vorname</source>
        <translation>Surname and first name</translation>
    </message>
    <message>
        <source>Name oder Kürzel</source>
        <translation>Name or initials</translation>
    </message>
    <message>
        <source>Einen Moment bitte …</source>
        <translation>One moment, please …</translation>
    </message>
    <message>
        <source>Es wird keine Messung gespeichert. Bitte wenden Sie sich an einen Administrator.</source>
        <translation>No measurement will be stored. Please contact an administrator.</translation>
    </message>
    <message>
        <source>Die Verbindung zum Testgerät konnte nicht hergestellt werden.</source>
        <translation>The connection to the tester could not be established.</translation>
    </message>
    <message>
        <source>Ev. stimmt die COM-Port Einstellung &quot;COM %1&quot; in der INI-Datei nicht.</source>
        <translation>The COM port setting &quot;COM %1&quot; in the INI file may be wrong.</translation>
    </message>
    <message>
        <source>PIN ändern</source>
        <translation>Change PIN</translation>
    </message>
</context>
<context>
    <name>TFehlermeldung</name>
    <message>
        <source>Es ist ein Fehler aufgetreten!</source>
        <translation>An error has occurred!</translation>
    </message>
    <message>
        <source>Fehlercode:</source>
        <translation>Error code:</translation>
    </message>
</context>
<context>
    <name>TMeasuredPerson</name>
    <message>
        <source>Die Datenbank ist nicht erreichbar, der Eintrag %1 kann nicht geladen werden.</source>
        <translation>The database cannot be reached; entry %1 cannot be loaded.</translation>
    </message>
    <message>
        <source>Der Eintrag %1 wurde in der Datenbank nicht eindeutig gefunden.</source>
        <translation>Entry %1 was not found exactly once in the database.</translation>
    </message>
    <message>
        <source>Für %1 %2 ist kein Anmeldename eingetragen.</source>
        <translation>No login name is entered for %1 %2.</translation>
    </message>
</context>
<context>
    <name>TMeasurementStore</name>
    <message>
        <source>Die Messung wurde lokal gespeichert und wird nachgetragen, sobald die Datenbank wieder erreichbar ist.</source>
        <translation>The measurement was saved locally and will be added as soon as the database can be reached again.</translation>
    </message>
    <message>
        <source>Die Messung konnte noch nicht gespeichert werden; die Station versucht es weiter. Bitte die Station nicht ausschalten und den Fehler melden.</source>
        <translation>The measurement could not be saved yet; the station keeps trying. Please do not switch the station off, and report the error.</translation>
    </message>
    <message>
        <source>Die Datenbank hat die Messung abgelehnt. Sie wurde für einen Administrator aufbewahrt; bitte melden Sie den Fehler.</source>
        <translation>The database refused the measurement. It has been kept for an administrator; please report the error.</translation>
    </message>
    <message>
        <source>Die Messung konnte nicht gespeichert werden. Bitte wiederholen Sie die Messung und melden Sie den Fehler.</source>
        <translation>The measurement could not be saved. Please repeat the measurement and report the error.</translation>
    </message>
</context>
<context>
    <name>TPhotoGrid</name>
    <message>
        <source>Wird gespeichert …</source>
        <translation>Saving …</translation>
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
        <translation>Measuring voltage faulty</translation>
    </message>
    <message>
        <source>Schuh Rechts: Widerstand zu hoch</source>
        <translation>Right shoe: resistance too high</translation>
    </message>
    <message>
        <source>Schuh Rechts: Widerstand zu tief</source>
        <translation>Right shoe: resistance too low</translation>
    </message>
    <message>
        <source>Schuh Links: Widerstand zu hoch</source>
        <translation>Left shoe: resistance too high</translation>
    </message>
    <message>
        <source>Schuh Links: Widerstand zu tief</source>
        <translation>Left shoe: resistance too low</translation>
    </message>
    <message>
        <source>Handgelenkband: Widerstand zu hoch</source>
        <translation>Wrist strap: resistance too high</translation>
    </message>
    <message>
        <source>Handgelenkband: Widerstand zu tief)</source>
        <translation>Wrist strap: resistance too low</translation>
    </message>
    <message>
        <source>Bitte länger gedrückt halten!</source>
        <translation>Please hold the button longer!</translation>
    </message>
    <message>
        <source>Die Taste wurde zuwenig lange gedrückt!</source>
        <translation>The button was not held long enough!</translation>
    </message>
    <message>
        <source>Bitte halten Sie die Taste für mindestens 2 Sekunden gedrückt!</source>
        <translation>Please hold the button down for at least 2 seconds!</translation>
    </message>
</context>
<context>
    <name>TPinCheck</name>
    <message>
        <source>Bitte PIN eingeben</source>
        <translation>Please enter your PIN</translation>
    </message>
    <message>
        <source>Neue PIN eingeben (4 bis 8 Ziffern)</source>
        <translation>Enter a new PIN (4 to 8 digits)</translation>
    </message>
    <message>
        <source>Neue PIN wiederholen</source>
        <translation>Repeat the new PIN</translation>
    </message>
    <message>
        <source>Eine PIN hat 4 bis 8 Ziffern.</source>
        <translation>A PIN has 4 to 8 digits.</translation>
    </message>
    <message>
        <source>Falsche PIN. Noch zwei Versuche, dann eine Minute Wartezeit.</source>
        <translation>Wrong PIN. Two more tries, then a one-minute wait.</translation>
    </message>
    <message>
        <source>Falsche PIN. Noch ein Versuch, dann eine Minute Wartezeit.</source>
        <translation>Wrong PIN. One more try, then a one-minute wait.</translation>
    </message>
    <message>
        <source>Bitte PIN erneut eingeben.</source>
        <translation>Please enter your PIN again.</translation>
    </message>
    <message>
        <source>Dreimal falsche PIN. Bitte warten: noch %1 s.</source>
        <translation>Wrong PIN three times. Please wait: %1 s left.</translation>
    </message>
    <message>
        <source>Die beiden Eingaben waren verschieden. Bitte noch einmal.</source>
        <translation>The two entries differed. Please try again.</translation>
    </message>
    <message>
        <source>Die PIN wird gespeichert …</source>
        <translation>Saving the PIN …</translation>
    </message>
    <message>
        <source>Die neue PIN gilt ab sofort.</source>
        <translation>The new PIN is valid from now on.</translation>
    </message>
    <message>
        <source>Die PIN konnte nicht gespeichert werden. Die bisherige PIN gilt weiter.</source>
        <translation>The PIN could not be saved. The previous PIN remains valid.</translation>
    </message>
    <message>
        <source>Die PIN konnte nicht gespeichert werden (Datenbank nicht erreichbar). Die bisherige PIN gilt weiter.</source>
        <translation>The PIN could not be saved (database not reachable). The previous PIN remains valid.</translation>
    </message>
</context>
<context>
    <name>TPinPad</name>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
