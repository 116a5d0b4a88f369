/*
 * Feeds the station heartbeat with what it reports. The heartbeat starts when the main screen
 * reports the connection configured; it uses the health worker, given the main worker's settings,
 * and a look function that samples tester presence, the checks outbox and the verdict journal.
 * Changes of the verdict and verification writers update the held counts and ask for an immediate
 * look, while recorded verdicts and door problems are passed straight through.
 */
#include "app/StationHealth.h"

#include "app/StationServices.h"
#include "config/uFDM.h"
#include "health/StationVersion.h"
#include "health/TesterPresence.h"
#include "kiosk/uFMain.h"
#include "measurement/logic/MeasurementJournal.h"
#include "platform/ComPort.h"
#include "platform/Convert.h"
#include "verification/logic/VerificationOutbox.h"

#include <exception>

namespace {

QString testerDevice()
{
    // An explicit device name wins. Otherwise the COM port number is turned into a port name, and
    // an unparsable number or a missing FDM gives an empty string.
    if (!FDM)
        return QString();
    if (!FDM->COM_Geraet.isEmpty())
        return FDM->COM_Geraet;
    int number = 0;
    return TryStrToInt(FDM->COM_Port, number) ? TApdComPort::PortNameOfComNumber(number) : QString();
}

// Runs on the heartbeat's worker: the journal is read under its own lock, like every
// other reader of it does; of the checks' outbox only the names of its files.
TStationHeartbeat::Look lookAt(const QString &journalPath, const QString &device, const QString &checksFolder)
{
    // The three values are captured by copy, so the look does not touch FDM or the services from
    // the worker.
    return [journalPath, device, checksFolder] {
        LocalLook look;
        look.TesterConnected = TesterPresence::Present(device);
        const TVerificationOutbox::Waiting checks = TVerificationOutbox(checksFolder).Look();
        look.ChecksWaiting = checks.Count;
        look.OldestCheckWaiting = checks.Oldest;
        try {
            const TMeasurementJournal journal(journalPath);
            // An empty journal is not read, so Waiting and OldestWaiting keep LocalLook's
            // defaults; the set-aside count is still taken.
            if (!journal.IsEmpty()) {
                const TMeasurementJournal::Contents contents = journal.Read();
                look.Waiting = int(contents.Pending.size());
                if (!contents.Pending.empty())
                    look.OldestWaiting = contents.Pending.front().Stamped.Zeitstempel;
            }
            const TMeasurementJournal::SetAsideCounts aside = journal.CountSetAside();
            // Refused and damaged entries are reported as one number.
            look.SetAside = aside.Refused + aside.Damaged;
        } catch (const std::exception &) {
            // A journal that cannot be read is the status line's matter; the look goes on.
        }
        return look;
    };
}

}  // namespace

void WireHeartbeat(StationServices &s)
{
    QObject::connect(FMain, &TFMain::connectionConfigured, &s.Heartbeat, [&s] {
        // The health worker gets the same settings as the main worker but runs its own statements.
        s.HealthWorker.SetSettings(s.Worker.Settings());
        s.Heartbeat.Start(TStationHeartbeat::StationName(FDM ? FDM->Station_Name : QString()), QStringLiteral(SCHWELLWACHT_STATION_VERSION),
                          lookAt(s.Verdicts.JournalPath(), testerDevice(), s.Verifications.OutboxFolder()));
    });
    QObject::connect(&s.Verdicts, &TVerdictWriter::changed, &s.Heartbeat, [&s] {
        s.Heartbeat.SetHeld(s.Verdicts.HeldCount());
        s.Heartbeat.LookNow();
    });
    QObject::connect(&s.Verifications, &TVerificationWriter::changed, &s.Heartbeat, [&s] {
        s.Heartbeat.SetChecksHeld(s.Verifications.HeldCount());
        s.Heartbeat.LookNow();
    });
    QObject::connect(&s.Verdicts, &TVerdictWriter::verdictRecorded, &s.Heartbeat, &TStationHeartbeat::NoteVerdict);
    QObject::connect(&s.Door, &TDoorRelay::problemChanged, &s.Heartbeat, &TStationHeartbeat::SetDoorProblem);
}
