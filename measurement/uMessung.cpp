#include "measurement/uMessung.h"

#include "config/uFDM.h"
#include "db/DatabaseWorker.h"
#include "employees/EmployeeQueries.h"
#include "employees/PhotoCache.h"
#include "employees/Roster.h"
#include "measurement/logic/CloseTimer.h"
#include "measurement/logic/MeasurementStore.h"
#include "measurement/logic/VerdictWriter.h"
#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/StationLanguage.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/ShapeGestureFilter.h"
#include "platform/widgets/TouchKeyboard.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

TFMessung *FMessung = nullptr;

namespace {

// A measurement screen without any line or key for this long closes itself.
constexpr qint64 kIdleCloseMs = 120000;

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
    connect(Image4, &TPictureBox::clicked, this, [this] { RunGuarded([this] { actCloseExecute(); }); });
    edName->installEventFilter(this);

    ApdComPort1 = new TApdComPort(this);
    ApdComPort1->setObjectName(QStringLiteral("ApdComPort1"));
    ApdComPort1->SetComNumber(6);
    // The port's state through a measurement and the lines it delivers.
    m_port = new TTesterPort(*ApdComPort1, this);
    connect(m_port, &TTesterPort::lineReceived, this, [this](const QString &line) { RunGuarded([this, &line] { testerLine(line); }); });
    connect(m_port, &TTesterPort::openFailed, this, [this] { showPortFailure(); });
    connect(m_port, &TTesterPort::stateChanged, this, [this] { showTesterLine(); });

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
    connect(btnPinAendern, &QPushButton::clicked, this, [this] {
        if (!m_open || !m_pinChangeOffered || !m_personCheck.Person())
            return;
        // The screen stays while the person types; PinChangeDone lets it close.
        Timer1->stop();
        btnPinAendern->hide();
        m_idleSinceMs = Clock::MonotonicMs();
        emit pinChangeRequested(m_personCheck.Person()->Id);
    });

    m_gestures = new TShapeGestureFilter(this);
    m_gestures->Attach(this);
    connect(m_gestures, &TShapeGestureFilter::shapeRecognized, this, [this](ShapeKind kind) {
        if (kind == ShapeKind::Curlicue)
            RunGuarded([this] { actCloseExecute(); });
    });
}

TFMessung::~TFMessung() = default;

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
    m_verdictIdentity.clear();
    m_verdictSettled = true;
    m_noticeDelay->stop();
    lblNotice->clear();
    m_pinChangeOffered = false;
    btnPinAendern->hide();

    // From the main screen's last load: the measurement begins at once, in the person's
    // language (what the person reads from here on, problems included).
    const std::optional<EmployeeRow> fromLoad = m_roster ? m_roster->Employee(Mitarbeiter_ID) : std::nullopt;
    speakTo(fromLoad);
    const quint64 serial = m_personCheck.Begin(Mitarbeiter_ID, fromLoad);
    // The server confirms who it is, or tells who it is when the load did not list them.
    if (m_worker) {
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
    m_nameConfirmed = false;
    m_confirmedName.clear();
    m_port->BeginMeasurement();
    portReadyChanged();
    showPerson();
    if (m_personCheck.Problem().isEmpty()) {
        try {
            ApdComPort1->SetComNumber(StrToInt(FDM->COM_Port));
            ApdComPort1->SetDevicePath(FDM->COM_Geraet);
        } catch (const Exception &) {
            // No retry can mend the setting; the overlay says where to look.
            m_port->SetUnusable();
            showPortFailure();
        }
    }

    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    show();
    raise();
    activateWindow();
    m_idleSinceMs = Clock::MonotonicMs();
    if (m_nameConfirmed && !m_port->Unusable())
        Port_oeffnen();
    showTesterLine();
    // A port failure reported above must not end up behind this screen.
    emit shownInFront();
}

// Photo, name and the layout for a guest or an employee; for a problem the message.
void TFMessung::showPerson()
{
    const std::optional<EmployeeRow> &person = m_personCheck.Person();
    const TPhotoCache::Entry *photo = person && m_photos ? m_photos->Find(person->Id) : nullptr;
    imgMitarbeiter->SetPicture(photo && !photo->Image.isNull() ? photo->Image : imglWorstCase[2]);
    if (!m_personCheck.Problem().isEmpty()) {
        showIdentityProblem();
        return;
    }
    if (!person) {
        // Not in the last load: nothing to measure until the server has answered.
        edName->hide();
        edName->clear();
        lblName->clear();
        showInstructions(false);
        panTastatur->hide();
        lblNotice->setText(tr("Einen Moment bitte …"));
        return;
    }
    lblNotice->clear();
    m_confirmedName.clear();
    const bool guest = m_personCheck.IsGuest();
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
        edName->setText(person->Loginname);
        lblName->setText(person->Caption());
        showInstructions(true);
        panTastatur->hide();
    }
    // A guest's port stays closed until a name is confirmed with Enter.
    m_nameConfirmed = !guest;
    portReadyChanged();
}

void TFMessung::showIdentityProblem()
{
    m_nameConfirmed = false;
    portReadyChanged();
    ApdComPort1->Close();
    edName->hide();
    panTastatur->hide();
    showInstructions(false);
    lblTester->hide();
    if (m_personCheck.Person())
        lblName->setText(m_personCheck.Person()->Caption());
    lblNotice->setText(m_personCheck.Problem() + QLatin1Char('\n')
                       + tr("Es wird keine Messung gespeichert. Bitte wenden Sie sich an einen Administrator."));
    // Back to the main screen by itself after a while.
    if (!m_problemClose->isActive())
        m_problemClose->start();
}

void TFMessung::personLoaded(quint64 serial, bool answered, const std::optional<EmployeeRow> &row)
{
    if (!m_open)
        return;
    const TMeasuredPerson::Answer answer = m_personCheck.Answered(serial, answered, row);
    if (answer != TMeasuredPerson::Answer::Ignored && answered && row && m_roster)
        m_roster->Update(*row);
    switch (answer) {
        case TMeasuredPerson::Answer::Ignored:
        case TMeasuredPerson::Answer::Unchanged:
            break;
        case TMeasuredPerson::Answer::Problem:
            speakTo(m_personCheck.Person());
            showIdentityProblem();
            break;
        case TMeasuredPerson::Answer::ShownAnew:
            speakTo(m_personCheck.Person());
            showPerson();
            if (m_nameConfirmed && !m_port->Unusable())
                Port_oeffnen();
            showTesterLine();
            break;
        case TMeasuredPerson::Answer::Refreshed:
            // Fresher names, login and language from the server.
            speakTo(row);
            edName->setText(row->Loginname);
            lblName->setText(row->Caption());
            break;
    }
}

// The port may be used while the measurement runs, nobody's identity is in doubt and a
// name is confirmed.
void TFMessung::portReadyChanged()
{
    m_port->SetReady(m_open && m_personCheck.Problem().isEmpty() && m_nameConfirmed);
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
    m_port->OpenReportingFirstFailure();
}

void TFMessung::RetryPort()
{
    m_port->Retry();
}

void TFMessung::showTesterLine()
{
    lblTester->setVisible(m_port->TesterMissing());
}

void TFMessung::showPortFailure()
{
    emit overlayRequested(tr("Die Verbindung zum Testgerät konnte nicht hergestellt werden."),
                          tr("Ev. stimmt die COM-Port Einstellung \"COM %1\" in der INI-Datei nicht.").arg(FDM ? FDM->COM_Port : QString()),
                          QString());
}

// An employee is spoken to in their own language, a guest in the station's until they
// choose another; nobody known yet, in the station's.
void TFMessung::speakTo(const std::optional<EmployeeRow> &person)
{
    const bool guest = person && TMeasuredPerson::IsGuestLogin(person->Loginname);
    StationLanguage::Use(person && !guest ? person->Sprache : QString());
    // The screen's own texts at once, not only when the change reaches it on the event loop.
    retranslate();
    if (guest || !person)
        showGuestLanguage();
}

void TFMessung::ChooseGuestLanguage(const QString &language)
{
    m_idleSinceMs = Clock::MonotonicMs();
    StationLanguage::Use(language);
    retranslate();
    showGuestLanguage();
    edName->setFocus();
}

// The keyboard's layout and the pressed language button follow the language spoken.
void TFMessung::showGuestLanguage()
{
    const QString language = StationLanguage::Current();
    TouchKeyboard1->SetLayout(language);
    for (QPushButton *button : btnLanguage)
        button->setChecked(button->property("language").toString() == language);
}

void TFMessung::PortRule()
{
    if (!m_open || !m_personCheck.Problem().isEmpty() || m_inPortRule)
        return;
    m_inPortRule = true;
    if (!m_nameConfirmed) {
        // Typing, repaints and the keyboard never open a guest's port.
        edName->setFocus();
        ApdComPort1->Close();
    } else if (m_port->RetryDue()) {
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
        portReadyChanged();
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

void TFMessung::testerLine(const QString &line)
{
    // A line that arrives while no measurement is open belongs to nobody.
    if (!m_open || !m_personCheck.Problem().isEmpty() || !m_personCheck.Person() || !m_verdicts)
        return;
    m_idleSinceMs = Clock::MonotonicMs();
    const TesterLineEffects effects = m_protocol.HandleLine(line);
    try {
        applyEffects(effects);
    } catch (const std::exception &e) {
        ShowTopLevelError(e);
    }
    // Every handled line arms the close timer, whatever happened.
    SwitchTimerOn(*Timer1);
    // Time to see and tap the offer to change the PIN.
    if (m_pinChangeOffered && Timer1->isActive() && Timer1->interval() < PinOfferMs)
        SetTimerInterval(*Timer1, PinOfferMs);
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
    const int id = m_personCheck.Person()->Id;
    verdict.Mitarbeiter_ID = QString::number(id);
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
        emit passRecorded(id);
}

void TFMessung::OfferPinChange()
{
    if (!m_open)
        return;
    m_pinChangeOffered = true;
    btnPinAendern->show();
    btnPinAendern->raise();
}

void TFMessung::PinChangeDone(const QString &text)
{
    m_pinChangeOffered = false;
    btnPinAendern->hide();
    if (!m_open)
        return;
    if (!text.isEmpty())
        lblNotice->setText(text);
    m_idleSinceMs = Clock::MonotonicMs();
    // Long enough to read how it ended.
    SetTimerInterval(*Timer1, PinOfferMs);
    SwitchTimerOn(*Timer1);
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
    // The wait for the offer is not the interval the next measurement inherits.
    if (Timer1->interval() == PinOfferMs)
        Timer1->setInterval(TTesterProtocol::IntervalAfterPass);
    m_pinChangeOffered = false;
    btnPinAendern->hide();
    m_port->EndMeasurement();
    lblTester->hide();
    m_personCheck.End();
    m_noticeDelay->stop();
    // The next person is greeted in the station's language.
    StationLanguage::UseSite();
    emit closed();
    event->accept();
    hide();
}

void TFMessung::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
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
