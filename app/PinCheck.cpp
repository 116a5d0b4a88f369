/*
 * Gates a measurement, or the door after a badge, behind the person's PIN, and lets a person who
 * passed set a new PIN. Request looks the person up in the roster and asks the database worker for
 * the stored hash. The answer comes back through hashLoaded, which caches it in m_hashes and then
 * either emits allowed at once or opens the pad in Check mode. Pad confirmations reach confirmed,
 * which picks by m_mode: checkEntry compares the entry through m_attempts, and newEntry takes the
 * PIN twice, hashes it, posts it to the worker and finishes in stored. m_serial is bumped whenever
 * a pending database answer must be ignored, and m_tick drives both the wait countdown and the
 * idle timeout that ends in cancel.
 */
#include "app/PinCheck.h"

#include "db/DatabaseWorker.h"
#include "employees/PinQueries.h"
#include "employees/Roster.h"
#include "measurement/logic/MeasuredPerson.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/PasswordHash.h"
#include "platform/StationLanguage.h"
#include "platform/StationLog.h"
#include "platform/widgets/PinPad.h"

#include <QTimer>

// The pad has no parent and is deleted in the destructor, while the timer is a child and goes with
// this object. Any tap refreshes m_touchedMs, so the idle timeout counts from the last touch, not
// from the request.
TPinCheck::TPinCheck(TDatabaseWorker *worker, TRoster *roster, QObject *parent)
    : QObject(parent), m_worker(worker), m_roster(roster), m_pad(new TPinPad), m_tick(new QTimer(this))
{
    // One-second steps: both the countdown text and the IdleMs check in tick are only as fine as
    // this interval.
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &TPinCheck::tick);
    connect(m_pad, &TPinPad::confirmed, this, &TPinCheck::confirmed);
    connect(m_pad, &TPinPad::cancelled, this, &TPinCheck::cancel);
    connect(m_pad, &TPinPad::tapped, this, [this] { m_touchedMs = Clock::MonotonicMs(); });
}

TPinCheck::~TPinCheck()
{
    // The first entry of an unfinished change is wiped before the object goes.
    PasswordHash::Wipe(m_firstEntry);
    // m_pad is a QPointer, so if the pad was destroyed first, data() is null and the delete does
    // nothing.
    delete m_pad.data();
}

void TPinCheck::Request(int mitarbeiterId, const QString &name)
{
    // Without a roster or a known id, row stays empty: the guest check is skipped and the name
    // passed in is used as it is.
    const std::optional<EmployeeRow> row = m_roster ? m_roster->Employee(mitarbeiterId) : std::nullopt;
    // With the PIN off, or for a guest login, allowed is emitted synchronously and no member of
    // this object is touched.
    if (!m_on || (row && TMeasuredPerson::IsGuestLogin(row->Loginname))) {
        emit allowed(mitarbeiterId);
        return;
    }
    m_person = mitarbeiterId;
    // An empty name is replaced by the roster's caption; with no row it stays empty.
    m_name = name.isEmpty() && row ? row->Caption() : name;
    m_mode = Mode::Loading;
    m_touchedMs = Clock::MonotonicMs();
    // The pad speaks the person's language, as the measurement will.
    if (row)
        StationLanguage::Use(row->Sprache);
    // Each request gets a fresh serial, and hashLoaded drops any answer carrying an older one, so
    // only the latest request can open the pad.
    const quint64 serial = ++m_serial;
    // With no worker the request is treated like an unanswered database: a cached hash is still
    // checked, otherwise the person is allowed.
    if (!m_worker) {
        hashLoaded(serial, false, false, {}, {});
        return;
    }
    // The first lambda runs on the worker's connection and returns a closure that calls hashLoaded
    // with the result; the third argument reports the request as unanswered.
    m_worker->Post(
        this,
        [self = this, mitarbeiterId, serial](TMyConnection &connection) -> std::function<void()> {
            try {
                // A missing PIN row is still an answer (answered, not known), and it clears any
                // cached hash for the person.
                const std::optional<PinQueries::StoredPin> pin = PinQueries::LoadPinHash(connection, mitarbeiterId);
                if (!pin)
                    return [=] { self->hashLoaded(serial, true, false, {}, {}); };
                return [=, hash = pin->Hash, login = pin->Loginname] { self->hashLoaded(serial, true, true, hash, login); };
            } catch (const Exception &) {
                // A database exception counts as no answer, so a hash cached earlier keeps being
                // used.
                return [=] { self->hashLoaded(serial, false, false, {}, {}); };
            }
        },
        [this, serial] { hashLoaded(serial, false, false, {}, {}); });
}

void TPinCheck::hashLoaded(quint64 serial, bool answered, bool known, const QByteArray &hash, const QString &loginname)
{
    // Stale answers are dropped: a newer Request, a Change, an abort or a cancel has bumped
    // m_serial, or the mode has left Loading.
    if (serial != m_serial || m_mode != Mode::Loading)
        return;
    const int person = m_person;
    // A real answer replaces the cache for this person: a non-empty hash of a non-guest is stored,
    // and anything else removes the entry. Without an answer the cache is left alone.
    if (answered) {
        // Guests never have a PIN, whatever the row holds.
        const bool guest = TMeasuredPerson::IsGuestLogin(loginname);
        if (known && !hash.isEmpty() && !guest)
            m_hashes.insert(person, hash);
        else
            m_hashes.remove(person);
    } else if (!m_hashes.contains(person)) {
        // Logged only when nothing is cached to fall back on; the person's number is not written.
        StationLog::Write(
            QStringLiteral("PIN: Die Datenbank antwortet nicht, und die Station kennt die PIN nicht; gemessen wird ohne PIN."));
    }
    // No cached hash means nothing to check: the person goes on, whether none is set or the
    // station could not learn one.
    if (!m_hashes.contains(person)) {
        m_mode = Mode::None;
        emit allowed(person);
        return;
    }
    m_mode = Mode::Check;
    m_waiting = false;
    m_pad->Ask(m_name, tr("Bitte PIN eingeben"));
    m_tick->start();
    // A person still inside an earlier wait sees the countdown and locked keys at once; m_waiting
    // was cleared just above, so showWait starts from a known state.
    if (m_attempts.WaitLeftMs(person) > 0)
        showWait();
}

// Nothing is loaded for a change: the new PIN is asked twice and then stored. Bumping m_serial
// drops any database answer still on its way.
void TPinCheck::Change(int mitarbeiterId, const QString &name)
{
    m_person = mitarbeiterId;
    m_name = name;
    m_mode = Mode::NewFirst;
    ++m_serial;
    m_touchedMs = Clock::MonotonicMs();
    PasswordHash::Wipe(m_firstEntry);
    m_pad->Ask(m_name, tr("Neue PIN eingeben (4 bis 8 Ziffern)"));
    m_tick->start();
}

void TPinCheck::AbortChange()
{
    // The measurement screen also says it closed when it was not open (its close timer
    // runs from its start): a pad before a measurement is not its business.
    if (m_mode != Mode::NewFirst && m_mode != Mode::NewRepeat && m_mode != Mode::Storing)
        return;
    // Bumping m_serial makes stored ignore a store still in flight, so no changeFinished follows
    // an abort, and none is emitted here.
    m_mode = Mode::None;
    ++m_serial;
    m_tick->stop();
    PasswordHash::Wipe(m_firstEntry);
    m_pad->Close();
}

void TPinCheck::confirmed()
{
    // Every confirm counts as activity; in None, Loading or Storing the press does nothing else.
    m_touchedMs = Clock::MonotonicMs();
    if (m_mode == Mode::Check)
        checkEntry();
    else if (m_mode == Mode::NewFirst || m_mode == Mode::NewRepeat)
        newEntry();
}

void TPinCheck::checkEntry()
{
    QByteArray entry = m_pad->TakeDigits();
    // A malformed entry is wiped here and costs no attempt.
    if (!PinRule::WellFormed(entry)) {
        PasswordHash::Wipe(entry);
        m_pad->SetMessage(tr("Eine PIN hat 4 bis 8 Ziffern."));
        return;
    }
    // m_attempts compares the entry with the cached hash and counts wrong entries per person.
    switch (m_attempts.Check(m_person, m_hashes.value(m_person), entry)) {
        case TPinAttempts::Outcome::Right:
            m_mode = Mode::None;
            m_tick->stop();
            m_pad->Close();
            emit allowed(m_person);
            return;
        case TPinAttempts::Outcome::Wrong: {
            // left counts the tries that remain before the wait; any value above 1 gets the
            // two-tries text, anything else the one-try text.
            const int left = TPinAttempts::WrongBeforeWait - m_attempts.WrongInARow(m_person);
            m_pad->SetMessage(left > 1 ? tr("Falsche PIN. Noch zwei Versuche, dann eine Minute Wartezeit.")
                                       : tr("Falsche PIN. Noch ein Versuch, dann eine Minute Wartezeit."));
            return;
        }
        case TPinAttempts::Outcome::Waiting:
            // Logged without the person's number.
            StationLog::Write(QStringLiteral("PIN: dreimal falsch eingegeben; die Person wartet eine Minute."));
            showWait();
            return;
    }
}

void TPinCheck::showWait()
{
    // Called on every tick while waiting. Once the wait is over it unlocks the keys only if it had
    // locked them, so a call with no wait pending leaves the pad as it is.
    const qint64 leftMs = m_attempts.WaitLeftMs(m_person);
    if (leftMs <= 0) {
        if (m_waiting) {
            m_waiting = false;
            m_pad->SetKeysEnabled(true);
            m_pad->SetMessage(tr("Bitte PIN erneut eingeben."));
        }
        return;
    }
    m_waiting = true;
    m_pad->SetKeysEnabled(false);
    // Rounds up so the pad never shows 0 s while some wait remains: 1 ms and 1000 ms both show 1
    // s, and 1001 ms shows 2 s.
    const int seconds = int((leftMs + 999) / 1000);
    m_pad->SetMessage(tr("Dreimal falsche PIN. Bitte warten: noch %1 s.").arg(seconds));
}

void TPinCheck::newEntry()
{
    QByteArray entry = m_pad->TakeDigits();
    if (!PinRule::WellFormed(entry)) {
        PasswordHash::Wipe(entry);
        m_pad->SetMessage(tr("Eine PIN hat 4 bis 8 Ziffern."));
        return;
    }
    if (m_mode == Mode::NewFirst) {
        // The first entry is moved in and kept until the repeat is compared or the change ends.
        m_firstEntry = std::move(entry);
        m_mode = Mode::NewRepeat;
        m_pad->Ask(m_name, tr("Neue PIN wiederholen"));
        return;
    }
    // The repeat is a plain byte comparison with the first entry; the repeat is wiped right after,
    // whatever the result.
    const bool same = entry == m_firstEntry;
    PasswordHash::Wipe(entry);
    // A mismatch discards both entries and starts over with the first entry.
    if (!same) {
        PasswordHash::Wipe(m_firstEntry);
        m_mode = Mode::NewFirst;
        m_pad->Ask(m_name, tr("Neue PIN eingeben (4 bis 8 Ziffern)"));
        m_pad->SetMessage(tr("Die beiden Eingaben waren verschieden. Bitte noch einmal."));
        return;
    }
    QByteArray hash;
    try {
        // HashAndWipe leaves m_firstEntry wiped. If hashing throws, the change ends and the old
        // PIN stays valid.
        hash = PasswordHash::HashAndWipe(m_firstEntry);
    } catch (const std::exception &) {
        finishChange(tr("Die PIN konnte nicht gespeichert werden. Die bisherige PIN gilt weiter."));
        return;
    }
    // Storing locks the keys and is exempt from the idle timeout in tick, so a slow database
    // cannot cut a store short.
    m_mode = Mode::Storing;
    m_pad->SetKeysEnabled(false);
    m_pad->SetMessage(tr("Die PIN wird gespeichert …"));
    // The serial taken here lets stored ignore the answer once the change was aborted or
    // cancelled.
    const quint64 serial = ++m_serial;
    const int person = m_person;
    if (!m_worker) {
        stored(serial, false);
        return;
    }
    m_worker->Post(
        this,
        [self = this, person, hash, serial](TMyConnection &connection) -> std::function<void()> {
            try {
                PinQueries::StorePinHash(connection, person, hash);
                return [=] {
                    // The cache takes the new hash only after the database stored it, so this
                    // station checks the new PIN even while the server is away later.
                    self->m_hashes.insert(person, hash);
                    self->stored(serial, true);
                };
            } catch (const Exception &) {
                return [=] { self->stored(serial, false); };
            }
        },
        [this, serial] { stored(serial, false); });
}

void TPinCheck::stored(quint64 serial, bool ok)
{
    // A store that answers after an abort or a newer request is dropped here, but the cache update
    // in the closure above has already happened.
    if (serial != m_serial || m_mode != Mode::Storing)
        return;
    if (ok) {
        StationLog::Write(QStringLiteral("PIN an der Station geändert."));
        finishChange(tr("Die neue PIN gilt ab sofort."));
    } else {
        StationLog::Write(QStringLiteral("PIN: Die neue PIN konnte nicht gespeichert werden (Datenbank nicht erreichbar)."));
        finishChange(tr("Die PIN konnte nicht gespeichert werden (Datenbank nicht erreichbar). Die bisherige PIN gilt weiter."));
    }
}

void TPinCheck::finishChange(const QString &text)
{
    // This is the common end of a change, whether stored or failed; the text goes out with
    // changeFinished.
    m_mode = Mode::None;
    m_tick->stop();
    PasswordHash::Wipe(m_firstEntry);
    m_pad->Close();
    emit changeFinished(text);
}

void TPinCheck::tick()
{
    // Counting the wait down, and the keys back once it is over; a person who waits is
    // still there.
    if (m_mode == Mode::Check && m_waiting) {
        // While the wait lasts, refreshing m_touchedMs keeps the idle check below from cancelling
        // a person who is only waiting.
        showWait();
        m_touchedMs = Clock::MonotonicMs();
    }
    // The idle timeout cancels the pad once more than IdleMs (30 s) have passed since the last tap
    // or confirm. Storing is excluded so that a slow store is not cut off.
    if (m_mode != Mode::None && m_mode != Mode::Storing && Clock::MonotonicMs() - m_touchedMs > IdleMs)
        cancel();
}

void TPinCheck::cancel()
{
    // The mode is read before the reset to pick the signal: a cancelled change ends with
    // changeFinished and an empty text, anything else with cancelled and the site's language back.
    const Mode mode = m_mode;
    if (mode == Mode::None)
        return;
    m_mode = Mode::None;
    ++m_serial;
    m_tick->stop();
    PasswordHash::Wipe(m_firstEntry);
    m_pad->Close();
    if (mode == Mode::NewFirst || mode == Mode::NewRepeat)
        emit changeFinished(QString());
    else {
        StationLanguage::UseSite();
        emit cancelled();
    }
}
