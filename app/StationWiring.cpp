#include "app/StationWiring.h"

#include "app/PinCheck.h"
#include "app/StationHealth.h"
#include "app/StationServices.h"
#include "config/uFDM.h"
#include "health/StationHeartbeat.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "notices/uFKurzmeldung.h"
#include "notices/uFehlermeldung.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/widgets/WindowLayer.h"
#include "verification/TesterCheckWindow.h"

#include <memory>

namespace {
// "Prüfgerät prüfen", made the first time somebody asks for it.
std::unique_ptr<TTesterCheckWindow> g_testerCheck;
// The PIN between a badge or a tap and what follows, where the site asks for one.
std::unique_ptr<TPinCheck> g_pin;
// Where the PIN was asked for: after a badge the door may open on a valid pass, after a
// tap the measurement begins.
bool g_pinForBadge = false;

void WireDoorOnPass(StationServices &s);
void askDoor(StationServices &s, int id);

void wirePin(StationServices &s)
{
    g_pin = std::make_unique<TPinCheck>(&s.Worker, &s.Roster);
    QObject::connect(g_pin.get(), &TPinCheck::allowed, FMain, [&s](int id) {
        if (g_pinForBadge)
            askDoor(s, id);
        else if (FMessung)
            FMessung->Start(id);
    });
    QObject::connect(g_pin.get(), &TPinCheck::cancelled, FMain, [] {
        if (FMain)
            FMain->MeasurementClosed();
    });
    // After a pass the person may choose a new PIN; the screen waits for it.
    QObject::connect(FMessung, &TFMessung::passRecorded, g_pin.get(), [] {
        if (g_pin && g_pin->On() && FMessung && !FMessung->PersonCheck().IsGuest())
            FMessung->OfferPinChange();
    });
    QObject::connect(FMessung, &TFMessung::pinChangeRequested, g_pin.get(), [](int id) {
        if (g_pin && FMessung)
            g_pin->Change(id, FMessung->Person() ? FMessung->Person()->Caption() : QString());
    });
    QObject::connect(g_pin.get(), &TPinCheck::changeFinished, FMessung, [](const QString &text) {
        if (FMessung)
            FMessung->PinChangeDone(text);
    });
    QObject::connect(FMessung, &TFMessung::closed, g_pin.get(), [] {
        if (g_pin)
            g_pin->AbortChange();
    });
}
}  // namespace

TTesterCheckWindow *TesterCheckWindow()
{
    return g_testerCheck.get();
}

void WireStation(StationServices &s)
{
    FMain->UseServices(&s.Worker, &s.Roster, &s.Photos, &s.Verdicts.Passes());
    FMessung->UseServices(&s.Worker, &s.Roster, &s.Photos, &s.Verdicts);

    // The main screen shows the passes on their way and what waits for somebody; when
    // the server answers it, what waits in the journal is written at once.
    // Checks of the tester held in memory count there as well.
    const auto waitingLines = [&s] { return s.Verdicts.StatusLines() + s.Verifications.StatusLines() + s.DoorLog.StatusLines(); };
    QObject::connect(&s.Verdicts, &TVerdictWriter::changed, FMain, [waitingLines] {
        if (FMain)
            FMain->VerdictsChanged(waitingLines());
    });
    QObject::connect(&s.Verifications, &TVerificationWriter::changed, FMain, [waitingLines] {
        if (FMain)
            FMain->VerdictsChanged(waitingLines());
    });
    QObject::connect(&s.DoorLog, &TDoorLogWriter::changed, FMain, [waitingLines] {
        if (FMain)
            FMain->VerdictsChanged(waitingLines());
    });
    QObject::connect(FMain, &TFMain::connectionConfigured, &s.Verdicts, &TVerdictWriter::WriteNow);
    QObject::connect(FMain, &TFMain::serverAnswered, &s.Verdicts, [&verdicts = s.Verdicts, waitingLines] {
        verdicts.WriteNow();
        if (FMain)
            FMain->SetVerdictStatus(waitingLines());
    });

    // A tap or a badge: the measurement screen begins; when it closes, the main screen's
    // timers run again; at the end of a measurement the grid is reloaded first.
    // Where the site asks for a PIN, it comes first.
    wirePin(s);
    QObject::connect(FMain, &TFMain::measurementRequested, FMain, [](int id) {
        g_pinForBadge = false;
        if (g_pin) {
            g_pin->SetOn(FDM && FDM->Entrance.PIN);
            g_pin->Request(id, QString());
        } else if (FMessung) {
            FMessung->Start(id);
        }
    });
    // A badge: the door opens at once on a valid pass (Oeffnen_Bei_Gueltigkeit), else the
    // measurement begins as after a tap.
    WireDoorOnPass(s);
    QObject::connect(FMessung, &TFMessung::closed, FMain, [] {
        if (FMain)
            FMain->MeasurementClosed();
    });
    QObject::connect(FMessung, &TFMessung::gridReloadRequested, FMain, [] {
        if (FMain)
            FMain->Lade_MA_Abteilung(QString());
    });

    // A long press on the banner opens the check of the tester; closing it lets the main
    // screen go on as after a measurement. When the server answers, a check that waits is
    // written at once.
    QObject::connect(FMain, &TFMain::verificationRequested, FMain, [&s] {
        if (!FDM) {
            FMain->MeasurementClosed();
            return;
        }
        if (!g_testerCheck) {
            g_testerCheck = std::make_unique<TTesterCheckWindow>(&s.Verifications);
            QObject::connect(g_testerCheck.get(), &TTesterCheckWindow::closed, FMain, [] {
                if (FMain)
                    FMain->MeasurementClosed();
            });
        }
        g_testerCheck->Start(FDM->Pruefgeraet, TStationHeartbeat::StationName(FDM->Station_Name), FDM->COM_Port, FDM->COM_Geraet);
    });
    QObject::connect(FMain, &TFMain::badgeWhileBusy, FMain, [](const QString &number) {
        if (g_testerCheck)
            g_testerCheck->BadgeRead(number);
    });
    QObject::connect(FMain, &TFMain::serverAnswered, &s.Verifications, &TVerificationWriter::WriteNow);
    QObject::connect(FMain, &TFMain::connectionConfigured, &s.Verifications, &TVerificationWriter::WriteNow);

    // The measurement's failures go to the error overlay, which stays in front of it;
    // closing the overlay uncovers the screen, which tries its port again.
    QObject::connect(FMessung, &TFMessung::overlayRequested, Fehlermeldung, &TFehlermeldung::Start);
    QObject::connect(FMessung, &TFMessung::shownInFront, Fehlermeldung, [] {
        if (Fehlermeldung->isVisible())
            Fehlermeldung->ShowInFront();
    });
    QObject::connect(Fehlermeldung, &TFehlermeldung::closed, FMessung, [] {
        if (FMessung)
            FMessung->RetryPort();
    });

    // Notices and boxes are drawn over the window in front: the check of the tester or
    // the measurement screen while up, else the main window.
    TWindowLayer::SetFrontWindow([]() -> QWidget * {
        if (g_testerCheck && g_testerCheck->isVisible())
            return g_testerCheck.get();
        if (FMessung && FMessung->isVisible())
            return FMessung;
        return FMain;
    });
    // The contact model's "gespeichert" shows in the short-message window.
    Dialogs::SetShortMessageSink([](const QString &text) {
        if (FKurzmeldung)
            FKurzmeldung->Start(text, QString());
    });

    // A recorded pass opens the door, if the settings name one; what goes wrong with it
    // shows in the main screen's status line.
    QObject::connect(FMessung, &TFMessung::passRecorded, &s.Door, [&door = s.Door] {
        if (FDM)
            door.Configure(FDM->Entrance.Tuer);
        door.Open();
    });
    QObject::connect(&s.Door, &TDoorRelay::problemChanged, FMain, &TFMain::SetDoorMessage);

    // The station's own state goes into the database beside the screens, never in their way.
    WireHeartbeat(s);
}

namespace {

void askDoor(StationServices &s, int id)
{
    if (FDM)
        s.DoorOnPass.Configure(FDM->Entrance.TuerBeiGueltigkeit, ValidityRules::From(FDM->Entrance.Gueltigkeit));
    s.DoorOnPass.Ask(id);
}

void WireDoorOnPass(StationServices &s)
{
    // While a verdict of this station waits, the database may not know a failure of a moment ago.
    s.DoorOnPass.SetVerdictsWritten([&s] { return s.Verdicts.PendingCount() == 0; });
    // The PIN first, where the site asks for one: a colleague's badge opens no door.
    QObject::connect(FMain, &TFMain::badgeAccepted, &s.DoorOnPass, [&s](int id) {
        g_pinForBadge = true;
        if (g_pin) {
            g_pin->SetOn(FDM && FDM->Entrance.PIN);
            g_pin->Request(id, QString());
        } else {
            askDoor(s, id);
        }
    });
    QObject::connect(&s.DoorOnPass, &TDoorOnPass::measure, FMain, [](int id) {
        if (FMessung)
            FMessung->Start(id);
    });
    // The same pulse as for a passed verdict; the opening goes into the door log, never
    // among the verdicts.
    QObject::connect(&s.DoorOnPass, &TDoorOnPass::opens, FMain, [&s](int id, const QDateTime &validUntil, const QString &grund) {
        if (!FDM || !FMain)
            return;
        s.Door.Configure(FDM->Entrance.Tuer);
        s.Door.Open();
        s.DoorLog.Record(DoorOpening::Now(TStationHeartbeat::StationName(FDM->Station_Name), id, grund));
        FMain->DoorOpenedOnPass(TDoorOnPass::Notice(validUntil, Clock::Now()));
    });
    QObject::connect(FMain, &TFMain::serverAnswered, &s.DoorLog, &TDoorLogWriter::WriteNow);
    QObject::connect(FMain, &TFMain::connectionConfigured, &s.DoorLog, &TDoorLogWriter::WriteNow);
}

}  // namespace

void UnwireStation()
{
    TWindowLayer::SetFrontWindow({});
    g_testerCheck.reset();
    g_pin.reset();
    Dialogs::SetShortMessageSink({});
}
