#include "db/FailureKind.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <array>

namespace {

// Server error numbers of MySQL and MariaDB that refuse the data or the right to write it.
constexpr std::array kPermanent = {
    1048,                    // column cannot be null
    1054,                    // unknown column
    1062,                    // duplicate entry
    1064,                    // syntax error
    1136,                    // column count does not match
    1142,                    // command denied to user (INSERT, UPDATE ... on a table)
    1143,                    // column access denied
    1146,                    // table does not exist
    1216, 1217, 1451, 1452,  // foreign key constraint fails
    1227,                    // access denied, a privilege is needed
    1264,                    // value out of range
    1265,                    // data truncated
    1292,                    // incorrect date or number value
    1364,                    // field has no default value
    1366,                    // incorrect string value
    1370,                    // execute command denied (a trigger's routine)
    1406,                    // data too long
    1442,                    // a trigger may not change this table
    1644,                    // a trigger or procedure signalled (SIGNAL SQLSTATE '45000')
    1690,                    // numeric value out of range
    3819,                    // MySQL: check constraint violated
    4025,                    // MariaDB: CONSTRAINT failed
};

}  // namespace

FailureKind KindOfFailure(int errorCode)
{
    return std::find(kPermanent.begin(), kPermanent.end(), errorCode) != kPermanent.end() ? FailureKind::Permanent : FailureKind::Transient;
}

bool LoginRefused(int errorCode)
{
    // 1044 database access denied, 1045 access denied for user, 1049 unknown database,
    // 1698 access denied without password (socket authentication).
    return errorCode == 1044 || errorCode == 1045 || errorCode == 1049 || errorCode == 1698;
}

int ErrorCodeOf(const Exception &e)
{
    const auto *server = dynamic_cast<const EMyError *>(&e);
    return server ? server->ErrorCode() : 0;
}
