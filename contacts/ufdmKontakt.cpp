#include "contacts/ufdmKontakt.h"

#include "config/uFDM.h"

TfdmKontakt *fdmKontakt = nullptr;

namespace {

TMyQuery *neueQuery(TfdmKontakt *owner, const char *name)
{
    auto *query = new TMyQuery(FDM->MyCon, owner);
    query->setObjectName(QLatin1String(name));
    return query;
}

}  // namespace

TfdmKontakt::TfdmKontakt(QObject *parent)
    : QObject(parent),
      quAnrede(neueQuery(this, "quAnrede")),
      quSuchen(neueQuery(this, "quSuchen")),
      quTitel(neueQuery(this, "quTitel")),
      quSpeichern(neueQuery(this, "quSpeichern")),
      quGeschlecht(neueQuery(this, "quGeschlecht")),
      quDebGruppen(neueQuery(this, "quDebGruppen")),
      quZivilstand(neueQuery(this, "quZivilstand")),
      quAbteilung(neueQuery(this, "quAbteilung")),
      quKontakt(neueQuery(this, "quKontakt")),
      quPLZ(neueQuery(this, "quPLZ")),
      quLand(neueQuery(this, "quLand")),
      quBild(neueQuery(this, "quBild")),
      quMA_ANG_Status(neueQuery(this, "quMA_ANG_Status"))
{
    setObjectName(QStringLiteral("fdmKontakt"));
}
