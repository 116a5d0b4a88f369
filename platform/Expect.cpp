/*
 * Reports a broken precondition through qCritical. Fatal, fixed by the SCHWELLWACHT_FATAL_EXPECT
 * build flag, decides whether Broken then aborts the program.
 */
#include "platform/Expect.h"

#include <QDebug>

#include <cstdlib>

namespace Expect {

bool Fatal()
{
#ifdef SCHWELLWACHT_FATAL_EXPECT
    return true;
#else
    return false;
#endif
}

void Broken(const char *condition, const char *what, const char *file, int line)
{
    // The message names file:line, then the expectation with the condition's source text in
    // parentheses.
    qCritical().noquote() << QStringLiteral("Vorbedingung verletzt in %1:%2: %3 (%4)")
                                 .arg(QString::fromUtf8(file))
                                 .arg(line)
                                 .arg(QString::fromUtf8(what), QString::fromUtf8(condition));
    if (Fatal())
        std::abort();
}

}  // namespace Expect
