#include "platform/Clock.h"

namespace Clock {
namespace {
QDateTime g_fixed;
}

QDateTime Now()
{
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}

void SetFixed(const QDateTime &moment) { g_fixed = moment; }
void Reset() { g_fixed = QDateTime(); }

}  // namespace Clock
