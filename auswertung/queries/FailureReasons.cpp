#include "auswertung/queries/FailureReasons.h"

#include "measurement/logic/TesterProtocol.h"
#include "platform/Convert.h"

namespace FailureReasons {
namespace {

const QString kEarlyRelease = QStringLiteral("Die Taste wurde zuwenig lange gedrückt!");
const QString kNoReason = QStringLiteral("Ohne gemeldeten Grund");
constexpr int kEarlyReleaseCode = -10;

// The station's texts as a reader of the web pages needs them: the reason the tester
// leaves open gets a name, and a stray closing bracket goes.
QString readable(const QString &line)
{
    if (line.startsWith(QLatin1String("TBD")))
        return QStringLiteral("Grund 128 (vom Tester nicht benannt)");
    if (line.endsWith(QLatin1Char(')')) && !line.contains(QLatin1Char('(')))
        return line.chopped(1);
    return line;
}

QStringList stationLines(int code)
{
    QStringList lines;
    const QStringList station = TTesterProtocol::ReasonLines(code);
    // The first is the station's empty separator line.
    for (qsizetype i = 1; i < station.size(); ++i)
        lines << readable(station.at(i));
    return lines;
}

}  // namespace

QStringList Texts(const QString &fehlercode)
{
    int code = 0;
    if (!TryStrToInt(fehlercode, code))
        return {};
    if (code == kEarlyReleaseCode)
        return {kEarlyRelease};
    return stationLines(code);
}

QStringList Categories()
{
    QStringList categories = stationLines(255);
    categories << kEarlyRelease << kNoReason;
    return categories;
}

QList<int> CategoriesOf(const QString &fehlercode)
{
    static const QStringList categories = Categories();
    QList<int> indexes;
    for (const QString &text : Texts(fehlercode))
        indexes << int(categories.indexOf(text));
    if (indexes.isEmpty())
        indexes << int(categories.size()) - 1;
    return indexes;
}

}  // namespace FailureReasons
