#pragma once
// The PIN with the badge, where the site asks for one ([Personenerdung] PIN=J): between a
// badge or a tap and the measurement the person types their PIN on the pad; and after a
// pass they may choose a new one. The pad and the rule are kept apart from both screens:
// the wiring hands a request here and starts the measurement on allowed().
//
// - Guests never have a PIN, nor does a person whose PIN is not set (never given, or
//   reset by the HR import): they are measured at once, and may set one after a pass.
// - Three wrong PINs make that person wait a minute (TPinAttempts); the pad says so and
//   counts down; anybody else goes on.
// - The hash is read from the server for each request and kept in memory, so a person
//   seen since the start is checked while the server is away. A person the station cannot
//   check at all is measured without the PIN, as the measurement goes on without the
//   server as well; the log says so (without the person's number).
// - A PIN never leaves the pad's buffer but to be hashed or compared, and is wiped then.

#include "employees/PinRule.h"
#include "platform/widgets/PinPad.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class TDatabaseWorker;
class TRoster;

class TPinCheck : public QObject {
    Q_OBJECT
public:
    // Longest a pad waits untouched before it gives up (the person has gone).
    static constexpr int IdleMs = 30000;

    TPinCheck(TDatabaseWorker *worker, TRoster *roster, QObject *parent = nullptr);
    ~TPinCheck() override;

    // Whether the site asks for a PIN (read at every request, so a changed setting counts).
    void SetOn(bool on) { m_on = on; }
    bool On() const { return m_on; }

    // A badge or a tap asks to measure this person: allowed() at once, or after the PIN.
    void Request(int mitarbeiterId, const QString &name);
    // The person passed and tapped "PIN ändern": a new PIN twice, then stored.
    void Change(int mitarbeiterId, const QString &name);
    // The measurement ended under the pad of a change (closed by itself): the pad goes.
    void AbortChange();

    TPinPad *Pad() const { return m_pad.data(); }
    const TPinAttempts &Attempts() const { return m_attempts; }

signals:
    void allowed(int mitarbeiterId);
    // The person cancelled, or walked away from the pad.
    void cancelled();
    // The change has ended (stored, failed or cancelled); text says what happened.
    void changeFinished(const QString &text);

private:
    enum class Mode { None, Loading, Check, NewFirst, NewRepeat, Storing };

    void hashLoaded(quint64 serial, bool answered, bool known, const QByteArray &hash, const QString &loginname);
    void confirmed();
    void checkEntry();
    void newEntry();
    void stored(quint64 serial, bool ok);
    void showWait();
    void tick();
    void cancel();
    void finishChange(const QString &text);

    TDatabaseWorker *m_worker;
    TRoster *m_roster;
    QPointer<TPinPad> m_pad;  // a layer; its window may go first at the end of a run
    QTimer *m_tick;           // counts a wait down, and notices a pad left alone
    TPinAttempts m_attempts;
    QHash<int, QByteArray> m_hashes;  // as the server last told them
    bool m_on = false;
    Mode m_mode = Mode::None;
    int m_person = 0;
    QString m_name;
    quint64 m_serial = 0;
    qint64 m_touchedMs = 0;
    bool m_waiting = false;   // the pad shows the wait
    QByteArray m_firstEntry;  // the new PIN until it is repeated
};
