/*
 * Maps a stored error code to its German reason texts and to indexes into one fixed category list.
 * Texts reads the code. Categories lists the station's lines for 255 and then two fixed texts.
 * CategoriesOf looks each text of a code up in that list.
 */
#include "auswertung/FailureReasons.h"

#include "measurement/logic/TesterProtocol.h"
#include "platform/Convert.h"

namespace FailureReasons {
namespace {

const QString kEarlyRelease = QStringLiteral("Die Taste wurde zuwenig lange gedrückt!");
const QString kNoReason = QStringLiteral("Ohne gemeldeten Grund");
constexpr int kEarlyReleaseCode = -10;

QStringList stationLines(int code)
{
    QStringList lines = TTesterProtocol::ReasonLines(code);
    if (!lines.isEmpty())
        lines.removeFirst();  // the station's empty separator line
    return lines;
}

}  // namespace

QStringList Texts(const QString &fehlercode)
{
    int code = 0;
    // An unreadable code gives no texts, so CategoriesOf falls back to the last category, the one
    // without a reported reason.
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
    // Built once, on the first call; its last entry is kNoReason, which the fallback below relies
    // on.
    static const QStringList categories = Categories();
    QList<int> indexes;
    for (const QString &text : Texts(fehlercode))
        indexes << int(categories.indexOf(text));
    if (indexes.isEmpty())
        indexes << int(categories.size()) - 1;
    return indexes;
}

}  // namespace FailureReasons
