/*
 * Builds the tester's control window and wires its clicks to the simulator. Each button calls a
 * TesterSimulator send method, the simulator writes into a PacedOutput queue, and the queue writes
 * into the pseudo-terminal from the event loop. The queue's LineSent, WriteFailed and Idle signals
 * feed the log and the status line, which every click also refreshes. Format controls write
 * straight into the simulator's LineFormat, and ShowFormat copies it back after a typed command. A
 * badge field types numbers into the station through BadgeTyper, and an optional DoorModule drives
 * the door lamp.
 */
#include "tools/testgeraet/TesterPanel.h"

#include "tools/testgeraet/BadgeTyper.h"
#include "tools/testgeraet/DoorModule.h"
#include "tools/testgeraet/PseudoTerminal.h"

#include "platform/Clock.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// One row of the single-line section: the channel the row sends for and the texts that fill it.
struct ChannelRow {
    TesterChannel Channel;
    const char16_t *Caption;  // "Schuh links": also starts the overload button's caption
    const char16_t *Name;     // part of the object names
    const char16_t *Value;    // a plausible good reading
};

// The rows appear in this order, each with its own value field, send button and overload button.
const ChannelRow kChannels[] = {
    {TesterChannel::SchuhLinks, u"Schuh links", u"SchuhLinks", u"1.2E6"},
    {TesterChannel::SchuhRechts, u"Schuh rechts", u"SchuhRechts", u"2.5E6"},
    {TesterChannel::Armband, u"Armband", u"Armband", u"1.1E6"},
};

constexpr int kLogLines = 500;
constexpr int kMainButtonHeight = 34;
constexpr int kMaxPauseMs = 600000;  // as the "warte" and pause commands allow

// Pause fields run from 0 to kMaxPauseMs in steps of 50; created without a parent, each is
// reparented to the group box once added to its layout.
QSpinBox *MakeMilliseconds(const QString &name, int value)
{
    auto *box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(0, kMaxPauseMs);
    box->setSingleStep(50);
    box->setSuffix(QStringLiteral(" ms"));
    box->setValue(value);
    return box;
}

}  // namespace

// The writer and line-end lambdas reach m_terminal and m_simulator only when called. So the queue
// writes to the terminal and uses whatever line end the simulator has in effect at that moment.
TesterPanel::TesterPanel(PseudoTerminal &terminal, QWidget *parent)
    : QWidget(parent),
      m_terminal(terminal),
      m_output([this](const QByteArray &bytes) { m_terminal.Write(bytes); }, [this] { return m_simulator.Format().End; }),
      m_simulator(m_output)
{
    setObjectName(QStringLiteral("TesterPanel"));
    setWindowTitle(QStringLiteral("ESD-Tester"));
    // Stays above the full-screen kiosk, so its buttons can be reached during a measurement.
    setWindowFlag(Qt::WindowStaysOnTopHint);

    // Two columns: what to send on the left, how it goes out and what went out on the right.
    auto *left = new QVBoxLayout;
    left->addWidget(BuildMeasurement());
    left->addWidget(BuildChannels());
    left->addWidget(BuildEntrance());
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(BuildFormat());
    right->addWidget(BuildLog(), 1);
    auto *columns = new QHBoxLayout;
    // The left column keeps its size hint; the right column takes all extra width, and the log
    // inside it takes all extra height.
    columns->addLayout(left, 0);
    columns->addLayout(right, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(BuildConnection());
    layout->addLayout(columns, 1);

    // A line is logged only once the queue has written it, not when a click queued it, so the log
    // shows what reached the line, with control bytes spelt out by Readable.
    connect(&m_output, &PacedOutput::LineSent, this, [this](const QByteArray &bytes) {
        Log(PacedOutput::Readable(bytes));
        UpdateStatus();
    });
    // By now the queue has already dropped everything pending, so the status is refreshed to show
    // the emptied queue.
    connect(&m_output, &PacedOutput::WriteFailed, this, [this](const QString &message) {
        Log(QStringLiteral("FEHLER: %1 (Was noch wartete, wurde verworfen.)").arg(message), true);
        UpdateStatus();
    });
    // Idle arrives when the last queued step has gone out, which refreshes the status once more.
    connect(&m_output, &PacedOutput::Idle, this, &TesterPanel::UpdateStatus);
    // Gives the code label and the verdict button, created with an empty caption, their first
    // text.
    UpdateCode();
    UpdateStatus();
}

QPushButton *TesterPanel::MakeButton(const QString &caption, const QString &name)
{
    auto *button = new QPushButton(caption);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

QGroupBox *TesterPanel::BuildConnection()
{
    auto *group = new QGroupBox(QStringLiteral("Verbindung"));
    auto *grid = new QGridLayout(group);
    // Each row is a plain caption and a bold value that can be selected with the mouse, so a path
    // can be copied from it.
    const auto addRow = [grid](int row, const QString &caption, const QString &value, const QString &name) {
        auto *label = new QLabel(value);
        label->setObjectName(name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(label, row, 1);
    };
    addRow(0, QStringLiteral("Gerät der Station:"), m_terminal.SlavePath(), QStringLiteral("lblGeraet"));
    // Without a link, the row shows a dash and the option that would create one.
    addRow(1, QStringLiteral("Link:"), m_terminal.LinkPath().isEmpty() ? QStringLiteral("– (ohne --link)") : m_terminal.LinkPath(),
           QStringLiteral("lblLink"));
    grid->setColumnStretch(1, 1);
    return group;
}

QGroupBox *TesterPanel::BuildMeasurement()
{
    auto *group = new QGroupBox(QStringLiteral("Ganze Messung"));
    auto *layout = new QVBoxLayout(group);

    auto *top = new QHBoxLayout;
    QPushButton *pass = MakeButton(QStringLiteral("Messung bestanden"), QStringLiteral("btnMessungBestanden"));
    QPushButton *early = MakeButton(QStringLiteral("Zu früh losgelassen"), QStringLiteral("btnZuFrueh"));
    pass->setToolTip(QStringLiteral("Drei gute Messwerte, dann „ERG OK“"));
    early->setToolTip(QStringLiteral("„ERG -10“: die Taste wurde zu früh losgelassen"));
    for (QPushButton *main : {pass, early})
        main->setMinimumHeight(kMainButtonHeight);
    // Clicks only queue lines; the queue starts working them off from the event loop, so
    // UpdateStatus right after shows the lines still waiting.
    connect(pass, &QPushButton::clicked, this, [this] {
        m_simulator.SendPassingMeasurement();
        UpdateStatus();
    });
    connect(early, &QPushButton::clicked, this, [this] {
        m_simulator.SendEarlyRelease();
        UpdateStatus();
    });
    top->addWidget(pass);
    top->addWidget(early);
    top->addStretch(1);
    layout->addLayout(top);

    layout->addWidget(new QLabel(QStringLiteral("Gründe, die der Fehlercode nennt:")));
    auto *reasons = new QGridLayout;
    reasons->setContentsMargins(12, 0, 0, 0);
    const QVector<FailureBit> &bits = FailureCode::Bits();
    // Two columns with rows = ceil(bits/2). With eight bits, rows is 4, and i % rows and i / rows
    // put 128, 64, 32 and 16 in the first column and 8, 4, 2 and 1 in the second.
    const int rows = int(bits.size() + 1) / 2;
    for (int i = 0; i < bits.size(); ++i) {
        const FailureBit &bit = bits.at(i);
        auto *box = new QCheckBox(FailureCode::Caption(bit));
        box->setObjectName(QStringLiteral("chkFehlerbit%1").arg(bit.Weight));
        // The weight is captured by value, so each box toggles its own bit; UpdateCode then shows
        // the new sum on the label and on the verdict button.
        connect(box, &QCheckBox::toggled, this, [this, weight = bit.Weight](bool on) {
            m_code.Set(weight, on);
            UpdateCode();
        });
        reasons->addWidget(box, i % rows, i / rows);
    }
    layout->addLayout(reasons);

    auto *bottom = new QHBoxLayout;
    QPushButton *fail = MakeButton(QStringLiteral("Messung nicht bestanden"), QStringLiteral("btnMessungNichtBestanden"));
    fail->setToolTip(QStringLiteral("Drei Messwerte (OVR bei „zu hoch“), dann „ERG“ mit dem Code der angekreuzten Gründe"));
    // The code is read at click time, so the boxes ticked then decide the verdict; with none
    // ticked, the code is 0.
    connect(fail, &QPushButton::clicked, this, [this] {
        m_simulator.SendFailingMeasurement(m_code.Code());
        UpdateStatus();
    });
    fail->setMinimumHeight(kMainButtonHeight);
    m_codeLabel = new QLabel;
    m_codeLabel->setObjectName(QStringLiteral("lblFehlercode"));
    bottom->addWidget(fail);
    bottom->addWidget(m_codeLabel);
    bottom->addStretch(1);
    layout->addLayout(bottom);
    return group;
}

QGroupBox *TesterPanel::BuildChannels()
{
    auto *group = new QGroupBox(QStringLiteral("Einzelne Zeilen"));
    auto *grid = new QGridLayout(group);
    int row = 0;
    for (const ChannelRow &channel : kChannels) {
        // The table holds UTF-16 literals, turned into QStrings here; Name builds object names
        // such as edWertSchuhLinks and btnOVRSchuhLinks.
        const QString caption = QString::fromUtf16(channel.Caption);
        const QString name = QString::fromUtf16(channel.Name);
        auto *value = new QLineEdit(QString::fromUtf16(channel.Value));
        value->setObjectName(QStringLiteral("edWert%1").arg(name));
        value->setPlaceholderText(QStringLiteral("leer: nur „%1“").arg(TesterSimulator::Prefix(channel.Channel)));
        QPushButton *send =
            MakeButton(QStringLiteral("%1 senden").arg(TesterSimulator::Prefix(channel.Channel)), QStringLiteral("btnWert%1").arg(name));
        QPushButton *overload = MakeButton(caption + QStringLiteral(" OVR"), QStringLiteral("btnOVR%1").arg(name));
        // The field's text is read and trimmed when the line is sent, not when the lambda is
        // built; the placeholder announces that an empty field sends only the channel's prefix.
        const auto sendValue = [this, value, which = channel.Channel] {
            m_simulator.SendReading(which, value->text().trimmed());
            UpdateStatus();
        };
        connect(send, &QPushButton::clicked, this, sendValue);
        // Enter in the value field sends, just as the button does.
        connect(value, &QLineEdit::returnPressed, this, sendValue);
        connect(overload, &QPushButton::clicked, this, [this, which = channel.Channel] {
            m_simulator.SendOverload(which);
            UpdateStatus();
        });
        grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(value, row, 1);
        grid->addWidget(send, row, 2);
        grid->addWidget(overload, row, 3);
        ++row;
    }

    QPushButton *verdictPass = MakeButton(QStringLiteral("ERG OK senden"), QStringLiteral("btnUrteilOK"));
    // Its caption names the current code and is set by UpdateCode.
    m_verdictCode = MakeButton(QString(), QStringLiteral("btnUrteilCode"));
    verdictPass->setToolTip(QStringLiteral("Nur das Urteil „bestanden“, ohne Messwerte"));
    m_verdictCode->setToolTip(QStringLiteral("Nur das Urteil mit dem Code der angekreuzten Gründe, ohne Messwerte"));
    connect(verdictPass, &QPushButton::clicked, this, [this] {
        m_simulator.SendPass();
        UpdateStatus();
    });
    // Like the fail button, it sends the code as it stands at click time, but with no readings.
    connect(m_verdictCode, &QPushButton::clicked, this, [this] {
        m_simulator.SendFailure(m_code.Code());
        UpdateStatus();
    });
    grid->addWidget(new QLabel(QStringLiteral("Urteil")), row, 0);
    grid->addWidget(verdictPass, row, 2);
    grid->addWidget(m_verdictCode, row, 3);
    grid->setColumnStretch(1, 1);
    return group;
}

QGroupBox *TesterPanel::BuildFormat()
{
    auto *group = new QGroupBox(QStringLiteral("Zeilenformat"));
    auto *grid = new QGridLayout(group);
    // A reference into the simulator: each control starts from the value in effect and writes
    // changes straight back, so the next line sent uses them.
    LineFormat &format = m_simulator.Format();

    auto *framed = m_framed = new QCheckBox(QStringLiteral("STX/ETX-Rahmen"));
    framed->setObjectName(QStringLiteral("chkRahmen"));
    framed->setChecked(format.Framed);
    connect(framed, &QCheckBox::toggled, this, [this](bool on) { m_simulator.Format().Framed = on; });

    auto *endCR = new QRadioButton(QStringLiteral("CR"));
    auto *endCRLF = new QRadioButton(QStringLiteral("CR LF"));
    m_endCR = endCR;
    m_endCRLF = endCRLF;
    endCR->setObjectName(QStringLiteral("rbCR"));
    endCRLF->setObjectName(QStringLiteral("rbCRLF"));
    (format.End == LineEnd::CRLF ? endCRLF : endCR)->setChecked(true);
    // The group makes CR and CR LF exclusive, so one handler on the CR LF button covers both;
    // unchecking it means CR.
    auto *ends = new QButtonGroup(group);
    ends->addButton(endCR);
    ends->addButton(endCRLF);
    connect(endCRLF, &QRadioButton::toggled, this, [this](bool on) { m_simulator.Format().End = on ? LineEnd::CRLF : LineEnd::CR; });
    auto *endRow = new QHBoxLayout;
    endRow->addWidget(new QLabel(QStringLiteral("Zeilenende:")));
    endRow->addWidget(endCR);
    endRow->addWidget(endCRLF);
    endRow->addStretch(1);

    auto *pieces = m_pieces = new QSpinBox;
    pieces->setObjectName(QStringLiteral("edStuecke"));
    // From 1 to 64 pieces; SplitIntoPieces still caps the count at the line's byte count.
    pieces->setRange(1, 64);
    pieces->setValue(format.Pieces);
    connect(pieces, &QSpinBox::valueChanged, this, [this](int value) { m_simulator.Format().Pieces = value; });
    QSpinBox *pieceDelay = m_pieceDelay = MakeMilliseconds(QStringLiteral("edStueckpause"), format.PieceDelayMs);
    connect(pieceDelay, &QSpinBox::valueChanged, this, [this](int value) { m_simulator.Format().PieceDelayMs = value; });
    // The line pause is a field of the simulator, not of LineFormat, so it is read and written
    // there.
    QSpinBox *linePause = m_linePause = MakeMilliseconds(QStringLiteral("edZeilenpause"), m_simulator.LinePauseMs);
    connect(linePause, &QSpinBox::valueChanged, this, [this](int value) { m_simulator.LinePauseMs = value; });

    pieces->setMinimumWidth(90);
    grid->addWidget(framed, 0, 0);
    grid->addLayout(endRow, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Stücke je Zeile:")), 1, 0);
    grid->addWidget(pieces, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Pause zwischen Stücken:")), 1, 2, Qt::AlignRight);
    grid->addWidget(pieceDelay, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Pause zwischen den Zeilen einer Messung:")), 2, 0, 1, 3);
    grid->addWidget(linePause, 2, 3);
    grid->setColumnStretch(2, 1);
    return group;
}

QGroupBox *TesterPanel::BuildLog()
{
    auto *group = new QGroupBox(QStringLiteral("Gesendet"));
    auto *layout = new QVBoxLayout(group);

    m_log = new QPlainTextEdit;
    m_log->setObjectName(QStringLiteral("memProtokoll"));
    m_log->setReadOnly(true);
    // Once kLogLines blocks are reached, the oldest log lines are dropped.
    m_log->setMaximumBlockCount(kLogLines);
    m_log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_log->setMinimumHeight(120);
    layout->addWidget(m_log, 1);

    auto *commandRow = new QHBoxLayout;
    m_command = new QLineEdit;
    m_command->setObjectName(QStringLiteral("edBefehl"));
    m_command->setPlaceholderText(QStringLiteral("Befehl wie auf der Kommandozeile, z. B. „schlecht 256“ oder „zeile ERG OK “"));
    QPushButton *run = MakeButton(QStringLiteral("Ausführen"), QStringLiteral("btnBefehl"));
    // A blank command is ignored and the field is left as it is. Any other command clears the
    // field whether or not it failed; its problem goes to the log.
    const auto runCommand = [this] {
        if (m_command->text().trimmed().isEmpty())
            return;
        RunCommand(m_command->text());
        m_command->clear();
    };
    connect(run, &QPushButton::clicked, this, runCommand);
    connect(m_command, &QLineEdit::returnPressed, this, runCommand);
    commandRow->addWidget(new QLabel(QStringLiteral("Befehl:")));
    commandRow->addWidget(m_command, 1);
    commandRow->addWidget(run);
    layout->addLayout(commandRow);

    auto *statusRow = new QHBoxLayout;
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_cancel = MakeButton(QStringLiteral("Warteschlange leeren"), QStringLiteral("btnAbbrechen"));
    // Drops only what has not gone out yet; lines already written stay in the log.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_output.Cancel();
        Log(QStringLiteral("Abgebrochen: was noch wartete, wurde verworfen."));
        UpdateStatus();
    });
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_cancel);
    layout->addLayout(statusRow);
    return group;
}

QGroupBox *TesterPanel::BuildEntrance()
{
    auto *group = new QGroupBox(QStringLiteral("Eingang"));
    auto *grid = new QGridLayout(group);

    m_badge = new QLineEdit;
    m_badge->setObjectName(QStringLiteral("edAusweis"));
    m_badge->setPlaceholderText(QStringLiteral("Ausweisnummer (PERSONALNUMMER), z. B. 1003"));
    QPushButton *hold = MakeButton(QStringLiteral("Ausweis vorhalten"), QStringLiteral("btnAusweis"));
    hold->setToolTip(QStringLiteral("Tippt die Nummer und Enter in das Fenster der Station, so schnell wie ein Ausweisleser"));
    connect(hold, &QPushButton::clicked, this, &TesterPanel::HoldBadge);
    connect(m_badge, &QLineEdit::returnPressed, this, &TesterPanel::HoldBadge);
    m_typer = new BadgeTyper(this);
    // The typer's result arrives later, after xdotool has run, so success and failure are logged
    // here, not in HoldBadge.
    connect(m_typer, &BadgeTyper::finished, this, [this](const QString &number, const QString &problem) {
        if (problem.isEmpty())
            Log(QStringLiteral("Ausweis %1 gelesen").arg(number));
        else
            Log(QStringLiteral("FEHLER: %1").arg(problem), true);
    });
    // HoldBadge types through m_typeBadge rather than calling the typer directly.
    m_typeBadge = [this](const QString &number) { m_typer->Type(number); };

    m_doorLamp = new QLabel;
    m_doorLamp->setObjectName(QStringLiteral("lblTuerLampe"));
    // 28 by 28 pixels; ShowDoor's border radius of 14 makes the lamp a circle.
    m_doorLamp->setFixedSize(28, 28);
    m_doorText = new QLabel;
    m_doorText->setObjectName(QStringLiteral("lblTuer"));
    QFont bold = m_doorText->font();
    bold.setBold(true);
    m_doorText->setFont(bold);
    m_doorModule = new QLabel(QStringLiteral("ohne Relaismodul (Option --tuer-port)"));
    m_doorModule->setObjectName(QStringLiteral("lblTuerModul"));

    grid->addWidget(new QLabel(QStringLiteral("Ausweis")), 0, 0);
    grid->addWidget(m_badge, 0, 1, 1, 2);
    grid->addWidget(hold, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Tür")), 1, 0);
    auto *door = new QHBoxLayout;
    door->addWidget(m_doorLamp);
    door->addWidget(m_doorText);
    door->addWidget(m_doorModule, 1);
    grid->addLayout(door, 1, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    // Called only after the lamp and text labels exist, since ShowDoor sets both.
    ShowDoor(false);
    return group;
}

void TesterPanel::UseDoor(DoorModule *module, int coil)
{
    m_door = module;
    m_doorCoil = coil;
    // A null module restores the "no module" text and shows the door closed.
    if (!module) {
        m_doorModule->setText(QStringLiteral("ohne Relaismodul (Option --tuer-port)"));
        ShowDoor(false);
        return;
    }
    // A module that could not listen shows its problem in place of the address.
    m_doorModule->setText(module->Listening() ? QStringLiteral("Relaismodul 127.0.0.1:%1, Spule %2").arg(module->Port()).arg(coil)
                                              : module->Problem());
    // coilSwitched reports every written coil; only m_doorCoil changes the lamp and writes to the
    // log.
    connect(module, &DoorModule::coilSwitched, this, [this](int address, bool on) {
        if (address != m_doorCoil)
            return;
        ShowDoor(on);
        Log(on ? QStringLiteral("Tür freigegeben (Spule %1 an)").arg(address) : QStringLiteral("Tür zu (Spule %1 aus)").arg(address));
    });
    // Shows the coil's current state at once, without waiting for the next write.
    ShowDoor(module->CoilOn(coil));
}

void TesterPanel::ShowDoor(bool open)
{
    // Grey for closed and green for open.
    m_doorLamp->setStyleSheet(QStringLiteral("background-color: %1; border: 2px solid #303030; border-radius: 14px;")
                                  .arg(open ? QStringLiteral("#20d020") : QStringLiteral("#5a5a5a")));
    // The state is also kept as the dynamic property "offen".
    m_doorLamp->setProperty("offen", open);
    m_doorText->setText(open ? QStringLiteral("offen") : QStringLiteral("zu"));
}

void TesterPanel::HoldBadge()
{
    const QString number = m_badge->text().trimmed();
    // Checked here as well, so a bad number is logged at once; Type would repeat the check and
    // report through finished.
    if (const QString problem = BadgeTyper::Check(number); !problem.isEmpty()) {
        Log(QStringLiteral("FEHLER: %1").arg(problem), true);
        return;
    }
    m_typeBadge(number);
}

void TesterPanel::RunCommand(const QString &command)
{
    const QString ausweis = QStringLiteral("ausweis ");
    // "Ausweis 1003" fills the badge field with "1003" and types it as the button would; a command
    // without a space after the word goes to the simulator instead.
    if (command.startsWith(ausweis, Qt::CaseInsensitive)) {
        m_badge->setText(command.mid(ausweis.size()).trimmed());
        HoldBadge();
        return;
    }
    // Execute returns an empty string on success, otherwise the problem, which is logged in red.
    const QString problem = m_simulator.Execute(command);
    if (!problem.isEmpty())
        Log(QStringLiteral("FEHLER: %1").arg(problem), true);
    // Runs after every simulator command, whether or not it failed.
    ShowFormat();
    UpdateStatus();
}

void TesterPanel::ShowFormat()
{
    // A command may have changed the format; the controls show what is in effect.
    const LineFormat &format = m_simulator.Format();
    // Setting the controls fires their change handlers, which write the same values back into the
    // format.
    m_framed->setChecked(format.Framed);
    (format.End == LineEnd::CRLF ? m_endCRLF : m_endCR)->setChecked(true);
    m_pieces->setValue(format.Pieces);
    m_pieceDelay->setValue(format.PieceDelayMs);
    m_linePause->setValue(m_simulator.LinePauseMs);
}

void TesterPanel::UpdateCode()
{
    m_codeLabel->setText(QStringLiteral("Fehlercode: %1").arg(m_code.Code()));
    m_verdictCode->setText(QStringLiteral("ERG %1 senden").arg(m_code.Code()));
}

void TesterPanel::UpdateStatus()
{
    const qsizetype lines = m_output.PendingLines();
    // With 3 lines pending this shows "Sendet … (noch 3 Zeilen)", and with 1 line the singular
    // form; the cancel button is enabled only while sending.
    m_status->setText(!IsSending() ? QStringLiteral("Bereit.")
                      : lines == 1 ? QStringLiteral("Sendet … (noch 1 Zeile)")
                                   : QStringLiteral("Sendet … (noch %1 Zeilen)").arg(lines));
    m_cancel->setEnabled(IsSending());
}

void TesterPanel::Log(const QString &text, bool problem)
{
    // The time is given to the millisecond. The text is HTML-escaped, so markers such as <CR> from
    // Readable stay visible instead of being read as tags, and white-space:pre keeps runs of
    // spaces.
    const QString line = Clock::Now().toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral("  ") + text.toHtmlEscaped();
    // Every line names its colour: a line after a red one would otherwise stay red.
    m_log->appendHtml(QStringLiteral("<span style=\"white-space:pre; color:%1\">%2</span>")
                          .arg(problem ? QStringLiteral("#b00000") : QStringLiteral("#202020"), line));
}
