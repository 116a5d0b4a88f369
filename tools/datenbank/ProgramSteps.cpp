/*
 * Dispatches the one program step it knows, "vorschaubilder", to SmallPictureFill. Known and
 * Statements answer for it by name, and Run executes it, passing its progress lines to report. A
 * summary follows only when rows remain pending.
 */
#include "tools/datenbank/ProgramSteps.h"

#include "tools/datenbank/SmallPictureFill.h"

namespace ProgramSteps {

namespace {
const QString kSmallPictures = QStringLiteral("vorschaubilder");
}  // namespace

bool Known(const QString &name)
{
    return name == kSmallPictures;
}

QStringList Statements(const QString &name)
{
    if (name == kSmallPictures)
        return SmallPictureFill::Statements();
    return {};
}

void Run(const QString &name, TMyConnection &connection, const std::function<void(const QString &line)> &report)
{
    if (name != kSmallPictures)
        throw Exception(QStringLiteral("Der Schritt %1 ist diesem Programm unbekannt.").arg(name));
    SmallPictureFill fill(connection);
    const SmallPictureFill::Result result = fill.Run(report);
    if (result.Pending > 0)
        report(SmallPictureFill::Summary(result));
}

}  // namespace ProgramSteps
