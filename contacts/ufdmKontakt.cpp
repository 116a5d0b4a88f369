#include "contacts/ufdmKontakt.h"

#include "config/uFDM.h"

TfdmKontakt *fdmKontakt = nullptr;

namespace {

TMyQuery *newQuery(TfdmKontakt *owner, const char *name)
{
    auto *query = new TMyQuery(FDM->MyCon, owner);
    query->setObjectName(QLatin1String(name));
    return query;
}

}  // namespace

TfdmKontakt::TfdmKontakt(QObject *parent)
    : QObject(parent),
      quAnrede(newQuery(this, "quAnrede")),
      quSuchen(newQuery(this, "quSuchen")),
      quTitel(newQuery(this, "quTitel")),
      quSpeichern(newQuery(this, "quSpeichern")),
      quGeschlecht(newQuery(this, "quGeschlecht")),
      quDebGruppen(newQuery(this, "quDebGruppen")),
      quZivilstand(newQuery(this, "quZivilstand")),
      quAbteilung(newQuery(this, "quAbteilung")),
      quKontakt(newQuery(this, "quKontakt")),
      quPLZ(newQuery(this, "quPLZ")),
      quLand(newQuery(this, "quLand")),
      quBild(newQuery(this, "quBild")),
      quMA_ANG_Status(newQuery(this, "quMA_ANG_Status"))
{
    setObjectName(QStringLiteral("fdmKontakt"));
}
