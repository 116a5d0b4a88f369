/*
 * Builds the contact records' data module on one connection. It creates thirteen queries, each
 * parented to the module and named after the member it fills. The default constructor takes the
 * station's connection, and the other constructor serves workers that hold their own.
 */
#include "contacts/ufdmKontakt.h"

#include "config/uFDM.h"

thread_local TfdmKontakt *fdmKontakt = nullptr;

namespace {

// Parenting to owner ties each query's lifetime to the module, so no member needs deleting by
// hand.
TMyQuery *newQuery(TMyConnection *connection, TfdmKontakt *owner, const char *name)
{
    auto *query = new TMyQuery(connection, owner);
    query->setObjectName(QLatin1String(name));
    return query;
}

}  // namespace

TfdmKontakt::TfdmKontakt(QObject *parent) : TfdmKontakt(FDM->MyCon, parent) {}

// Members are initialised in declaration order, and this is already a complete QObject base when
// the queries are parented to it.
TfdmKontakt::TfdmKontakt(TMyConnection *connection, QObject *parent)
    : QObject(parent),
      quAnrede(newQuery(connection, this, "quAnrede")),
      quSuchen(newQuery(connection, this, "quSuchen")),
      quTitel(newQuery(connection, this, "quTitel")),
      quSpeichern(newQuery(connection, this, "quSpeichern")),
      quGeschlecht(newQuery(connection, this, "quGeschlecht")),
      quDebGruppen(newQuery(connection, this, "quDebGruppen")),
      quZivilstand(newQuery(connection, this, "quZivilstand")),
      quAbteilung(newQuery(connection, this, "quAbteilung")),
      quKontakt(newQuery(connection, this, "quKontakt")),
      quPLZ(newQuery(connection, this, "quPLZ")),
      quLand(newQuery(connection, this, "quLand")),
      quBild(newQuery(connection, this, "quBild")),
      quMA_ANG_Status(newQuery(connection, this, "quMA_ANG_Status"))
{
    setObjectName(QStringLiteral("fdmKontakt"));
}
