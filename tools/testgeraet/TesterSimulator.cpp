/*
 * Turns commands into the byte lines a tester would send, written to a TesterOutput. Execute
 * parses a text line into a Command and Run dispatches it either to a Send operation or to a
 * setting change. Every text line goes through SendLine, which encodes it with the current
 * m_format and writes it in pieces with pauses between them. The format and LinePauseMs persist
 * between commands, so a setting command shapes every later line. Check parses only and sends
 * nothing.
 */
#include "tools/testgeraet/TesterSimulator.h"

#include "platform/Convert.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

// Reported in place of a value for overload, and by SendFailingMeasurement for a channel whose
// "too high" bit is set.
const QString kOverload = QStringLiteral("OVR");
// Plausible readings of a good measurement (ohms, in the tester's notation).
const QString kGoodShoeLeft = QStringLiteral("1.2E6");
const QString kGoodShoeRight = QStringLiteral("2.5E6");
const QString kGoodStrap = QStringLiteral("1.1E6");
// Reported by SendFailingMeasurement for a channel whose "too low" bit is set and whose "too high"
// bit is not.
const QString kTooLow = QStringLiteral("4.0E4");

}  // namespace

// Parsed form of one command line. The number field is reused: the failure code, the milliseconds
// of a pause, the piece count, or 0/1 for the frame and line-end switches. The text field holds a
// reading value or a verbatim line, and bytes holds raw output.
struct TesterSimulator::Command {
    enum Kind {
        Nothing,
        Reading,
        Pass,
        Failure,
        EarlyRelease,
        Line,
        Raw,
        PassingMeasurement,
        FailingMeasurement,
        Wait,
        Frame,
        End,
        Pieces,
        PieceDelay,
        LinePause
    };
    Kind kind = Nothing;
    TesterChannel channel = TesterChannel::SchuhLinks;
    QString text;
    int number = 0;
    QByteArray bytes;
};

QString TesterSimulator::Prefix(TesterChannel channel)
{
    // Armband breaks out of the switch, so it and any value outside the three enumerators get
    // "RHG".
    switch (channel) {
        case TesterChannel::SchuhLinks:
            return QStringLiteral("RSL");
        case TesterChannel::SchuhRechts:
            return QStringLiteral("RSR");
        case TesterChannel::Armband:
            break;
    }
    return QStringLiteral("RHG");
}

QString TesterSimulator::ReadingLine(TesterChannel channel, const QString &value)
{
    // An empty value gives the bare prefix ("RSL"); otherwise one blank separates prefix and value
    // ("RSL OVR").
    return value.isEmpty() ? Prefix(channel) : Prefix(channel) + QLatin1Char(' ') + value;
}

void TesterSimulator::SendRaw(const QByteArray &bytes)
{
    // Bytes go out as given, with no framing, line end or splitting.
    m_output.Write(bytes);
}

void TesterSimulator::SendLine(const QString &text)
{
    // A pause comes only between pieces, never before the first or after the last. With Pieces 3
    // the calls are Write, Pause, Write, Pause, Write, each pause PieceDelayMs long.
    const QVector<QByteArray> pieces = SplitIntoPieces(EncodeLine(text, m_format), m_format.Pieces);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            m_output.Pause(m_format.PieceDelayMs);
        m_output.Write(pieces.at(i));
    }
}

void TesterSimulator::SendReading(TesterChannel channel, const QString &value)
{
    SendLine(ReadingLine(channel, value));
}

void TesterSimulator::SendOverload(TesterChannel channel)
{
    SendLine(ReadingLine(channel, kOverload));
}

void TesterSimulator::SendPass()
{
    SendLine(QStringLiteral("ERG OK"));
}

void TesterSimulator::SendFailure(int code)
{
    SendLine(QStringLiteral("ERG %1").arg(code));
}

void TesterSimulator::SendEarlyRelease()
{
    SendLine(QStringLiteral("ERG -10"));
}

void TesterSimulator::SendPassingMeasurement()
{
    // A pause follows each of the three readings, the last one before the verdict, so a
    // measurement takes at least three times LinePauseMs.
    SendReading(TesterChannel::SchuhLinks, kGoodShoeLeft);
    Wait(LinePauseMs);
    SendReading(TesterChannel::SchuhRechts, kGoodShoeRight);
    Wait(LinePauseMs);
    SendReading(TesterChannel::Armband, kGoodStrap);
    Wait(LinePauseMs);
    SendPass();
}

void TesterSimulator::SendFailingMeasurement(int code)
{
    // Bits of the code: 32/16 right shoe too high/low, 8/4 left shoe, 2/1 wrist strap.
    const auto reading = [code](int tooHigh, int tooLow, const QString &good) {
        // Checking the high bit first means it wins when both bits of a channel are set. The code
        // > 0 test makes zero and negative codes give three good readings. Example: code 20 (16+4)
        // gives "RSL 4.0E4", "RSR 4.0E4", a good strap reading, then "ERG 20". Code 12 gives left
        // OVR.
        if (code > 0 && (code & tooHigh))
            return kOverload;
        if (code > 0 && (code & tooLow))
            return kTooLow;
        return good;
    };
    SendReading(TesterChannel::SchuhLinks, reading(8, 4, kGoodShoeLeft));
    Wait(LinePauseMs);
    SendReading(TesterChannel::SchuhRechts, reading(32, 16, kGoodShoeRight));
    Wait(LinePauseMs);
    SendReading(TesterChannel::Armband, reading(2, 1, kGoodStrap));
    Wait(LinePauseMs);
    SendFailure(code);
}

namespace {

bool ReadNumber(const QString &text, int minimum, int maximum, int &value)
{
    // Both bounds are inclusive. The value may already have been written when the range check
    // fails, but the caller then reports an error.
    return TryStrToInt(text, value) && value >= minimum && value <= maximum;
}

}  // namespace

std::optional<TesterSimulator::Command> TesterSimulator::Parse(const QString &commandLine, QString &error)
{
    Command command;
    const QString trimmed = commandLine.trimmed();
    // Blank lines and "#" comments parse into a Nothing command, which Run ignores, so they are
    // not errors.
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
        return command;

    // The word, then everything after the one blank that follows it ("zeile" keeps the
    // rest exactly, trailing blanks included).
    const QString line = commandLine.mid(commandLine.indexOf(trimmed.at(0)));
    // Only the first space separates word and argument; tabs do not. Example: "zeile  ab " gives
    // word "zeile" and verbatim " ab ", which "zeile" sends unchanged.
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    const QString word = (blank < 0 ? line : line.left(blank)).toLower();
    const QString verbatim = blank < 0 ? QString() : line.mid(blank + 1);
    const QString argument = verbatim.trimmed();
    // Upper limit in milliseconds for every pause command.
    constexpr int kMaxPause = 600000;

    // Shared by all numeric commands. It fills the captured command and sets the error with the
    // word and range when the argument is missing, not a number or out of range.
    const auto needsNumber = [&](int minimum, int maximum, Command::Kind kind) -> std::optional<Command> {
        if (!ReadNumber(argument, minimum, maximum, command.number)) {
            error = QStringLiteral("„%1“ braucht eine ganze Zahl von %2 bis %3.").arg(word).arg(minimum).arg(maximum);
            return std::nullopt;
        }
        command.kind = kind;
        return command;
    };

    // The value is taken as written. A missing argument is allowed and sends the prefix alone.
    if (word == QLatin1String("links") || word == QLatin1String("rechts") || word == QLatin1String("armband")) {
        command.kind = Command::Reading;
        command.channel = word == QLatin1String("links")    ? TesterChannel::SchuhLinks
                          : word == QLatin1String("rechts") ? TesterChannel::SchuhRechts
                                                            : TesterChannel::Armband;
        command.text = argument;
        return command;
    }
    // "ok", "zufrueh" and "gut" take no argument. With one they fall through to the
    // unknown-command error.
    if (word == QLatin1String("ok") && argument.isEmpty()) {
        command.kind = Command::Pass;
        return command;
    }
    if (word == QLatin1String("fehler"))
        return needsNumber(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), Command::Failure);
    if (word == QLatin1String("zufrueh") && argument.isEmpty()) {
        command.kind = Command::EarlyRelease;
        return command;
    }
    if (word == QLatin1String("zeile")) {
        command.kind = Command::Line;
        command.text = verbatim;
        return command;
    }
    if (word == QLatin1String("roh")) {
        QString digits = argument;
        digits.remove(QLatin1Char(' '));
        // Spaces are removed first, so "02 52" and "0252" are the same. What remains must be a
        // non-empty, even number of ASCII hex digits, so every byte has two digits.
        const bool hex = !digits.isEmpty() && digits.size() % 2 == 0 && std::all_of(digits.cbegin(), digits.cend(), [](QChar c) {
            return std::isxdigit(c.toLatin1()) && c.unicode() < 128;
        });
        if (!hex) {
            error = QStringLiteral("„roh“ braucht Bytes in Hex, z. B. „roh 02 52 53 4C 03 0D“.");
            return std::nullopt;
        }
        command.kind = Command::Raw;
        command.bytes = QByteArray::fromHex(digits.toLatin1());
        return command;
    }
    if (word == QLatin1String("gut") && argument.isEmpty()) {
        command.kind = Command::PassingMeasurement;
        return command;
    }
    if (word == QLatin1String("schlecht"))
        return needsNumber(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), Command::FailingMeasurement);
    if (word == QLatin1String("warte"))
        return needsNumber(0, kMaxPause, Command::Wait);
    if (word == QLatin1String("rahmen") && (argument == QLatin1String("an") || argument == QLatin1String("aus"))) {
        command.kind = Command::Frame;
        // "an" gives 1 and "aus" gives 0. These two words must be lower case, while the "ende"
        // argument is compared case-insensitively.
        command.number = argument == QLatin1String("an");
        return command;
    }
    if (word == QLatin1String("ende") && (argument.toLower() == QLatin1String("cr") || argument.toLower() == QLatin1String("crlf"))) {
        command.kind = Command::End;
        command.number = argument.toLower() == QLatin1String("crlf");
        return command;
    }
    // A line goes out in at least 1 and at most 64 pieces.
    if (word == QLatin1String("stuecke"))
        return needsNumber(1, 64, Command::Pieces);
    if (word == QLatin1String("stueckpause"))
        return needsNumber(0, kMaxPause, Command::PieceDelay);
    if (word == QLatin1String("zeilenpause"))
        return needsNumber(0, kMaxPause, Command::LinePause);

    // The whole trimmed line is quoted, so a known word with a bad argument (e.g. "ok ja") is
    // reported this way too.
    error = QStringLiteral("Unbekannter Befehl: „%1“ (Befehle: siehe --help).").arg(trimmed);
    return std::nullopt;
}

void TesterSimulator::Run(const Command &command)
{
    switch (command.kind) {
        case Command::Nothing:
            break;
        case Command::Reading:
            SendReading(command.channel, command.text);
            break;
        case Command::Pass:
            SendPass();
            break;
        case Command::Failure:
            SendFailure(command.number);
            break;
        case Command::EarlyRelease:
            SendEarlyRelease();
            break;
        case Command::Line:
            SendLine(command.text);
            break;
        case Command::Raw:
            SendRaw(command.bytes);
            break;
        case Command::PassingMeasurement:
            SendPassingMeasurement();
            break;
        case Command::FailingMeasurement:
            SendFailingMeasurement(command.number);
            break;
        case Command::Wait:
            Wait(command.number);
            break;
        case Command::Frame:
            // This case and the four below only change state for later lines and write nothing.
            m_format.Framed = command.number != 0;
            break;
        case Command::End:
            m_format.End = command.number != 0 ? LineEnd::CRLF : LineEnd::CR;
            break;
        case Command::Pieces:
            m_format.Pieces = command.number;
            break;
        case Command::PieceDelay:
            m_format.PieceDelayMs = command.number;
            break;
        case Command::LinePause:
            LinePauseMs = command.number;
            break;
    }
}

QString TesterSimulator::Execute(const QString &command)
{
    QString error;
    const std::optional<Command> parsed = Parse(command, error);
    // On a parse error nothing is run, so an unusable command produces no output.
    if (!parsed)
        return error;
    Run(*parsed);
    return {};
}

QString TesterSimulator::Check(const QString &command)
{
    QString error;
    // Parse is static and only reads the text, so checking touches no output and no format state.
    // An empty result means the command would run.
    Parse(command, error);
    return error;
}

QString TesterSimulator::Help()
{
    return QStringLiteral(
        "Befehle (einer je Argument oder je Zeile der Standardeingabe):\n"
        "  links WERT      Messwert linker Schuh:  \"RSL WERT\" (WERT OVR = Überlauf, ohne WERT nur \"RSL\")\n"
        "  rechts WERT     Messwert rechter Schuh: \"RSR WERT\"\n"
        "  armband WERT    Messwert Handgelenkband: \"RHG WERT\"\n"
        "  ok              Urteil bestanden: \"ERG OK\"\n"
        "  fehler CODE     Urteil nicht bestanden: \"ERG CODE\" (Bits 128..1)\n"
        "  zufrueh         Taste zu früh losgelassen: \"ERG -10\"\n"
        "  gut             ganze Messung: drei Messwerte, dann \"ERG OK\"\n"
        "  schlecht CODE   ganze Messung mit Fehlercode\n"
        "  zeile TEXT      TEXT unverändert als eine Zeile\n"
        "  roh HEX         Bytes ohne Rahmen und Zeilenende, z. B. \"roh 02 52 53 4C 03 0D\"\n"
        "  warte MS        Pause\n"
        "  rahmen an|aus   Zeilen mit STX/ETX einrahmen\n"
        "  ende cr|crlf    Zeilenende CR oder CR LF\n"
        "  stuecke N       jede Zeile in N Stücken senden\n"
        "  stueckpause MS  Pause zwischen den Stücken (50)\n"
        "  zeilenpause MS  Pause zwischen den Zeilen einer ganzen Messung (300)\n"
        "  # ...           Kommentar\n");
}
