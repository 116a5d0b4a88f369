<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr_TR" sourcelanguage="de">
<context>
    <name>BadgeMatch</name>
    <message>
        <source>Ausweis unbekannt</source>
        <translation>Kart tanınmadı</translation>
    </message>
    <message>
        <source>Ausweis nicht eindeutig</source>
        <translation>Kart numarası benzersiz değil</translation>
    </message>
    <message>
        <source>Ausweis kann nicht geprüft werden</source>
        <translation>Kart kontrol edilemiyor</translation>
    </message>
    <message>
        <source>Ausweis nicht gelesen</source>
        <translation>Kart okunamadı</translation>
    </message>
    <message>
        <source>Diese Ausweisnummer ist keinem Mitarbeiter zugeordnet. Bitte tippen Sie auf Ihr Foto.</source>
        <translation>Bu kart numarası hiçbir çalışana atanmamış. Lütfen fotoğrafınıza dokunun.</translation>
    </message>
    <message>
        <source>Diese Ausweisnummer ist mehreren Mitarbeitern zugeordnet. Bitte tippen Sie auf Ihr Foto und verständigen Sie einen Administrator.</source>
        <translation>Bu kart numarası birden fazla çalışana atanmış. Lütfen fotoğrafınıza dokunun ve bir yöneticiye haber verin.</translation>
    </message>
    <message>
        <source>Die Datenbank ist nicht erreichbar. Bitte tippen Sie auf Ihr Foto.</source>
        <translation>Veritabanına ulaşılamıyor. Lütfen fotoğrafınıza dokunun.</translation>
    </message>
    <message>
        <source>Die gelesene Nummer ist länger als 50 Zeichen und kann keine Ausweisnummer sein. Bitte tippen Sie auf Ihr Foto und verständigen Sie einen Administrator.</source>
        <translation>Okunan numara 50 karakterden uzun ve kart numarası olamaz. Lütfen fotoğrafınıza dokunun ve bir yöneticiye haber verin.</translation>
    </message>
</context>
<context>
    <name>TDoorOnPass</name>
    <message>
        <source>Gültig bis %1 – Tür offen</source>
        <translation>%1 saatine kadar geçerli – kapı açık</translation>
    </message>
</context>
<context>
    <name>TFMain</name>
    <message>
        <source>Seite %1 / %2</source>
        <translation>Sayfa %1 / %2</translation>
    </message>
</context>
<context>
    <name>TFMessung</name>
    <message>
        <source>Schuh-Test</source>
        <translation>Ayakkabı testi</translation>
    </message>
    <message>
        <source>Bitte mit beiden Füssen auf die Messplatte stehen und die</source>
        <translation>Lütfen iki ayağınızla plakanın üzerine çıkın,</translation>
    </message>
    <message>
        <source>RECHTE Taste drücken und gedrückt halten!</source>
        <translation>SAĞ düğmeye basın ve basılı tutun!</translation>
    </message>
    <message>
        <source>Das Testgerät ist nicht verbunden. Bitte das Kabel des Testgeräts prüfen – die Station verbindet sich von selbst wieder.</source>
        <translation>Test cihazı bağlı değil. Lütfen test cihazının kablosunu kontrol edin – istasyon kendiliğinden yeniden bağlanır.</translation>
    </message>
    <message>
        <source>Hinweis!</source>
        <translation>Dikkat!</translation>
    </message>
    <message>
        <source>Bitte Name/Kürzel eingeben und mit der ENTER-Taste abschliessen.</source>
        <translation>Lütfen adınızı veya kısaltmanızı yazıp ENTER tuşuyla onaylayın.</translation>
    </message>
    <message>
        <source>Messungen werden nur erfasst, wenn zuvor ein Name angegeben wurde!</source>
        <translation>Ölçümler yalnızca önce bir ad girildiyse kaydedilir!</translation>
    </message>
    <message>
        <source>Name und Vorname</source>
        <translation>Soyadı ve adı</translation>
    </message>
    <message>
        <source>Name oder Kürzel</source>
        <translation>Ad veya kısaltma</translation>
    </message>
    <message>
        <source>Einen Moment bitte …</source>
        <translation>Lütfen bekleyin …</translation>
    </message>
    <message>
        <source>Es wird keine Messung gespeichert. Bitte wenden Sie sich an einen Administrator.</source>
        <translation>Ölçüm kaydedilmeyecek. Lütfen bir yöneticiye başvurun.</translation>
    </message>
    <message>
        <source>Die Verbindung zum Testgerät konnte nicht hergestellt werden.</source>
        <translation>Test cihazıyla bağlantı kurulamadı.</translation>
    </message>
    <message>
        <source>Ev. stimmt die COM-Port Einstellung &quot;COM %1&quot; in der INI-Datei nicht.</source>
        <translation>INI dosyasındaki &quot;COM %1&quot; port ayarı yanlış olabilir.</translation>
    </message>
    <message>
        <source>PIN ändern</source>
        <translation>PIN değiştir</translation>
    </message>
</context>
<context>
    <name>TFehlermeldung</name>
    <message>
        <source>Es ist ein Fehler aufgetreten!</source>
        <translation>Bir hata oluştu!</translation>
    </message>
    <message>
        <source>Fehlercode:</source>
        <translation>Hata kodu:</translation>
    </message>
</context>
<context>
    <name>TMeasuredPerson</name>
    <message>
        <source>Die Datenbank ist nicht erreichbar, der Eintrag %1 kann nicht geladen werden.</source>
        <translation>Veritabanına ulaşılamıyor, %1 numaralı kayıt yüklenemiyor.</translation>
    </message>
    <message>
        <source>Der Eintrag %1 wurde in der Datenbank nicht eindeutig gefunden.</source>
        <translation>%1 numaralı kayıt veritabanında tek bir kayıt olarak bulunamadı.</translation>
    </message>
    <message>
        <source>Für %1 %2 ist kein Anmeldename eingetragen.</source>
        <translation>%1 %2 için kullanıcı adı girilmemiş.</translation>
    </message>
</context>
<context>
    <name>TMeasurementStore</name>
    <message>
        <source>Die Messung wurde lokal gespeichert und wird nachgetragen, sobald die Datenbank wieder erreichbar ist.</source>
        <translation>Ölçüm yerel olarak kaydedildi; veritabanına yeniden ulaşılınca aktarılacak.</translation>
    </message>
    <message>
        <source>Die Messung konnte noch nicht gespeichert werden; die Station versucht es weiter. Bitte die Station nicht ausschalten und den Fehler melden.</source>
        <translation>Ölçüm henüz kaydedilemedi; istasyon denemeye devam ediyor. Lütfen istasyonu kapatmayın ve hatayı bildirin.</translation>
    </message>
    <message>
        <source>Die Datenbank hat die Messung abgelehnt. Sie wurde für einen Administrator aufbewahrt; bitte melden Sie den Fehler.</source>
        <translation>Veritabanı ölçümü reddetti. Ölçüm bir yönetici için saklandı; lütfen hatayı bildirin.</translation>
    </message>
    <message>
        <source>Die Messung konnte nicht gespeichert werden. Bitte wiederholen Sie die Messung und melden Sie den Fehler.</source>
        <translation>Ölçüm kaydedilemedi. Lütfen ölçümü tekrarlayın ve hatayı bildirin.</translation>
    </message>
</context>
<context>
    <name>TPhotoGrid</name>
    <message>
        <source>Wird gespeichert …</source>
        <translation>Kaydediliyor …</translation>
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
        <translation>Ölçüm gerilimi hatalı</translation>
    </message>
    <message>
        <source>Schuh Rechts: Widerstand zu hoch</source>
        <translation>Sağ ayakkabı: direnç çok yüksek</translation>
    </message>
    <message>
        <source>Schuh Rechts: Widerstand zu tief</source>
        <translation>Sağ ayakkabı: direnç çok düşük</translation>
    </message>
    <message>
        <source>Schuh Links: Widerstand zu hoch</source>
        <translation>Sol ayakkabı: direnç çok yüksek</translation>
    </message>
    <message>
        <source>Schuh Links: Widerstand zu tief</source>
        <translation>Sol ayakkabı: direnç çok düşük</translation>
    </message>
    <message>
        <source>Handgelenkband: Widerstand zu hoch</source>
        <translation>Bileklik: direnç çok yüksek</translation>
    </message>
    <message>
        <source>Handgelenkband: Widerstand zu tief)</source>
        <translation>Bileklik: direnç çok düşük</translation>
    </message>
    <message>
        <source>Bitte länger gedrückt halten!</source>
        <translation>Lütfen düğmeyi daha uzun basılı tutun!</translation>
    </message>
    <message>
        <source>Die Taste wurde zuwenig lange gedrückt!</source>
        <translation>Düğmeye yeterince uzun basılmadı!</translation>
    </message>
    <message>
        <source>Bitte halten Sie die Taste für mindestens 2 Sekunden gedrückt!</source>
        <translation>Lütfen düğmeyi en az 2 saniye basılı tutun!</translation>
    </message>
</context>
<context>
    <name>TPinCheck</name>
    <message>
        <source>Bitte PIN eingeben</source>
        <translation>Lütfen PIN girin</translation>
    </message>
    <message>
        <source>Neue PIN eingeben (4 bis 8 Ziffern)</source>
        <translation>Yeni PIN girin (4 ile 8 rakam)</translation>
    </message>
    <message>
        <source>Neue PIN wiederholen</source>
        <translation>Yeni PIN'i tekrarlayın</translation>
    </message>
    <message>
        <source>Eine PIN hat 4 bis 8 Ziffern.</source>
        <translation>PIN 4 ile 8 rakamdan oluşur.</translation>
    </message>
    <message>
        <source>Falsche PIN. Noch zwei Versuche, dann eine Minute Wartezeit.</source>
        <translation>Yanlış PIN. İki deneme hakkı kaldı, sonra bir dakika bekleme.</translation>
    </message>
    <message>
        <source>Falsche PIN. Noch ein Versuch, dann eine Minute Wartezeit.</source>
        <translation>Yanlış PIN. Bir deneme hakkı kaldı, sonra bir dakika bekleme.</translation>
    </message>
    <message>
        <source>Bitte PIN erneut eingeben.</source>
        <translation>Lütfen PIN'i yeniden girin.</translation>
    </message>
    <message>
        <source>Dreimal falsche PIN. Bitte warten: noch %1 s.</source>
        <translation>Üç kez yanlış PIN. Lütfen bekleyin: %1 sn kaldı.</translation>
    </message>
    <message>
        <source>Die beiden Eingaben waren verschieden. Bitte noch einmal.</source>
        <translation>İki giriş farklıydı. Lütfen tekrar deneyin.</translation>
    </message>
    <message>
        <source>Die PIN wird gespeichert …</source>
        <translation>PIN kaydediliyor …</translation>
    </message>
    <message>
        <source>Die neue PIN gilt ab sofort.</source>
        <translation>Yeni PIN hemen geçerlidir.</translation>
    </message>
    <message>
        <source>Die PIN konnte nicht gespeichert werden. Die bisherige PIN gilt weiter.</source>
        <translation>PIN kaydedilemedi. Önceki PIN geçerli olmaya devam ediyor.</translation>
    </message>
    <message>
        <source>Die PIN konnte nicht gespeichert werden (Datenbank nicht erreichbar). Die bisherige PIN gilt weiter.</source>
        <translation>PIN kaydedilemedi (veritabanına ulaşılamıyor). Önceki PIN geçerli olmaya devam ediyor.</translation>
    </message>
</context>
<context>
    <name>TPinPad</name>
    <message>
        <source>Löschen</source>
        <translation>Sil</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Onayla</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>İptal</translation>
    </message>
</context>
</TS>
