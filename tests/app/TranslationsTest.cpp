// Every text a person reads at the door, in German, English, Polish and Turkish: the table
// below names each with the place it is shown in. The texts of the code (as lupdate finds
// them) are exactly the table's; each is translated in every language; German is the source,
// unchanged and still quoted by the guide (docs/Meldungen.md); and each fits its place on
// the smallest screen, 1024 x 768, measured with the control's own font and width.

#include "app/Schwellwacht.h"
#include "door/DoorOnPass.h"
#include "kiosk/BadgeNotice.h"
#include "kiosk/logic/BadgeMatch.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "notices/NoticeParts.h"
#include "notices/uFehlermeldung.h"
#include "platform/StationLanguage.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/widgets/PinPad.h"
#include "tests/support/StationGlobals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Where a text is shown.
enum class Place {
    MeasurementLabel,   // a fixed label of the measurement screen (the object's name)
    Notice,             // lblNotice at the foot of the measurement screen, wrapped
    ProblemNotice,      // a person who cannot be measured: the reason, then what follows
    ProblemSuffix,      // ... the line that follows every such reason
    Reason,             // a line of memFehler
    Placeholder,        // the grey text of the empty name field
    OverlayText,        // a text line of the red error overlay
    OverlayHeading,     // its heading, left of its cross
    OverlayCodeLabel,   // "Fehlercode:", left of the code
    PageNumber,         // the main screen's page number
    PhotoCaption,       // across the foot of a photo
    BadgeTitle,         // the notice after a badge: its title ...
    BadgeText,          // ... and its text
    PinPrompt,          // the PIN pad's request above the entry
    PinMessage,         // the PIN pad's line under the entry, wrapped
    PinKey,             // a key of the PIN pad
    MeasurementButton,  // a button of the measurement screen (the object's name)
};

struct Text {
    const char *Context;
    const char *German;  // the source text, exactly as the station has always shown it
    Place Where;
    const char *Object = "";  // the control, for fixed labels
};

// Every translatable text. A new tr() in the code fails the first test until it stands here
// with its place and is translated in every .ts file.
const char *const kProblemSuffix = "Es wird keine Messung gespeichert. Bitte wenden Sie sich an einen Administrator.";

const Text kTexts[] = {
    {"TFMessung", "Schuh-Test", Place::MeasurementLabel, "lblHinweis_1"},
    {"TFMessung", "Bitte mit beiden Füssen auf die Messplatte stehen und die", Place::MeasurementLabel, "lblHinweis_1a"},
    {"TFMessung", "RECHTE Taste drücken und gedrückt halten!", Place::MeasurementLabel, "lblHinweis_1b"},
    {"TFMessung",
     "Das Testgerät ist nicht verbunden. Bitte das Kabel des Testgeräts prüfen – die Station verbindet sich von selbst wieder.",
     Place::MeasurementLabel, "lblTester"},
    {"TFMessung", "Hinweis!", Place::MeasurementLabel, "lblHinweis1"},
    {"TFMessung", "Bitte Name/Kürzel eingeben und mit der ENTER-Taste abschliessen.", Place::MeasurementLabel, "lblHinweis2"},
    {"TFMessung", "Messungen werden nur erfasst, wenn zuvor ein Name angegeben wurde!", Place::MeasurementLabel, "lblHinweis3"},
    {"TFMessung", "Name und Vorname", Place::MeasurementLabel, "Label1"},
    {"TFMessung", "Name oder Kürzel", Place::Placeholder},
    {"TFMessung", "PIN ändern", Place::MeasurementButton, "btnPinAendern"},
    {"TFMessung", "Einen Moment bitte …", Place::Notice},
    {"TFMessung", kProblemSuffix, Place::ProblemSuffix},
    {"TFMessung", "Die Verbindung zum Testgerät konnte nicht hergestellt werden.", Place::OverlayText},
    {"TFMessung", "Ev. stimmt die COM-Port Einstellung \"COM %1\" in der INI-Datei nicht.", Place::OverlayText},
    {"TMeasuredPerson", "Die Datenbank ist nicht erreichbar, der Eintrag %1 kann nicht geladen werden.", Place::ProblemNotice},
    {"TMeasuredPerson", "Der Eintrag %1 wurde in der Datenbank nicht eindeutig gefunden.", Place::ProblemNotice},
    {"TMeasuredPerson", "Für %1 %2 ist kein Anmeldename eingetragen.", Place::ProblemNotice},
    {"TMeasurementStore", "Die Messung wurde lokal gespeichert und wird nachgetragen, sobald die Datenbank wieder erreichbar ist.",
     Place::Notice},
    {"TMeasurementStore",
     "Die Messung konnte noch nicht gespeichert werden; die Station versucht es weiter. Bitte die Station nicht ausschalten und den "
     "Fehler melden.",
     Place::Notice},
    {"TMeasurementStore",
     "Die Datenbank hat die Messung abgelehnt. Sie wurde für einen Administrator aufbewahrt; bitte melden Sie den Fehler.", Place::Notice},
    {"TMeasurementStore", "Die Messung konnte nicht gespeichert werden. Bitte wiederholen Sie die Messung und melden Sie den Fehler.",
     Place::Notice},
    {"TTesterProtocol", "TBD (?\?)", Place::Reason},
    {"TTesterProtocol", "Messspannung fehlerhaft", Place::Reason},
    {"TTesterProtocol", "Schuh Rechts: Widerstand zu hoch", Place::Reason},
    {"TTesterProtocol", "Schuh Rechts: Widerstand zu tief", Place::Reason},
    {"TTesterProtocol", "Schuh Links: Widerstand zu hoch", Place::Reason},
    {"TTesterProtocol", "Schuh Links: Widerstand zu tief", Place::Reason},
    {"TTesterProtocol", "Handgelenkband: Widerstand zu hoch", Place::Reason},
    {"TTesterProtocol", "Handgelenkband: Widerstand zu tief)", Place::Reason},
    {"TTesterProtocol", "Bitte länger gedrückt halten!", Place::Reason},
    {"TTesterProtocol", "Die Taste wurde zuwenig lange gedrückt!", Place::OverlayText},
    {"TTesterProtocol", "Bitte halten Sie die Taste für mindestens 2 Sekunden gedrückt!", Place::OverlayText},
    {"TFehlermeldung", "Es ist ein Fehler aufgetreten!", Place::OverlayHeading},
    {"TFehlermeldung", "Fehlercode:", Place::OverlayCodeLabel},
    {"TFMain", "Seite %1 / %2", Place::PageNumber},
    {"TPhotoGrid", "Wird gespeichert …", Place::PhotoCaption},
    {"TPinCheck", "Bitte PIN eingeben", Place::PinPrompt},
    {"TPinCheck", "Neue PIN eingeben (4 bis 8 Ziffern)", Place::PinPrompt},
    {"TPinCheck", "Neue PIN wiederholen", Place::PinPrompt},
    {"TPinCheck", "Eine PIN hat 4 bis 8 Ziffern.", Place::PinMessage},
    {"TPinCheck", "Falsche PIN. Noch zwei Versuche, dann eine Minute Wartezeit.", Place::PinMessage},
    {"TPinCheck", "Falsche PIN. Noch ein Versuch, dann eine Minute Wartezeit.", Place::PinMessage},
    {"TPinCheck", "Bitte PIN erneut eingeben.", Place::PinMessage},
    {"TPinCheck", "Dreimal falsche PIN. Bitte warten: noch %1 s.", Place::PinMessage},
    {"TPinCheck", "Die beiden Eingaben waren verschieden. Bitte noch einmal.", Place::PinMessage},
    {"TPinCheck", "Die PIN wird gespeichert …", Place::PinMessage},
    {"TPinCheck", "Die neue PIN gilt ab sofort.", Place::Notice},
    {"TPinCheck", "Die PIN konnte nicht gespeichert werden. Die bisherige PIN gilt weiter.", Place::Notice},
    {"TPinCheck", "Die PIN konnte nicht gespeichert werden (Datenbank nicht erreichbar). Die bisherige PIN gilt weiter.", Place::Notice},
    {"TPinPad", "Löschen", Place::PinKey, "btnDelete"},
    {"TPinPad", "OK", Place::PinKey, "btnOk"},
    {"TPinPad", "Abbrechen", Place::PinKey, "btnCancel"},
    {"BadgeMatch", "Ausweis unbekannt", Place::BadgeTitle},
    {"BadgeMatch", "Ausweis nicht eindeutig", Place::BadgeTitle},
    {"BadgeMatch", "Ausweis kann nicht geprüft werden", Place::BadgeTitle},
    {"BadgeMatch", "Ausweis nicht gelesen", Place::BadgeTitle},
    {"BadgeMatch", "Diese Ausweisnummer ist keinem Mitarbeiter zugeordnet. Bitte tippen Sie auf Ihr Foto.", Place::BadgeText},
    {"BadgeMatch",
     "Diese Ausweisnummer ist mehreren Mitarbeitern zugeordnet. Bitte tippen Sie auf Ihr Foto und verständigen Sie einen Administrator.",
     Place::BadgeText},
    {"BadgeMatch", "Die Datenbank ist nicht erreichbar. Bitte tippen Sie auf Ihr Foto.", Place::BadgeText},
    {"BadgeMatch",
     "Die gelesene Nummer ist länger als 50 Zeichen und kann keine Ausweisnummer sein. Bitte tippen Sie auf Ihr Foto und verständigen "
     "Sie einen Administrator.",
     Place::BadgeText},
    {"TDoorOnPass", "Gültig bis %1 – Tür offen", Place::BadgeTitle},
};

const QStringList kLanguages{QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("pl"), QStringLiteral("tr")};
const QStringList kTranslated{QStringLiteral("en"), QStringLiteral("pl"), QStringLiteral("tr")};

struct Message {
    QString context;
    QString source;
    QString translation;
    bool finished = false;
};

QList<Message> readTs(const QString &path)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            message = Message{context, {}, {}, false};
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            message.finished = type.isEmpty();
            message.translation = xml.readElementText();
            messages << message;
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return messages;
}

QString key(const QString &context, const QString &source)
{
    return context + QLatin1Char('|') + source;
}

QSet<QString> placeholders(const QString &text)
{
    QSet<QString> found;
    static const QRegularExpression marker(QStringLiteral("%\\d"));
    for (auto match = marker.globalMatch(text); match.hasNext();)
        found << match.next().captured();
    return found;
}

// A text as the station shows it: its placeholders filled with long but real values.
QString shown(const Text &text)
{
    QString result = QCoreApplication::translate(text.Context, text.German);
    const QString german = QString::fromUtf8(text.German);
    if (german.startsWith(QLatin1String("Für %1 %2")))
        return result.arg(QStringLiteral("Maximilian"), QStringLiteral("Schönberger-Wolff"));
    if (german.startsWith(QLatin1String("Seite")))
        return result.arg(QStringLiteral("12"), QStringLiteral("12"));
    if (german.contains(QLatin1String("COM %1")))
        return result.arg(QStringLiteral("256"));
    return result.contains(QLatin1String("%1")) ? result.arg(QStringLiteral("123456")) : result;
}

// The PIN pad the station made at its start.
TPinPad *pinPad()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *pad = qobject_cast<TPinPad *>(widget))
            return pad;
    }
    return nullptr;
}

void speak(const QString &language)
{
    StationLanguage::Use(language);
    // The windows take the change on the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The widest line of a text in this font (a text of several lines is as wide as its widest).
int widest(const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    int width = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line));
    return width;
}

class Translations : public ::testing::Test {
protected:
    void TearDown() override
    {
        StationLanguage::SetSite(QStringLiteral("de"));
        QCoreApplication::processEvents();
    }
};

}  // namespace

// The code's texts are the table's; every one is translated, finished and with the same
// placeholders, in every language, and no .ts file keeps a text the code no longer has.
TEST_F(Translations, EveryTextOfTheCodeIsInTheTableAndTranslatedInEveryLanguage)
{
    ASSERT_FALSE(QStringLiteral(SCHWELLWACHT_LUPDATE).isEmpty()) << "lupdate fehlt (Debian-Paket qt6-l10n-tools)";
    QTemporaryDir folder;
    const QString extracted = folder.filePath(QStringLiteral("schwellwacht_xx.ts"));
    QProcess lupdate;
    lupdate.start(QStringLiteral(SCHWELLWACHT_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-I"),
                   QStringLiteral(SCHWELLWACHT_SOURCE_DIR), QStringLiteral("@" SCHWELLWACHT_TRANSLATED_SOURCE_LIST), QStringLiteral("-ts"),
                   extracted});
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();

    QSet<QString> inCode;
    for (const Message &m : readTs(extracted))
        inCode << key(m.context, m.source);
    QSet<QString> inTable;
    for (const Text &text : kTexts)
        inTable << key(QString::fromUtf8(text.Context), QString::fromUtf8(text.German));
    for (const QString &k : inCode - inTable)
        ADD_FAILURE() << "im Code, nicht in der Tabelle: " << k.toStdString();
    for (const QString &k : inTable - inCode)
        ADD_FAILURE() << "in der Tabelle, nicht im Code: " << k.toStdString();

    for (const QString &language : kTranslated) {
        SCOPED_TRACE(language.toStdString());
        const QList<Message> messages = readTs(QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/translations/schwellwacht_%1.ts").arg(language));
        QSet<QString> translated;
        for (const Message &m : messages) {
            const QString k = key(m.context, m.source);
            translated << k;
            EXPECT_TRUE(inCode.contains(k)) << "nicht mehr im Code: " << k.toStdString();
            EXPECT_TRUE(m.finished) << "unfertig: " << k.toStdString();
            EXPECT_FALSE(m.translation.trimmed().isEmpty()) << "leer: " << k.toStdString();
            EXPECT_EQ(placeholders(m.translation), placeholders(m.source)) << k.toStdString();
        }
        for (const QString &k : inCode - translated)
            ADD_FAILURE() << "nicht übersetzt: " << k.toStdString();
    }
}

// German is the source: without a translation the station shows each text exactly as the
// table has it, and the guide still quotes it (a placeholder there reads ‹…›).
TEST_F(Translations, GermanIsTheSourceAndTheGuideStillQuotesIt)
{
    speak(QStringLiteral("de"));
    QFile guide(QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/docs/Meldungen.md"));
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
    const QString meldungen = QString::fromUtf8(guide.readAll());
    for (const Text &text : kTexts) {
        const QString german = QString::fromUtf8(text.German);
        EXPECT_EQ(QCoreApplication::translate(text.Context, text.German), german);
        for (const QString &piece : german.split(QRegularExpression(QStringLiteral("%\\d")), Qt::SkipEmptyParts)) {
            if (piece.trimmed().size() >= 4) {
                EXPECT_TRUE(meldungen.contains(piece)) << "nicht in Meldungen.md: " << piece.toStdString();
            }
        }
    }
    // The station speaks German where the settings name no language, and where they name one
    // it does not speak.
    StationLanguage::SetSite(QString());
    EXPECT_EQ(StationLanguage::Current(), QStringLiteral("de"));
    StationLanguage::SetSite(QStringLiteral("fr"));
    EXPECT_EQ(StationLanguage::Current(), QStringLiteral("de"));
}

// Each text in each language in its place on a 1024 x 768 screen: the measurement screen and
// the main screen laid out for it, the overlay as it stands, each control with its own font.
TEST_F(Translations, EveryTextFitsItsPlaceOnTheSmallestScreen)
{
    StationGlobals globals;
    const QRect screen(0, 0, 1024, 768);
    FMessung->setGeometry(screen);
    FMessung->show();
    FMain->setGeometry(screen);
    FMain->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(FMessung->size(), screen.size());

    for (const QString &language : kLanguages) {
        speak(language);
        ASSERT_EQ(StationLanguage::Current(), language);
        for (const Text &text : kTexts) {
            const QString value = shown(text);
            SCOPED_TRACE(language.toStdString() + ": " + value.toStdString());
            // The tester's bit without a meaning reads the same everywhere.
            if (language != QLatin1String("de") && !QString::fromUtf8(text.German).startsWith(QLatin1String("TBD"))) {
                EXPECT_NE(value, QString::fromUtf8(text.German)) << "nicht übersetzt";
            }
            switch (text.Where) {
                case Place::MeasurementLabel: {
                    auto *label = FindControl<QLabel>(FMessung, QString::fromLatin1(text.Object));
                    ASSERT_NE(label, nullptr);
                    // The screen has taken the language by itself.
                    EXPECT_EQ(label->text(), value);
                    if (label->wordWrap())
                        EXPECT_LE(label->heightForWidth(label->width()), label->height());
                    else
                        EXPECT_LE(widest(label->font(), value), label->contentsRect().width());
                    break;
                }
                case Place::Notice:
                case Place::ProblemNotice:
                case Place::ProblemSuffix: {
                    QString notice = value;
                    if (text.Where == Place::ProblemNotice)
                        notice += QLatin1Char('\n') + QCoreApplication::translate("TFMessung", kProblemSuffix);
                    FMessung->lblNotice->setText(notice);
                    EXPECT_LE(FMessung->lblNotice->heightForWidth(FMessung->lblNotice->width()), FMessung->lblNotice->height());
                    break;
                }
                case Place::Reason: {
                    QPlainTextEdit *memo = FMessung->memFehler;
                    const int room = memo->viewport()->width() - 2 * int(memo->document()->documentMargin());
                    EXPECT_LE(widest(memo->font(), value), room);
                    break;
                }
                case Place::Placeholder:
                    EXPECT_EQ(FMessung->edName->placeholderText(), value);
                    // The line edit keeps two pixels of its own on each side.
                    EXPECT_LE(widest(FMessung->edName->font(), value), FMessung->edName->contentsRect().width() - 4);
                    break;
                case Place::OverlayText:
                    Fehlermeldung->Start(value, value, QString());
                    EXPECT_LE(Fehlermeldung->lblText1->geometry().right() + Fehlermeldung->lblText1->x(),
                              Fehlermeldung->JvSecretPanel1->width());
                    Fehlermeldung->hide();
                    break;
                case Place::OverlayHeading:
                    Fehlermeldung->Start(QString(), QString(), QString());
                    EXPECT_EQ(Fehlermeldung->lbl0->text(), value);
                    EXPECT_LT(Fehlermeldung->lbl0->geometry().right(), Fehlermeldung->Image1->x());
                    Fehlermeldung->hide();
                    break;
                case Place::OverlayCodeLabel:
                    Fehlermeldung->Start(QString(), QString(), QStringLiteral("-10"));
                    EXPECT_EQ(Fehlermeldung->Label1->text(), value);
                    EXPECT_LT(Fehlermeldung->Label1->geometry().right(), Fehlermeldung->lblErrorcode->x());
                    Fehlermeldung->hide();
                    break;
                case Place::PageNumber: {
                    auto *page = FindControl<QLabel>(FMain, QStringLiteral("lblPage"));
                    ASSERT_NE(page, nullptr);
                    EXPECT_LE(widest(page->font(), value), page->contentsRect().width());
                    break;
                }
                case Place::PhotoCaption: {
                    auto *caption = FindControl<QLabel>(FMain, QStringLiteral("lblWartet1"));
                    ASSERT_NE(caption, nullptr);
                    EXPECT_EQ(caption->text(), value);
                    EXPECT_LE(widest(caption->font(), value), caption->contentsRect().width());
                    break;
                }
                case Place::BadgeTitle:
                case Place::BadgeText:
                    break;  // below, title and text together as the notice shows them
                case Place::PinPrompt: {
                    TPinPad *pad = pinPad();
                    ASSERT_NE(pad, nullptr);
                    pad->Ask(QStringLiteral("Schönberger-Wolff Maximilian"), value);
                    pad->lblPrompt->ensurePolished();
                    EXPECT_LE(widest(pad->lblPrompt->font(), value), pad->lblPrompt->contentsRect().width());
                    pad->Close();
                    break;
                }
                case Place::PinMessage: {
                    TPinPad *pad = pinPad();
                    ASSERT_NE(pad, nullptr);
                    pad->Ask(QString(), QString());
                    pad->SetMessage(value);
                    pad->lblMessage->ensurePolished();
                    EXPECT_LE(pad->lblMessage->heightForWidth(pad->lblMessage->width()), pad->lblMessage->height());
                    pad->Close();
                    break;
                }
                case Place::PinKey: {
                    TPinPad *pad = pinPad();
                    ASSERT_NE(pad, nullptr);
                    auto *key = pad->findChild<QPushButton *>(QString::fromLatin1(text.Object));
                    ASSERT_NE(key, nullptr);
                    key->ensurePolished();
                    EXPECT_EQ(key->text(), value);
                    EXPECT_LE(widest(key->font(), value), key->width() - 8);
                    break;
                }
                case Place::MeasurementButton: {
                    auto *button = FindControl<QPushButton>(FMessung, QString::fromLatin1(text.Object));
                    ASSERT_NE(button, nullptr);
                    EXPECT_EQ(button->text(), value);
                    EXPECT_LE(widest(button->font(), value), button->width() - 8);
                    break;
                }
            }
        }
        // The notice after a badge: each kind's title and text, wrapped in its frame.
        auto *badge = FindControl<TBadgeNotice>(FMain, QStringLiteral("lblBadge"));
        ASSERT_NE(badge, nullptr);
        for (const BadgeMatch::Kind kind :
             {BadgeMatch::Kind::Unknown, BadgeMatch::Kind::Ambiguous, BadgeMatch::Kind::Unreachable, BadgeMatch::Kind::TooLong}) {
            const BadgeMatch match{kind, 0};
            SCOPED_TRACE(language.toStdString() + ": " + match.Title().toStdString());
            badge->Show(match);
            EXPECT_TRUE(badge->text().contains(match.Title().toHtmlEscaped()));
            EXPECT_LE(badge->heightForWidth(badge->width()), badge->height());
            badge->hide();
        }
        // The door opened on a valid pass, with the longest time it names (a date beside it).
        const QDateTime now(QDate(2027, 3, 15), QTime(9, 30));
        badge->ShowDoorOpen(TDoorOnPass::Notice(now.addDays(6), now));
        EXPECT_LE(badge->heightForWidth(badge->width()), badge->height()) << language.toStdString();
        badge->hide();
        // Every reason of a failed verdict at once: a blank line and eight reasons.
        QStringList all{QString()};
        for (const Text &text : kTexts) {
            if (text.Where == Place::Reason && QString::fromUtf8(text.German) != QLatin1String("Bitte länger gedrückt halten!"))
                all << shown(text);
        }
        FMessung->memFehler->setPlainText(all.join(QLatin1Char('\n')));
        const QFontMetrics memo(FMessung->memFehler->font());
        EXPECT_LE(all.size() * memo.lineSpacing() + 2 * int(FMessung->memFehler->document()->documentMargin()),
                  FMessung->memFehler->viewport()->height())
            << language.toStdString();
    }
    FMessung->hide();
    FMain->hide();
}
