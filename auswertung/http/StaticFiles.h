#pragma once
// The style sheet, our scripts and the vendored uPlot, compiled into the program as Qt
// resources under :/auswertung/static/.

#include "auswertung/http/WebTypes.h"

#include <QString>

#include <optional>

namespace StaticFiles {

// The file for a path below /static/, or nothing for an unknown or malformed path.
std::optional<WebResponse> Serve(const QString &relativePath);

}  // namespace StaticFiles
