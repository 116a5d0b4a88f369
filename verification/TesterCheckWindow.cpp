/*
 * Runs the full-screen "Prüfgerät prüfen" screen: the first page takes a personnel number from the
 * keyboard, the touch keyboard or a badge, and the second page shows the three reference channels
 * of a TTesterVerification as the tester reports them. Lines from TTesterPort go to the
 * verification object, which decides whether a line is a reading; the window then redraws the rows
 * and, once every channel is taken, builds the finished run and hands it to TVerificationWriter.
 * The writer's signals then redraw the storage notice for that run. Start must come first, because
 * it resets the state the later steps rely on.
 */
#include "verification/TesterCheckWindow.h"

#include "config/Resistance.h"
#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/Guard.h"
#include "platform/StationLog.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/ScreenLabel.h"
#include "platform/widgets/TouchKeyboard.h"
#include "tester/TesterPort.h"
#include "verification/logic/VerificationWriter.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

namespace {

// Green marks a channel in tolerance or a written run, red a failure, and yellow the title and a
// storage notice that reports a problem.
const QString kGreen = QStringLiteral("#3ddc84");
const QString kRed = QStringLiteral("#ff6b4a");
const QString kYellow = QStringLiteral("#ffd23f");

// The check's texts wrap within their places.
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QString &colour, bool bold)
{
    QLabel *label = MakeScreenLabel(parent, name, text, colour, bold);
    label->setWordWrap(true);
    return label;
}

// Reference column text: the reference value, then the tolerance in percent with a German decimal
// comma and at most four significant digits, so 2.5 reads "2,5" and 10 reads "10".
QString toleranceText(const VerificationReading &r)
{
    return QStringLiteral("%1 ± %2 %")
        .arg(Resistance::Text(r.SollOhm), QString::number(r.ToleranzProzent, 'g', 4).replace(QLatin1Char('.'), QLatin1Char(',')));
}

}  // namespace

TTesterCheckWindow::TTesterCheckWindow(TVerificationWriter *writer, QWidget *parent) : QWidget(parent), m_writer(writer)
{
    setObjectName(QStringLiteral("TesterCheck"));
    // Frameless and on top so the check covers the station's other screens; with WA_QuitOnClose
    // off, closing this window does not end the application.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Teststation Personenerdung"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("TTesterCheckWindow { background-color: black; }"));
    resize(DesignWidth, DesignHeight);
    build();

    // m_comPort is handed to m_port by reference, so it must be created first; both are children
    // of the window and live as long as it does.
    m_comPort = new TApdComPort(this);
    m_port = new TTesterPort(*m_comPort, this);
    connect(m_port, &TTesterPort::lineReceived, this, [this](const QString &line) { RunGuarded([this, &line] { testerLine(line); }); });
    // The red cable notice follows the port: it is shown while TesterMissing() holds, and at once
    // when opening fails.
    connect(m_port, &TTesterPort::stateChanged, this, [this] { lblTester->setVisible(m_port->TesterMissing()); });
    connect(m_port, &TTesterPort::openFailed, this, [this] { lblTester->show(); });

    // Whatever the writer learns about the finished check, the screen tells as it stands.
    connect(m_writer, &TVerificationWriter::written, this, &TTesterCheckWindow::showProgress);
    connect(m_writer, &TVerificationWriter::waiting, this, &TTesterCheckWindow::showProgress);
    connect(m_writer, &TVerificationWriter::kept, this, &TTesterCheckWindow::showProgress);

    // Single-shot, restarted by Start, by confirming a number, by every key in the number field
    // and by every tester line during a check; when it runs out, the window closes as if
    // cancelled.
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    m_idle->setInterval(IdleCloseMs);
    connect(m_idle, &QTimer::timeout, this, &QWidget::close);
}

TTesterCheckWindow::~TTesterCheckWindow() = default;

void TTesterCheckWindow::build()
{
    auto *banner = MakePicture(this, QStringLiteral("Image2"), QStringLiteral(":/pictures/banner.svg"));
    m_scaler.Place(banner, QRect(459, 3, 1014, 82));
    m_cross = MakePicture(this, QStringLiteral("Image4"), QStringLiteral(":/pictures/cross_red.svg"));
    m_scaler.Place(m_cross, QRect(1835, 8, 80, 80));
    // The red cross closes the screen through closeEvent, just as the Abbrechen button does.
    connect(m_cross, &TPictureBox::clicked, this, &QWidget::close);

    QLabel *title = makeLabel(this, QStringLiteral("lblTitle"), QStringLiteral("Prüfgerät prüfen"), kYellow, true);
    m_scaler.Place(title, QRect(40, 105, 1200, 56), 40);

    // Page order matters: index 0 is the personnel number page and index 1 the check page, and
    // Start, ConfirmPersonnelNumber and BadgeRead switch to or test these indices.
    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    m_scaler.Place(pages, QRect(0, 170, DesignWidth, 930));
    pages->addWidget(buildNumberPage());
    pages->addWidget(buildCheckPage());
}

QWidget *TTesterCheckWindow::buildNumberPage()
{
    auto *page = new QWidget(pages);
    page->setObjectName(QStringLiteral("pageNumber"));
    QLabel *hint =
        makeLabel(page, QStringLiteral("lblNumberHint"),
                  QStringLiteral("Bitte die Personalnummer eingeben und mit der ENTER-Taste bestätigen."), QStringLiteral("white"), false);
    m_scaler.Place(hint, QRect(40, 10, 1100, 40), 26);
    edPersonnelNumber = new QLineEdit(page);
    edPersonnelNumber->setObjectName(QStringLiteral("edPersonnelNumber"));
    edPersonnelNumber->setMaxLength(32);
    edPersonnelNumber->setPlaceholderText(QStringLiteral("Personalnummer"));
    edPersonnelNumber->setFont(QFont(QStringLiteral("Verdana")));
    edPersonnelNumber->installEventFilter(this);
    m_scaler.Place(edPersonnelNumber, QRect(40, 60, 500, 56), 34);
    lblRefused = makeLabel(page, QStringLiteral("lblRefused"), QString(), kRed, true);
    m_scaler.Place(lblRefused, QRect(580, 60, 1300, 56), 24);
    m_keyboard = new TTouchKeyboard(page);
    m_keyboard->setObjectName(QStringLiteral("TouchKeyboard1"));
    m_scaler.Place(m_keyboard, QRect(40, 140, 1569, 521));
    return page;
}

QWidget *TTesterCheckWindow::buildCheckPage()
{
    auto *page = new QWidget(pages);
    page->setObjectName(QStringLiteral("pageCheck"));
    lblInstruction = makeLabel(page, QStringLiteral("lblInstruction"), QString(), QStringLiteral("white"), true);
    m_scaler.Place(lblInstruction, QRect(40, 10, 1840, 100), 30);

    // Column positions and widths are in design pixels; m_scaler rescales them in resizeEvent.
    const int columns[] = {40, 420, 900, 1340};
    const int widths[] = {360, 460, 420, 540};
    const QStringList heads = {QStringLiteral("Kanal"), QStringLiteral("Referenz"), QStringLiteral("Messwert"), QStringLiteral("Ergebnis")};
    for (int c = 0; c < 4; ++c) {
        QLabel *head = makeLabel(page, QStringLiteral("lblHead%1").arg(c + 1), heads.at(c), QStringLiteral("#9aa4b2"), false);
        m_scaler.Place(head, QRect(columns[c], 130, widths[c], 40), 24);
    }
    // One row per channel. showChannels reads Channels().at(i) for each row, so the row count must
    // stay equal to the three channels TTesterVerification builds; row tops are 180, 270 and 360.
    for (int i = 0; i < 3; ++i) {
        const int top = 180 + i * 90;
        ChannelRow row;
        row.name = makeLabel(page, QStringLiteral("lblChannel%1").arg(i + 1), QString(), QStringLiteral("white"), true);
        row.reference = makeLabel(page, QStringLiteral("lblReference%1").arg(i + 1), QString(), QStringLiteral("white"), false);
        row.reading = makeLabel(page, QStringLiteral("lblReading%1").arg(i + 1), QString(), QStringLiteral("white"), true);
        row.verdict = makeLabel(page, QStringLiteral("lblVerdict%1").arg(i + 1), QString(), QStringLiteral("white"), true);
        QLabel *cells[] = {row.name, row.reference, row.reading, row.verdict};
        for (int c = 0; c < 4; ++c)
            m_scaler.Place(cells[c], QRect(columns[c], top, widths[c], 80), 32);
        m_rows.append(row);
    }

    lblResult = makeLabel(page, QStringLiteral("lblResult"), QString(), QStringLiteral("white"), true);
    m_scaler.Place(lblResult, QRect(40, 470, 1840, 110), 34);
    lblStored = makeLabel(page, QStringLiteral("lblStored"), QString(), QStringLiteral("white"), false);
    // Three lines when the disk and the server are both in trouble.
    m_scaler.Place(lblStored, QRect(40, 590, 1840, 130), 26);
    lblTester = makeLabel(page, QStringLiteral("lblTester"),
                          QStringLiteral("Das Testgerät ist nicht verbunden. Bitte das Kabel des Testgeräts prüfen – die Station "
                                         "verbindet sich von selbst wieder."),
                          kRed, true);
    m_scaler.Place(lblTester, QRect(40, 730, 1840, 80), 24);
    // Stays hidden until the port reports the tester as missing or fails to open.
    lblTester->hide();

    const QString buttonStyle = QStringLiteral(
        "QPushButton { background-color: #0a3d91; color: white; border: 2px solid #5b8def; border-radius: 8px; }"
        "QPushButton:disabled { background-color: #333; color: #777; border-color: #555; }");
    btnRepeat = new QPushButton(QStringLiteral("Letzten Kanal wiederholen"), page);
    btnRepeat->setObjectName(QStringLiteral("btnRepeat"));
    btnRepeat->setStyleSheet(buttonStyle);
    m_scaler.Place(btnRepeat, QRect(40, 820, 560, 100), 30);
    connect(btnRepeat, &QPushButton::clicked, this, [this] { RunGuarded([this] { RepeatLast(); }); });
    btnClose = new QPushButton(QStringLiteral("Abbrechen"), page);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setStyleSheet(buttonStyle);
    m_scaler.Place(btnClose, QRect(1400, 820, 480, 100), 30);
    // Once the check is finished this button reads "Fertig", but either way it only closes the
    // screen.
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    return page;
}

void TTesterCheckWindow::Start(const VerificationSettings &settings, const QString &station, const QString &comPort, const QString &device)
{
    // Everything from an earlier check is dropped here, including a finished run, so showProgress
    // stays silent until a new check finishes.
    m_settings = settings;
    m_station = station;
    m_pruefer.clear();
    m_check.reset();
    m_finished.reset();
    edPersonnelNumber->clear();
    lblRefused->clear();
    lblTester->hide();
    pages->setCurrentIndex(0);
    // With the check disabled, the number page still opens and shows the reason: the settings'
    // problems when there are any, otherwise the note that no Pruefer is entered.
    if (!settings.Enabled())
        lblRefused->setText(settings.Problems.isEmpty()
                                ? QStringLiteral("An dieser Station ist niemand zum Prüfen des Prüfgeräts eingetragen "
                                                 "(Einstellungen.ini, Abschnitt [Pruefgeraet], Pruefer).")
                                : settings.Problems.join(QLatin1Char(' ')));
    // An Exception from either setter, such as a COM number text that StrToInt rejects, only marks
    // the port unusable; the screen opens anyway, and ConfirmPersonnelNumber then marks the port
    // unusable instead of opening it.
    m_portUnusable = false;
    try {
        m_comPort->SetComNumber(StrToInt(comPort));
        m_comPort->SetDevicePath(device);
    } catch (const Exception &) {
        m_portUnusable = true;
    }
    // The window fills the primary screen whatever the design size is; resizeEvent then scales the
    // layout to it.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    show();
    raise();
    activateWindow();
    edPersonnelNumber->setFocus();
    m_idle->start();
}

void TTesterCheckWindow::ConfirmPersonnelNumber()
{
    m_idle->start();
    const QString number = edPersonnelNumber->text().trimmed();
    // An empty or blank entry is ignored without any message.
    if (number.isEmpty())
        return;
    // A refused number is logged and cleared for the next try, and the number page stays.
    if (!m_settings.MayVerify(number)) {
        lblRefused->setText(QStringLiteral("Die Personalnummer %1 ist nicht zum Prüfen des Prüfgeräts freigegeben.").arg(number));
        StationLog::Write(QStringLiteral("Prüfgerät prüfen: Personalnummer %1 nicht freigegeben.").arg(number));
        edPersonnelNumber->clear();
        return;
    }
    m_pruefer = number;
    // A fresh verification is built from the settings given to Start, so it begins at the first
    // channel with no readings.
    m_check.emplace(m_settings);
    m_finished.reset();
    for (QLabel *label : {lblResult, lblStored}) {
        label->clear();
        label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    }
    btnClose->setText(QStringLiteral("Abbrechen"));
    pages->setCurrentIndex(1);
    showChannels();
    StationLog::Write(QStringLiteral("Prüfgerät prüfen begonnen (Personalnummer %1).").arg(number));
    m_port->BeginMeasurement();
    m_port->SetReady(true);
    if (m_portUnusable)
        m_port->SetUnusable();  // no retry can mend the setting
    else
        m_port->OpenReportingFirstFailure();
    // The cable notice reflects the port's state right away; later changes arrive through
    // stateChanged and openFailed.
    lblTester->setVisible(!m_port->IsOpen());
}

void TTesterCheckWindow::BadgeRead(const QString &Nummer)
{
    // Badges read while the screen is hidden or on the check page are dropped, so a badge cannot
    // restart a check that is running.
    if (!isVisible() || pages->currentIndex() != 0)
        return;
    edPersonnelNumber->setText(Nummer);
    ConfirmPersonnelNumber();
}

void TTesterCheckWindow::RepeatLast()
{
    // There is nothing to repeat before a check starts or after it finishes; the run already
    // handed to the writer stays as it is.
    if (!m_check || m_finished)
        return;
    m_check->RepeatPrevious();
    showChannels();
}

void TTesterCheckWindow::testerLine(const QString &line)
{
    // Lines outside a running check are dropped; any line during one, reading or not, keeps the
    // screen from closing for idleness.
    if (!m_check || m_finished)
        return;
    m_idle->start();
    // HandleLine returns false for verdict lines, for lines of another channel and for further
    // lines of the same press, so the rows are redrawn only when a reading was taken.
    if (!m_check->HandleLine(line))
        return;
    showChannels();
    // showChannels runs first so the last reading shows; finish then disables the repeat button
    // that showChannels may have just enabled.
    if (m_check->Finished())
        finish();
}

void TTesterCheckWindow::showChannels()
{
    const std::optional<int> current = m_check->Current();
    for (int i = 0; i < m_rows.size(); ++i) {
        const VerificationReading &r = m_check->Channels().at(i);
        const ChannelRow &row = m_rows.at(i);
        const bool asked = current && *current == i;
        row.name->setText((asked ? QStringLiteral("▶ ") : QString()) + r.Kanal);
        row.reference->setText(toleranceText(r));
        if (!r.Taken()) {
            row.reading->setText(asked ? QStringLiteral("…") : QString());
            row.verdict->clear();
            continue;
        }
        // A reading that parses as ohms is shown formatted; otherwise the tester's raw text is
        // shown, such as "OVR", which Judge fails.
        row.reading->setText(r.MesswertOhm ? Resistance::Text(*r.MesswertOhm) : r.Messwert);
        row.verdict->setText(r.Bestanden ? QStringLiteral("in Ordnung") : QStringLiteral("außerhalb der Toleranz"));
        row.verdict->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(r.Bestanden ? kGreen : kRed));
    }
    lblInstruction->setText(m_check->Instruction());
    // Repeat needs a taken channel before the asked one. With channel 0 asked it is disabled and
    // with channel 2 asked it is enabled; with none asked, value_or yields the row count 3, so it
    // is enabled too.
    btnRepeat->setEnabled(!m_finished && current.value_or(int(m_rows.size())) > 0);
}

void TTesterCheckWindow::finish()
{
    m_port->EndMeasurement();
    // Result creates the run's Kennung, so the run is made once here and kept in m_finished;
    // showProgress looks up the writer's progress by that Kennung.
    m_finished = m_check->Result(m_station, m_pruefer, Clock::Now());
    const bool passed = m_finished->Bestanden();
    lblResult->setText(passed ? QStringLiteral("Prüfung bestanden: das Testgerät misst innerhalb der Toleranz.")
                              : QStringLiteral("Prüfung nicht bestanden: das Testgerät bitte nicht verwenden und den "
                                               "ESD-Koordinator verständigen."));
    lblResult->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(passed ? kGreen : kRed));
    lblInstruction->setText(QStringLiteral("Die Prüfung ist abgeschlossen."));
    btnRepeat->setEnabled(false);
    btnClose->setText(QStringLiteral("Fertig"));
    StationLog::Write(QStringLiteral("Prüfgerät prüfen beendet: %1 (Prüfung %2).")
                          .arg(passed ? QStringLiteral("bestanden") : QStringLiteral("nicht bestanden"), m_finished->Kennung));
    m_writer->Record(*m_finished);
    showProgress();
}

void TTesterCheckWindow::showProgress()
{
    // Writer signals also arrive while no check is finished here, and then there is nothing to
    // show.
    if (!m_finished)
        return;
    const CheckProgress progress = m_writer->Progress(m_finished->Kennung);
    // Written wins as green. Otherwise a run that is not Kept, or is Refused, is red; a kept run
    // is white without a Problem and yellow with one.
    const QString colour = progress.Written                     ? kGreen
                           : !progress.Kept || progress.Refused ? kRed
                           : progress.Problem.isEmpty()         ? QStringLiteral("white")
                                                                : kYellow;
    lblStored->setText(TVerificationWriter::Notice(progress));
    lblStored->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
}

void TTesterCheckWindow::closeEvent(QCloseEvent *event)
{
    // A check broken off stores nothing; a finished one is with the writer already.
    if (m_check && !m_finished)
        StationLog::Write(QStringLiteral("Prüfgerät prüfen abgebrochen (Personalnummer %1).").arg(m_pruefer));
    // Measurement ends on every close, also after finish has ended it already. m_check is dropped
    // but m_finished stays readable through Finished() until the next Start.
    m_port->EndMeasurement();
    m_check.reset();
    m_idle->stop();
    lblTester->hide();
    emit closed();
    // The close is accepted and the window only hidden, so the same object serves the next Start.
    event->accept();
    hide();
}

void TTesterCheckWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Re-places every widget from its design rectangle for the new size, such as the full-screen
    // geometry set in Start.
    m_scaler.Apply(this);
}

bool TTesterCheckWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Any key in the number field counts as activity; Enter and Return confirm the number and are
    // consumed, so the line edit never sees them.
    if (watched == edPersonnelNumber && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        m_idle->start();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunGuarded([this] { ConfirmPersonnelNumber(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
