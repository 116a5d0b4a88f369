#include "platform/widgets/StyleManager.h"

#include "platform/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

namespace TStyleManager {

bool TrySetStyle(const QString &styleName, bool showErrorDialog)
{
    // "Metropolis UI Black" -> :/styles/metropolis-ui-black.qss
    QString fileName = styleName.toLower();
    fileName.replace(QLatin1Char(' '), QLatin1Char('-'));
    QFile file(QStringLiteral(":/styles/%1.qss").arg(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        if (showErrorDialog)
            Dialogs::ShowError(QStringLiteral("Der Stil \"%1\" konnte nicht geladen werden.").arg(styleName));
        return false;
    }
    // Fusion draws the same on every platform, so the sheet looks alike everywhere.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

}  // namespace TStyleManager
