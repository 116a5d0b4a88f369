#pragma once
// Applies a named look that the station carries as a resource of its own (a Qt style
// sheet). Like the original style manager, a look that cannot be applied is reported in
// a dialog and the station goes on in the default look.

#include <QString>

namespace TStyleManager {

// showErrorDialog: report a style that cannot be found or read.
bool TrySetStyle(const QString &styleName, bool showErrorDialog = true);

}  // namespace TStyleManager
