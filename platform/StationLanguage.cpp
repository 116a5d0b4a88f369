#include "platform/StationLanguage.h"

#include "platform/Languages.h"
#include "platform/StationLog.h"

#include <QCoreApplication>
#include <QHash>
#include <QTranslator>

#include <memory>

namespace StationLanguage {
namespace {

const QString kGerman = QStringLiteral("de");

struct State {
    QString site = kGerman;
    QString current = kGerman;
    QTranslator *installed = nullptr;
    // Loaded once per language and kept for the whole run (a measurement switches often).
    QHash<QString, std::shared_ptr<QTranslator>> loaded;
};

State &state()
{
    static State s;
    return s;
}

QString fileOf(const QString &code)
{
    return QStringLiteral(":/i18n/schwellwacht_%1.qm").arg(code);
}

// The translator of the language; nullptr for German, or when it is missing from the
// build (then German is spoken, and the log says why once).
QTranslator *translatorOf(const QString &code)
{
    if (code == kGerman)
        return nullptr;
    State &s = state();
    auto found = s.loaded.constFind(code);
    if (found == s.loaded.constEnd()) {
        auto translator = std::make_shared<QTranslator>();
        if (!translator->load(fileOf(code))) {
            StationLog::Write(QStringLiteral("Die Übersetzung %1 fehlt im Programm; die Station spricht Deutsch.").arg(fileOf(code)));
            translator.reset();
        }
        found = s.loaded.insert(code, translator);
    }
    return found->get();
}

QString known(const QString &code)
{
    const std::optional<QString> normal = Languages::Normalise(code);
    return normal && !normal->isEmpty() ? *normal : QString();
}

}  // namespace

void SetSite(const QString &code)
{
    const QString language = known(code);
    state().site = language.isEmpty() ? kGerman : language;
    UseSite();
}

QString Site()
{
    return state().site;
}

void Use(const QString &code)
{
    State &s = state();
    const QString language = known(code).isEmpty() ? s.site : known(code);
    if (language == s.current)
        return;
    QTranslator *translator = translatorOf(language);
    // A language whose translation is missing is German, whatever was asked for.
    const QString spoken = translator ? language : kGerman;
    if (spoken == s.current)
        return;
    if (s.installed)
        QCoreApplication::removeTranslator(s.installed);
    s.installed = translator;
    if (translator)
        QCoreApplication::installTranslator(translator);
    s.current = spoken;
}

void UseSite()
{
    Use(state().site);
}

QString Current()
{
    return state().current;
}

bool Available(const QString &code)
{
    const QString language = known(code);
    return language == kGerman || (!language.isEmpty() && translatorOf(language));
}

}  // namespace StationLanguage
