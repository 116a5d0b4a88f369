#include "auswertung/api/ApiSchemas.h"

#include <QJsonDocument>

namespace ApiSchemas {
namespace {

// clang-format off
const char kSchemas[] = R"json({
  "Problem": {
    "type": "object",
    "description": "Ein Fehler nach RFC 9457 (application/problem+json), Titel und Beschreibung auf Deutsch.",
    "required": ["type", "title", "status", "detail"],
    "properties": {
      "type": {"type": "string", "description": "urn:schwellwacht:problem: und die Art, z. B. schluessel-fehlt"},
      "title": {"type": "string"},
      "status": {"type": "integer"},
      "detail": {"type": "string"},
      "abgelehnt": {"type": "array", "items": {"$ref": "#/components/schemas/Ablehnung"}}
    }
  },
  "Zeit": {"type": "string", "format": "date-time", "description": "RFC 3339 mit dem Versatz der Auswertung, z. B. 2027-02-03T07:00:00+01:00"},
  "Status": {
    "type": "object",
    "additionalProperties": false,
    "required": ["personalnummer", "darfEintreten", "grund", "esdTest", "bestandenAm", "gueltigBis", "letztesUrteil", "abwesend", "abwesendBis", "stand"],
    "properties": {
      "personalnummer": {"type": "string"},
      "darfEintreten": {"type": "boolean", "description": "true, solange ein bestandener Test nach der Regel der Stationen gilt"},
      "grund": {"type": "string", "enum": ["gueltig", "abgelaufen", "nie_bestanden", "letztes_urteil_nicht_bestanden", "ohne_esd_test", "gast"]},
      "esdTest": {"type": "boolean", "description": "ob die Person den ESD-Test macht"},
      "bestandenAm": {"oneOf": [{"$ref": "#/components/schemas/Zeit"}, {"type": "null"}]},
      "gueltigBis": {"oneOf": [{"$ref": "#/components/schemas/Zeit"}, {"type": "null"}], "description": "bis wann der Test gilt; null, wenn keiner gilt"},
      "letztesUrteil": {"oneOf": [{"type": "null"}, {
        "type": "object", "additionalProperties": false, "required": ["zeit", "bestanden"],
        "properties": {"zeit": {"$ref": "#/components/schemas/Zeit"}, "bestanden": {"type": "boolean"}}}]},
      "abwesend": {"type": "boolean", "description": "eine Abwesenheit deckt den heutigen Tag (ihre Art wird nicht genannt)"},
      "abwesendBis": {"oneOf": [{"type": "string", "format": "date"}, {"type": "null"}]},
      "stand": {"$ref": "#/components/schemas/Zeit"}
    }
  },
  "Messung": {
    "type": "object",
    "additionalProperties": false,
    "required": ["id", "zeit", "mitarbeiterId", "personalnummer", "name", "abteilung", "bestanden", "schuhLinks", "schuhRechts", "armband", "fehlercode"],
    "properties": {
      "id": {"type": "string", "pattern": "^[0-9]+$"},
      "zeit": {"$ref": "#/components/schemas/Zeit"},
      "mitarbeiterId": {"type": "integer"},
      "personalnummer": {"type": "string"},
      "name": {"type": "string", "description": "wie mit dem Urteil gespeichert (Loginname, bei Gästen der eingetippte Name)"},
      "abteilung": {"type": "string"},
      "bestanden": {"type": "boolean"},
      "schuhLinks": {"type": "string"},
      "schuhRechts": {"type": "string"},
      "armband": {"type": "string"},
      "fehlercode": {"type": "string"}
    }
  },
  "Messungen": {
    "type": "object",
    "additionalProperties": false,
    "required": ["messungen", "weiter", "mehr"],
    "properties": {
      "messungen": {"type": "array", "items": {"$ref": "#/components/schemas/Messung"}},
      "weiter": {"type": "string", "pattern": "^[0-9]+$", "description": "der Zeiger für den nächsten Aufruf (seit=...)"},
      "mehr": {"type": "boolean", "description": "es liegen schon weitere Messungen bereit"}
    }
  },
  "Station": {
    "type": "object",
    "additionalProperties": false,
    "required": ["station", "zustand", "probleme", "version", "gestartetAm", "letztesLebenszeichen", "stillSekunden", "testgeraetVerbunden", "datenbankErreichbar", "wartendeMessungen", "aeltesteWartendeSekunden", "ausgesondert", "wartendePruefungen", "tuer", "letzteMessung", "uhrAbweichungSekunden"],
    "properties": {
      "station": {"type": "string"},
      "zustand": {"type": "string", "enum": ["ok", "warnung", "stoerung"]},
      "probleme": {"type": "array", "items": {
        "type": "object", "additionalProperties": false, "required": ["art", "meldet", "text"],
        "properties": {"art": {"type": "string"}, "meldet": {"type": "boolean"}, "text": {"type": "string"}}}},
      "version": {"type": "string"},
      "gestartetAm": {"oneOf": [{"$ref": "#/components/schemas/Zeit"}, {"type": "null"}]},
      "letztesLebenszeichen": {"oneOf": [{"$ref": "#/components/schemas/Zeit"}, {"type": "null"}]},
      "stillSekunden": {"type": "integer"},
      "testgeraetVerbunden": {"type": "boolean"},
      "datenbankErreichbar": {"type": "boolean"},
      "wartendeMessungen": {"type": "integer"},
      "aeltesteWartendeSekunden": {"type": ["integer", "null"]},
      "ausgesondert": {"type": "integer"},
      "wartendePruefungen": {"type": "integer"},
      "tuer": {"type": "string", "description": "Störung des Türmoduls; leer, wenn keine"},
      "letzteMessung": {"oneOf": [{"$ref": "#/components/schemas/Zeit"}, {"type": "null"}]},
      "uhrAbweichungSekunden": {"type": "integer"}
    }
  },
  "Pruefgeraet": {
    "type": "object",
    "additionalProperties": false,
    "required": ["pruefgeraet", "station", "letztePruefung", "bestanden", "faelligAm", "ueberfaellig", "text"],
    "properties": {
      "pruefgeraet": {"type": "string"},
      "station": {"type": "string"},
      "letztePruefung": {"oneOf": [{"$ref": "#/components/schemas/Zeit"}, {"type": "null"}]},
      "bestanden": {"type": "boolean"},
      "faelligAm": {"oneOf": [{"$ref": "#/components/schemas/Zeit"}, {"type": "null"}]},
      "ueberfaellig": {"type": "boolean"},
      "text": {"type": "string"}
    }
  },
  "Stationen": {
    "type": "object",
    "additionalProperties": false,
    "required": ["stationen", "pruefgeraete"],
    "properties": {
      "stationen": {"type": "array", "items": {"$ref": "#/components/schemas/Station"}},
      "pruefgeraete": {"type": "array", "items": {"$ref": "#/components/schemas/Pruefgeraet"}}
    }
  },
  "Person": {
    "type": "object",
    "additionalProperties": false,
    "required": ["nachname", "esdTest"],
    "description": "Eine Person wie eine Zeile des HR-Imports. Ohne \"sprache\" bleibt die Sprache, wie sie ist.",
    "properties": {
      "personalnummer": {"type": "string", "maxLength": 50, "description": "bei PUT wahlweise; dann gleich der in der Adresse"},
      "nachname": {"type": "string", "maxLength": 100},
      "vorname": {"type": "string", "maxLength": 100},
      "abteilung": {"type": "string", "maxLength": 100, "description": "Name einer Abteilung der Stammdaten; leer: keine"},
      "loginname": {"type": "string", "maxLength": 100},
      "esdTest": {"type": "boolean"},
      "sprache": {"type": ["string", "null"], "description": "de, en, pl, tr; leer oder null: die Sprache der Station"},
      "foto": {"type": "string", "contentEncoding": "base64", "description": "JPEG oder PNG, höchstens 20 MB (und [Dienst] HochladenMB für den ganzen Inhalt)"}
    }
  },
  "Personen": {
    "type": "object",
    "additionalProperties": false,
    "required": ["personen"],
    "properties": {"personen": {"type": "array", "items": {"$ref": "#/components/schemas/Person"}}}
  },
  "Ablehnung": {
    "type": "object",
    "additionalProperties": false,
    "required": ["eintrag", "personalnummer", "name", "grund"],
    "properties": {
      "eintrag": {"type": ["integer", "null"], "description": "Nummer in der Liste (ab 1); null für eine Person der Datenbank"},
      "personalnummer": {"type": "string"},
      "name": {"type": "string"},
      "grund": {"type": "string"}
    }
  },
  "Aenderung": {
    "type": "object",
    "additionalProperties": false,
    "required": ["art", "eintrag", "personalnummer", "name", "felder"],
    "properties": {
      "art": {"type": "string", "enum": ["neu", "geaendert", "abschalten"]},
      "eintrag": {"type": ["integer", "null"]},
      "personalnummer": {"type": "string"},
      "name": {"type": "string"},
      "felder": {"type": "array", "items": {
        "type": "object", "additionalProperties": false, "required": ["feld", "alt", "neu"],
        "properties": {"feld": {"type": "string"}, "alt": {"type": "string"}, "neu": {"type": "string"}}}}
    }
  },
  "PersonGespeichert": {
    "type": "object",
    "additionalProperties": false,
    "required": ["personalnummer", "probe", "ergebnis"],
    "properties": {
      "personalnummer": {"type": "string"},
      "probe": {"type": "boolean"},
      "ergebnis": {"type": "string", "enum": ["angelegt", "geaendert", "unveraendert"]},
      "aenderung": {"$ref": "#/components/schemas/Aenderung"},
      "mitarbeiterId": {"type": "integer"}
    }
  },
  "Abgleich": {
    "type": "object",
    "additionalProperties": false,
    "required": ["probe", "abschalten", "eintraege", "neu", "geaendert", "abgeschaltet", "unveraendert", "fehlend", "abgelehnt", "aenderungen", "gespeichert", "fehlgeschlagen", "angehalten"],
    "properties": {
      "probe": {"type": "boolean"},
      "abschalten": {"type": "boolean"},
      "eintraege": {"type": "integer"},
      "neu": {"type": "integer"},
      "geaendert": {"type": "integer"},
      "abgeschaltet": {"type": "integer"},
      "unveraendert": {"type": "integer"},
      "fehlend": {"type": "integer", "description": "aktive Personen mit Personalnummer, die die Liste nicht nennt"},
      "abgelehnt": {"type": "array", "items": {"$ref": "#/components/schemas/Ablehnung"}},
      "aenderungen": {"type": "array", "items": {"$ref": "#/components/schemas/Aenderung"}},
      "gespeichert": {"type": "integer"},
      "fehlgeschlagen": {"type": "array", "items": {"$ref": "#/components/schemas/Ablehnung"}},
      "angehalten": {"type": "boolean", "description": "die Datenbank fiel aus; der Rest wurde nicht versucht"}
    }
  }
})json";
// clang-format on

}  // namespace

QJsonObject Components()
{
    return QJsonDocument::fromJson(QByteArray(kSchemas)).object();
}

}  // namespace ApiSchemas
