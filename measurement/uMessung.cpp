#include "measurement/uMessung.h"

#include "config/uFDM.h"
#include "db/DatabaseWorker.h"
#include "employees/EmployeeQueries.h"
#include "employees/PhotoCache.h"
#include "employees/Roster.h"
#include "measurement/logic/CloseTimer.h"
#include "measurement/logic/MeasurementStore.h"
#include "measurement/logic/VerdictWriter.h"
#include "platform/widgets/Application.h"
#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/Dialogs.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/ShapeGestureFilter.h"
#include "platform/widgets/TouchKeyboard.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSerialPortInfo>
#include <QTimer>

TFMessung *FMessung = nullptr;

namespace {

const QString kPortFailed = QStringLiteral("Die Verbindung zum Testgerät konnte nicht hergestellt werden.");
// A port that is not open is tried again about once a second, quietly.
constexpr int kPortRetryPauseMs = 1000;
const QString kTesterNotConnected = QStringLiteral(
    "Das Testgerät ist nicht verbunden. Bitte das Kabel des Testgeräts prüfen – die Station verbindet sich von "
    "selbst wieder.");
// A measurement screen without any line or key for this long closes itself.
constexpr qint64 kIdleCloseMs = 120000;

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QString &colour, bool bold, bool italic = false)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font(QStringLiteral("Verdana"));
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    return label;
}

}  // namespace

TFMessung::TFMessung(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FMessung"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Teststation Personenerdung"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setStyleSheet(QStringLiteral("TFMessung { background-color: black; }"));
    resize(DesignWidth, DesignHeight);
    build();

    ApdComPort1 = new TApdComPort(this);
    ApdComPort1->setObjectName(QStringLiteral("ApdComPort1"));
    ApdComPort1->SetComNumber(6);
    connect(ApdComPort1, &TApdComPort::TriggerAvail, this,
            [this](TApdComPort *, quint16 count) { RunGuarded([this, count] { ApdComPort1TriggerAvail(count); }); });
    connect(ApdComPort1, &TApdComPort::TriggerData, this,
            [this](TApdComPort *, quint16 handle) { RunGuarded([this, handle] { ApdComPort1TriggerData(handle); }); });
    connect(ApdComPort1, &TApdComPort::LineLost, this, [this] { RunGuarded([this] { portLineLost(); }); });

    // While a measurement wants its port and the port is not open, it is tried again.
    m_portRetry = new QTimer(this);
    m_portRetry->setInterval(kPortRetryPauseMs);
    connect(m_portRetry, &QTimer::timeout, this, [this] { RunGuarded([this] { retryPortQuietly(); }); });

    // A verdict the worker has not written after this long is told to wait in the journal.
    m_noticeDelay = new QTimer(this);
    m_noticeDelay->setSingleShot(true);
    m_noticeDelay->setInterval(TDatabaseWorker::StallMs);
    connect(m_noticeDelay, &QTimer::timeout, this, [this] {
        if (!m_verdictSettled)
            verdictOutcome(m_verdictIdentity, int(StoreOutcome::RecordedLocally));
    });

    // The close timer runs from creation: its first run tidies the still hidden screen.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(TTesterProtocol::IntervalAfterPass);
    connect(Timer1, &QTimer::timeout, this, [this] { RunGuarded([this] { Timer1Timer(); }); });
    Timer1->start();

    // A measurement screen left alone goes back to the main screen by itself, so the grid,
    // the journal and the welcome page do not stand still for ever.
    m_idleCheck = new QTimer(this);
    m_idleCheck->setInterval(5000);
    connect(m_idleCheck, &QTimer::timeout, this, [this] { RunGuarded([this] { IdleCheck(); }); });
    m_idleCheck->start();

    // A measurement that may store nothing ends by itself, on a timer of its own: the
    // close timer keeps the interval the last verdict left for the next measurement.
    m_problemClose = new QTimer(this);
    m_problemClose->setSingleShot(true);
    m_problemClose->setInterval(TTesterProtocol::IntervalAfterFailure);
    connect(m_problemClose, &QTimer::timeout, this, [this] { RunGuarded([this] { Timer1Timer(); }); });

    m_gestures = new TShapeGestureFilter(this);
    m_gestures->Attach(this);
    connect(m_gestures, &TShapeGestureFilter::shapeRecognized, this, [this](ShapeKind kind) {
        if (kind == ShapeKind::Curlicue)
            RunGuarded([this] { actCloseExecute(); });
    });
}

TFMessung::~TFMessung() = default;

void TFMessung::build()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    m_scaler.Place(Panel1, QRect(0, 0, DesignWidth, 95));
    Image2 = MakePicture(Panel1, QStringLiteral("Image2"), QStringLiteral(":/pictures/banner.svg"));
    m_scaler.Place(Image2, QRect(459, 3, 1014, 82));
    Image4 = MakePicture(Panel1, QStringLiteral("Image4"), QStringLiteral(":/pictures/cross_red.svg"));
    m_scaler.Place(Image4, QRect(1835, 8, 80, 80));
    connect(Image4, &TPictureBox::clicked, this, [this] { RunGuarded([this] { actCloseExecute(); }); });

    imgMitarbeiter = new TPictureBox(this);
    imgMitarbeiter->setObjectName(QStringLiteral("imgMitarbeiter"));
    m_scaler.Place(imgMitarbeiter, QRect(0, 102, 200, 250));
    lblName = makeLabel(this, QStringLiteral("lblName"), QString(), QStringLiteral("yellow"), true);
    m_scaler.Place(lblName, QRect(0, 358, 720, 40), 24);

    auto picture = [this](const QString &name, const QString &file, const QRect &rect) {
        TPictureBox *box = MakePicture(this, name, QStringLiteral(":/pictures/%1.svg").arg(file));
        m_scaler.Place(box, rect);
        return box;
    };
    // Created bottom to top: the later picture of a channel lies above the earlier one.
    imgSchuh_L_grau = picture(QStringLiteral("imgSchuh_L_grau"), QStringLiteral("footprint_left_grey"), QRect(737, 110, 249, 517));
    imgSchuh_L_schlecht = picture(QStringLiteral("imgSchuh_L_schlecht"), QStringLiteral("footprint_left_red"), QRect(737, 110, 249, 517));
    imgSchuh_L_Gut = picture(QStringLiteral("imgSchuh_L_Gut"), QStringLiteral("footprint_left_green"), QRect(737, 110, 249, 517));
    imgSchuh_R_grau = picture(QStringLiteral("imgSchuh_R_grau"), QStringLiteral("footprint_right_grey"), QRect(992, 110, 241, 517));
    imgSchuh_R_schlecht = picture(QStringLiteral("imgSchuh_R_schlecht"), QStringLiteral("footprint_right_red"), QRect(992, 110, 241, 517));
    imgSchuh_R_gut = picture(QStringLiteral("imgSchuh_R_gut"), QStringLiteral("footprint_right_green"), QRect(992, 110, 241, 517));
    imgArmband_schlecht = picture(QStringLiteral("imgArmband_schlecht"), QStringLiteral("wrist_strap_bad"), QRect(737, 622, 498, 136));
    imgArmband_gut = picture(QStringLiteral("imgArmband_gut"), QStringLiteral("wrist_strap_good"), QRect(737, 622, 474, 136));
    imgSchlecht = picture(QStringLiteral("imgSchlecht"), QStringLiteral("thumb_down"), QRect(220, 110, 200, 200));
    imgGut = picture(QStringLiteral("imgGut"), QStringLiteral("thumb_up"), QRect(217, 109, 200, 200));
    imgMessgeraet = picture(QStringLiteral("imgMessgeraet"), QStringLiteral("tester_front"), QRect(1379, 129, 465, 305));
    imgPfeil = picture(QStringLiteral("imgPfeil"), QStringLiteral("arrow_up"), QRect(1690, 337, 143, 152));

    memFehler = new QPlainTextEdit(this);
    memFehler->setObjectName(QStringLiteral("memFehler"));
    memFehler->setReadOnly(true);
    memFehler->setFocusPolicy(Qt::NoFocus);
    QFont memo(QStringLiteral("Verdana"));
    memo.setBold(true);
    memFehler->setFont(memo);
    memFehler->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: black; color: white; border: none; }"));
    m_scaler.Place(memFehler, QRect(1394, 758, 489, 296), 16);

    // The value labels only receive the texts; they are never shown.
    lblSchuh_L = makeLabel(this, QStringLiteral("lblSchuh_L"), QString(), QStringLiteral("white"), false);
    lblSchuh_R = makeLabel(this, QStringLiteral("lblSchuh_R"), QString(), QStringLiteral("white"), false);
    lblArmband = makeLabel(this, QStringLiteral("lblArmband"), QString(), QStringLiteral("white"), false);
    m_scaler.Place(lblSchuh_L, QRect(737, 90, 249, 20), 12);
    m_scaler.Place(lblSchuh_R, QRect(992, 90, 241, 20), 12);
    m_scaler.Place(lblArmband, QRect(737, 760, 474, 20), 12);
    for (QLabel *hidden : {lblSchuh_L, lblSchuh_R, lblArmband})
        hidden->hide();

    lblHinweis_1 = makeLabel(this, QStringLiteral("lblHinweis_1"), QStringLiteral("Schuh-Test"), QStringLiteral("yellow"), true);
    m_scaler.Place(lblHinweis_1, QRect(1379, 501, 540, 34), 24);
    lblHinweis_1a = makeLabel(this, QStringLiteral("lblHinweis_1a"),
                              QStringLiteral("Bitte mit beiden Füssen auf die Messplatte stehen und die"), QStringLiteral("white"), false);
    m_scaler.Place(lblHinweis_1a, QRect(1379, 536, 540, 26), 16);
    lblHinweis_1b = makeLabel(this, QStringLiteral("lblHinweis_1b"), QStringLiteral("RECHTE Taste drücken und gedrückt halten!"),
                              QStringLiteral("white"), false);
    m_scaler.Place(lblHinweis_1b, QRect(1379, 565, 540, 26), 16);

    lblNotice = makeLabel(this, QStringLiteral("lblNotice"), QString(), QStringLiteral("#ffd23f"), true);
    lblNotice->setWordWrap(true);
    lblNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scaler.Place(lblNotice, QRect(20, 790, 1340, 250), 24);

    lblTester = makeLabel(this, QStringLiteral("lblTester"), kTesterNotConnected, QStringLiteral("#ff6b4a"), true);
    lblTester->setWordWrap(true);
    lblTester->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scaler.Place(lblTester, QRect(1379, 604, 520, 140), 20);
    lblTester->hide();

    buildKeyboardPanel();

    LoadPlaceholderPictures(imglWorstCase);

    // The design shows every result picture; the first reset hides them.
}

void TFMessung::buildKeyboardPanel()
{
    panTastatur = new QWidget(this);
    panTastatur->setObjectName(QStringLiteral("panTastatur"));
    panTastatur->setAutoFillBackground(true);
    panTastatur->setStyleSheet(QStringLiteral("#panTastatur { background-color: #0a3d91; }"));
    m_scaler.Place(panTastatur, QRect(8, 360, 1601, 689));

    lblHinweis1 = makeLabel(panTastatur, QStringLiteral("lblHinweis1"), QStringLiteral("Hinweis!"), QStringLiteral("yellow"), true);
    m_scaler.Place(lblHinweis1, QRect(16, 9, 640, 34), 24);
    lblHinweis2 =
        makeLabel(panTastatur, QStringLiteral("lblHinweis2"),
                  QStringLiteral("Bitte Name/Kürzel eingeben und mit der ENTER-Taste abschliessen."), QStringLiteral("white"), false);
    m_scaler.Place(lblHinweis2, QRect(16, 44, 660, 24), 16);
    lblHinweis3 =
        makeLabel(panTastatur, QStringLiteral("lblHinweis3"),
                  QStringLiteral("Messungen werden nur erfasst, wenn zuvor ein Name angegeben wurde!"), QStringLiteral("white"), false);
    m_scaler.Place(lblHinweis3, QRect(16, 68, 660, 24), 16);
    Label1 = makeLabel(panTastatur, QStringLiteral("Label1"), QStringLiteral("Name und Vorname"), QStringLiteral("white"), false, true);
    m_scaler.Place(Label1, QRect(688, 23, 393, 18), 12);

    edName = new QLineEdit(panTastatur);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(25);
    edName->setPlaceholderText(QStringLiteral("Name oder Kürzel"));
    edName->setFont(QFont(QStringLiteral("Verdana")));
    m_scaler.Place(edName, QRect(688, 42, 393, 46), 32);
    edName->installEventFilter(this);

    TouchKeyboard1 = new TTouchKeyboard(panTastatur);
    TouchKeyboard1->setObjectName(QStringLiteral("TouchKeyboard1"));
    m_scaler.Place(TouchKeyboard1, QRect(16, 113, 1569, 521));
}

// ------------------------------------------------------------------ a measurement

void TFMessung::UseServices(TDatabaseWorker *worker, TRoster *roster, TPhotoCache *photos, TVerdictWriter *verdicts)
{
    m_worker = worker;
    m_roster = roster;
    m_photos = photos;
    m_verdicts = verdicts;
    connect(m_verdicts, &TVerdictWriter::written, this, [this](const QStringList &identities) {
        if (identities.contains(m_verdictIdentity))
            verdictOutcome(m_verdictIdentity, int(StoreOutcome::Stored));
    });
    connect(m_verdicts, &TVerdictWriter::setAside, this, [this](const QStringList &identities) {
        if (identities.contains(m_verdictIdentity))
            verdictOutcome(m_verdictIdentity, int(StoreOutcome::SetAside));
    });
    connect(m_verdicts, &TVerdictWriter::waiting, this, [this] {
        if (!m_verdictSettled)
            verdictOutcome(m_verdictIdentity, int(m_verdictHeld ? StoreOutcome::HeldInMemory : StoreOutcome::RecordedLocally));
    });
    connect(m_verdicts, &TVerdictWriter::notRecorded, this, [this](const QString &identity) {
        if (identity == m_verdictIdentity)
            verdictOutcome(identity, int(StoreOutcome::NotRecorded));
    });
}

void TFMessung::Start(int Mitarbeiter_ID)
{
    // The countdown of a measurement starts with its first line, never earlier (the
    // timer still runs from creation when somebody taps within two seconds of start-up).
    Timer1->stop();
    m_problemClose->stop();
    setMemo({});
    ++m_serial;
    m_pendingId = Mitarbeiter_ID;
    m_identityProblem.clear();
    m_verdictIdentity.clear();
    m_verdictSettled = true;
    m_noticeDelay->stop();
    lblNotice->clear();

    // From the main screen's last load: the measurement begins at once.
    m_person = m_roster ? m_roster->Employee(Mitarbeiter_ID) : std::nullopt;
    m_waitingForPerson = !m_person;
    if (m_person)
        m_identityProblem = identityProblemOf(*m_person);
    // The server confirms who it is, or tells who it is when the load did not list them.
    if (m_worker) {
        const quint64 serial = m_serial;
        m_worker->Post(
            this,
            // The screen is only touched in what runs back on its own thread.
            [self = this, Mitarbeiter_ID, serial](TMyConnection &connection) -> std::function<void()> {
                try {
                    const std::optional<EmployeeRow> row = EmployeeQueries::LoadEmployee(connection, Mitarbeiter_ID);
                    return [=] { self->personLoaded(serial, true, row); };
                } catch (const Exception &) {
                    return [=] { self->personLoaded(serial, false, std::nullopt); };
                }
            },
            [this, serial] { personLoaded(serial, false, std::nullopt); });
    }

    // The previous measurement's result never stays on the screen.
    actResetExecute();

    m_open = true;
    m_portWasOpen = false;
    m_portUnusable = false;
    m_portChosen = false;
    m_portFailedAtMs = -1;
    m_nameConfirmed = false;
    m_confirmedName.clear();
    ApdComPort1->Close();
    showPerson();
    if (m_identityProblem.isEmpty()) {
        try {
            ApdComPort1->SetComNumber(StrToInt(FDM->COM_Port));
            ApdComPort1->SetDevicePath(FDM->COM_Geraet);
        } catch (const Exception &) {
            // No retry can mend the setting; the overlay says where to look.
            m_portUnusable = true;
            showPortFailure();
        }
    }

    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    show();
    raise();
    activateWindow();
    m_idleSinceMs = Clock::MonotonicMs();
    if (m_nameConfirmed && !m_portUnusable)
        Port_oeffnen();
    m_portRetry->start();
    showTesterLine();
    // A port failure reported above must not end up behind this screen.
    emit shownInFront();
}

QString TFMessung::identityProblemOf(const EmployeeRow &row) const
{
    // Nobody may be measured under an empty or somebody else's identity.
    if (!row.FoundOnce())
        return QStringLiteral("Der Eintrag %1 wurde in der Datenbank nicht eindeutig gefunden.").arg(row.Id);
    if (row.Loginname.isEmpty())
        return QStringLiteral("Für %1 %2 ist kein Anmeldename eingetragen.").arg(row.Vorname, row.Nachname);
    return QString();
}

// Photo, name and the layout for a guest or an employee; for a problem the message.
void TFMessung::showPerson()
{
    const TPhotoCache::Entry *photo = m_person && m_photos ? m_photos->Find(m_person->Id) : nullptr;
    imgMitarbeiter->SetPicture(photo && !photo->Image.isNull() ? photo->Image : imglWorstCase[2]);
    if (!m_identityProblem.isEmpty()) {
        showIdentityProblem(m_identityProblem);
        return;
    }
    if (!m_person) {
        // Not in the last load: nothing to measure until the server has answered.
        edName->hide();
        edName->clear();
        lblName->clear();
        showInstructions(false);
        panTastatur->hide();
        lblNotice->setText(QStringLiteral("Einen Moment bitte …"));
        return;
    }
    lblNotice->clear();
    m_confirmedName.clear();
    const bool guest = m_person->Loginname.startsWith(QLatin1String("Gast"));
    if (guest) {
        edName->show();
        edName->clear();
        edName->setEnabled(true);
        edName->setReadOnly(false);
        lblName->clear();
        showInstructions(false);
        panTastatur->show();
        panTastatur->raise();
    } else {
        edName->hide();
        edName->setText(m_person->Loginname);
        lblName->setText(m_person->Caption());
        showInstructions(true);
        panTastatur->hide();
    }
    // A guest's port stays closed until a name is confirmed with Enter.
    m_nameConfirmed = !guest;
}

void TFMessung::showIdentityProblem(const QString &problem)
{
    m_identityProblem = problem;
    m_nameConfirmed = false;
    ApdComPort1->Close();
    edName->hide();
    panTastatur->hide();
    showInstructions(false);
    lblTester->hide();
    if (m_person)
        lblName->setText(m_person->Caption());
    lblNotice->setText(problem + QStringLiteral("\nEs wird keine Messung gespeichert. Bitte wenden Sie sich an einen Administrator."));
    // Back to the main screen by itself after a while.
    if (!m_problemClose->isActive())
        m_problemClose->start();
}

void TFMessung::personLoaded(quint64 serial, bool answered, const std::optional<EmployeeRow> &row)
{
    if (serial != m_serial || !m_open || !m_identityProblem.isEmpty())
        return;
    if (!answered) {
        // The server is away: a person from the last load is measured all the same (the
        // verdict waits in the journal); nobody the station has not seen is.
        if (m_waitingForPerson)
            showIdentityProblem(
                QStringLiteral("Die Datenbank ist nicht erreichbar, der Eintrag %1 kann nicht geladen werden.").arg(m_pendingId));
        return;
    }
    if (!row) {
        showIdentityProblem(QStringLiteral("Der Eintrag %1 wurde in der Datenbank nicht eindeutig gefunden.").arg(m_pendingId));
        return;
    }
    if (m_roster)
        m_roster->Update(*row);
    const QString problem = identityProblemOf(*row);
    if (!problem.isEmpty()) {
        m_person = row;
        showIdentityProblem(problem);
        return;
    }
    const bool wasWaiting = m_waitingForPerson;
    const bool guestBefore = m_person && m_person->Loginname.startsWith(QLatin1String("Gast"));
    const bool guestNow = row->Loginname.startsWith(QLatin1String("Gast"));
    m_person = row;
    m_waitingForPerson = false;
    if (wasWaiting || guestBefore != guestNow) {
        showPerson();
        if (m_nameConfirmed && !m_portUnusable)
            Port_oeffnen();
        showTesterLine();
    } else if (!guestNow) {
        // Fresher names and login from the server.
        edName->setText(row->Loginname);
        lblName->setText(row->Caption());
    }
}

void TFMessung::showInstructions(bool visible)
{
    for (QWidget *w :
         {static_cast<QWidget *>(imgSchuh_L_grau), static_cast<QWidget *>(imgSchuh_R_grau), static_cast<QWidget *>(imgMessgeraet),
          static_cast<QWidget *>(imgPfeil), static_cast<QWidget *>(lblHinweis_1a), static_cast<QWidget *>(lblHinweis_1b)})
        w->setVisible(visible);
}

void TFMessung::Port_oeffnen()
{
    openPort(!m_portWasOpen);
}

bool TFMessung::portWanted() const
{
    return m_open && m_identityProblem.isEmpty() && m_nameConfirmed && !m_portUnusable;
}

// COM 0 names no port: the person picks one of the ports present, for this measurement.
bool TFMessung::choosePortOnce()
{
    if (!ApdComPort1->PortName().isEmpty() || m_portChosen)
        return true;
    QStringList choices;
    QStringList locations;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const QString description = info.description().isEmpty() ? info.manufacturer() : info.description();
        choices << (description.isEmpty() ? info.portName() : info.portName() + QStringLiteral(" – ") + description);
        locations << info.systemLocation();
    }
    const QString text = choices.isEmpty() ? QStringLiteral("Es ist kein COM-Port eingestellt, und es wurde kein serieller Port gefunden.")
                                           : QStringLiteral("Es ist kein COM-Port eingestellt. Bitte wählen Sie den Port des Testgeräts:");
    const int chosen = Dialogs::Choose(text, choices);
    if (chosen < 0 || chosen >= locations.size()) {
        m_portUnusable = true;  // cancelled: a failure to open, not asked again
        return false;
    }
    m_portChosen = true;
    ApdComPort1->SetDevicePath(locations.at(chosen));
    return true;
}

void TFMessung::openPort(bool reportFailure)
{
    if (ApdComPort1->IsOpen())
        return;
    try {
        if (!choosePortOnce())
            throw EComPortError(QStringLiteral("Es wurde kein COM-Port ausgewählt."));
        ApdComPort1->Open();
        // One line-end trigger serves every measurement (only its events are handled);
        // it is registered with the first successful open, whenever that happens.
        if (CRTrig == 0)
            CRTrig = ApdComPort1->AddDataTrigger(QByteArray("\r"), false);
        // What the line held while the port was closed belongs to no measurement.
        ApdComPort1->FlushInBuffer();
        Zeile.Clear();
        m_portFailedAtMs = -1;
        m_portWasOpen = true;
    } catch (const Exception &) {
        m_portFailedAtMs = Clock::MonotonicMs();
        if (reportFailure)
            showPortFailure();
    }
    showTesterLine();
}

void TFMessung::RetryPort()
{
    if (portWanted() && !ApdComPort1->IsOpen())
        Port_oeffnen();
    showTesterLine();
}

// The station's own retry, about once a second: quiet, the line on the screen says that
// the tester is missing, and the measurement goes on by itself once it is back.
void TFMessung::retryPortQuietly()
{
    if (portWanted() && !ApdComPort1->IsOpen())
        openPort(false);
    showTesterLine();
}

void TFMessung::portLineLost()
{
    // Half a line from before the loss belongs to nothing that follows.
    Zeile.Clear();
    showTesterLine();
}

void TFMessung::showTesterLine()
{
    const bool missing =
        (portWanted() || (m_open && m_portUnusable && m_identityProblem.isEmpty() && m_nameConfirmed)) && !ApdComPort1->IsOpen();
    lblTester->setVisible(missing);
}

void TFMessung::showPortFailure()
{
    const QString hint = QStringLiteral("Ev. stimmt die COM-Port Einstellung") + QLatin1Char(' ') + QLatin1Char('"') + QStringLiteral("COM")
                         + QLatin1Char(' ') + (FDM ? FDM->COM_Port : QString()) + QLatin1Char('"')
                         + QStringLiteral(" in der INI-Datei nicht.");
    emit overlayRequested(kPortFailed, hint, QString());
}

void TFMessung::PortRule()
{
    if (!m_open || !m_identityProblem.isEmpty() || m_inPortRule)
        return;
    m_inPortRule = true;
    if (!m_nameConfirmed) {
        // Typing, repaints and the keyboard never open a guest's port.
        edName->setFocus();
        ApdComPort1->Close();
    } else if (!ApdComPort1->IsOpen() && !m_portUnusable
               && (m_portFailedAtMs < 0 || Clock::MonotonicMs() - m_portFailedAtMs >= kPortRetryPauseMs)) {
        // Not from inside the paint event: opening may ask for a port or show the overlay.
        QTimer::singleShot(0, this, [this] { RunGuarded([this] { RetryPort(); }); });
    }
    m_inPortRule = false;
}

bool TFMessung::edNameKeyDown(int &Key)
{
    const bool enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
    // A name of blanks names nobody: Enter then does what it does on an empty field.
    if (enter && !edName->text().trimmed().isEmpty() && !m_nameConfirmed) {
        // Enter freezes the name: the verdict is stored under what the screen shows.
        m_confirmedName = edName->text();
        edName->setReadOnly(true);
        lblName->setText(m_confirmedName);
        lblName->show();
        showInstructions(true);
        panTastatur->hide();
        Key = 0;
        m_nameConfirmed = true;
        Port_oeffnen();
        return true;
    }
    if (edName->text().isEmpty() && !m_nameConfirmed) {
        ApdComPort1->Close();
        edName->setFocus();
    }
    return false;
}

void TFMessung::edNameKeyUp(int)
{
    if (edName->text().isEmpty()) {
        TouchKeyboard1->show();
        edName->setFocus();
    }
}

void TFMessung::ApdComPort1TriggerAvail(quint16 Count)
{
    for (int i = 0; i < Count && ApdComPort1->CharReady(); ++i)
        Zeile.AddByte(ApdComPort1->GetChar());
}

void TFMessung::ApdComPort1TriggerData(quint16 TriggerHandle)
{
    if (TriggerHandle != CRTrig)
        return;
    // A line that arrives while no measurement is open belongs to nobody.
    if (!m_open || !m_identityProblem.isEmpty() || !m_person || !m_verdicts) {
        Zeile.Clear();
        return;
    }
    m_idleSinceMs = Clock::MonotonicMs();
    const TesterLineEffects effects = m_protocol.HandleLine(Zeile.Text());
    try {
        applyEffects(effects);
    } catch (const std::exception &e) {
        ShowTopLevelError(e);
    }
    // Every handled line arms the close timer and empties the buffer, whatever happened.
    SwitchTimerOn(*Timer1);
    Zeile.Clear();
}

void TFMessung::applyEffects(const TesterLineEffects &effects)
{
    if (effects.ResetDisplay)
        resetDisplay();
    if (effects.MemoText)
        setMemo(effects.MemoText->split(QLatin1Char('\n')));
    if (effects.Overlay)
        emit overlayRequested(effects.Overlay->Text1, effects.Overlay->Text2, effects.Overlay->Errorcode);
    for (const LabelChange &change : effects.Labels) {
        if (auto *label = FindControl<QLabel>(this, change.Name))
            label->setText(change.Text);
    }
    if (effects.Store)
        Speichere_Messung();
    for (const PictureChange &change : effects.Pictures) {
        if (QWidget *picture = FindControl(this, change.Name))
            picture->setVisible(change.Visible);
    }
    if (effects.TimerInterval > 0)
        SetTimerInterval(*Timer1, effects.TimerInterval);
    if (!effects.MemoLines.isEmpty())
        setMemo(m_memo + effects.MemoLines);
    if (effects.ShowMemo)
        memFehler->show();
}

void TFMessung::Speichere_Messung()
{
    MeasurementVerdict verdict;
    verdict.Mitarbeiter_ID = QString::number(m_person->Id);
    // A guest's confirmed name; an employee's login name.
    verdict.Name = m_confirmedName.isEmpty() ? edName->text() : m_confirmedName;
    verdict.Measurement = m_protocol.Measurement();
    // On the disk before the verdict is shown; the database worker writes it from there.
    const TVerdictWriter::Recorded recorded = m_verdicts->Record(verdict);
    m_verdictIdentity = recorded.Stamped.Kennung;
    m_verdictSettled = false;
    m_verdictHeld = !recorded.Journaled;
    lblNotice->clear();
    // Not in the database a moment later: the person learns that it waits. One that the
    // journal could not take is said at once: the station must not be switched off now.
    if (recorded.Journaled)
        m_noticeDelay->start();
    else
        verdictOutcome(m_verdictIdentity, int(StoreOutcome::HeldInMemory));
    if (verdict.Measurement.bMesswert_OK)
        emit passRecorded(m_person->Id);
}

void TFMessung::verdictOutcome(const QString &identity, int outcome)
{
    if (identity != m_verdictIdentity || identity.isEmpty())
        return;
    const auto result = StoreOutcome(outcome);
    if (result != StoreOutcome::RecordedLocally && result != StoreOutcome::HeldInMemory) {
        m_verdictSettled = true;
        m_noticeDelay->stop();
    }
    lblNotice->setText(TMeasurementStore::Notice(result));
}

int TFMessung::SetAsideVerdicts()
{
    return m_verdicts ? m_verdicts->SetAsideCounts().Refused : 0;
}

void TFMessung::ReplayJournal()
{
    // Called when the server has just answered: no reason to wait for the pause.
    if (m_verdicts)
        m_verdicts->WriteNow();
}

void TFMessung::resetDisplay()
{
    for (QWidget *picture :
         {static_cast<QWidget *>(imgSchuh_L_Gut), static_cast<QWidget *>(imgSchuh_L_schlecht), static_cast<QWidget *>(imgSchuh_R_gut),
          static_cast<QWidget *>(imgSchuh_R_schlecht), static_cast<QWidget *>(imgArmband_gut), static_cast<QWidget *>(imgArmband_schlecht),
          static_cast<QWidget *>(imgGut), static_cast<QWidget *>(imgSchlecht)})
        picture->hide();
    lblSchuh_L->clear();
    lblSchuh_R->clear();
    lblArmband->clear();
    memFehler->hide();
    setMemo({});
}

void TFMessung::setMemo(const QStringList &lines)
{
    // Kept as lines, so an empty first line stays a line of its own.
    m_memo = lines;
    memFehler->setPlainText(lines.join(QLatin1Char('\n')));
}

void TFMessung::actResetExecute()
{
    resetDisplay();
    m_protocol.Reset();
}

void TFMessung::Timer1Timer()
{
    Timer1->stop();
    ApdComPort1->Close();
    actResetExecute();
    emit gridReloadRequested();
    close();
}

void TFMessung::IdleCheck()
{
    if (m_open && m_idleSinceMs >= 0 && Clock::MonotonicMs() - m_idleSinceMs > kIdleCloseMs && !Timer1->isActive()
        && !m_problemClose->isActive())
        actCloseExecute();
}

void TFMessung::actCloseExecute()
{
    close();
}

// ------------------------------------------------------------------ window events

void TFMessung::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    PortRule();
}

void TFMessung::closeEvent(QCloseEvent *event)
{
    // Every close ends the measurement: no line may reach a closed screen.
    m_open = false;
    m_nameConfirmed = false;
    m_confirmedName.clear();
    edName->setReadOnly(false);
    Timer1->stop();
    m_problemClose->stop();
    m_portRetry->stop();
    ApdComPort1->Close();
    lblTester->hide();
    Zeile.Clear();
    m_person.reset();
    m_noticeDelay->stop();
    emit closed();
    event->accept();
    hide();
}

void TFMessung::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scaler.Apply(this);
}

bool TFMessung::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edName) {
        if (event->type() == QEvent::KeyPress) {
            m_idleSinceMs = Clock::MonotonicMs();
            int key = static_cast<QKeyEvent *>(event)->key();
            bool taken = false;
            RunGuarded([this, &key, &taken] { taken = edNameKeyDown(key); });
            if (taken)
                return true;
        } else if (event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            RunGuarded([this, key] { edNameKeyUp(key); });
        }
    }
    return QWidget::eventFilter(watched, event);
}
