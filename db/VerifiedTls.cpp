#include "db/VerifiedTls.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#ifdef SCHWELLWACHT_VERIFIED_TLS
#include <mysql.h>

#include <dlfcn.h>

namespace {

// The handle the hook last set up on this thread (connects run on the connecting thread).
thread_local MYSQL *t_verifiedHandle = nullptr;

MYSQL *handleOf(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Qt 6 names the type as the compiler sees it ("st_mysql*"); Qt 5 named it "MYSQL*".
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "st_mysql*") != 0 && qstrcmp(handle.typeName(), "MYSQL*") != 0))
        return nullptr;
    return *static_cast<MYSQL *const *>(handle.constData());
}

}  // namespace

// Called by Qt's MySQL driver (instead of the client library's function of this name)
// whenever SSL_CA or another of its SSL options is given. See VerifiedTls.h.
extern "C" int STDCALL mysql_ssl_set(MYSQL *mysql, const char *key, const char *cert, const char *ca, const char *capath,
                                     const char *cipher)
{
    t_verifiedHandle = nullptr;
    const my_bool yes = 1;
    const bool failed = mysql_optionsv(mysql, MYSQL_OPT_SSL_KEY, key) != 0 || mysql_optionsv(mysql, MYSQL_OPT_SSL_CERT, cert) != 0
                        || mysql_optionsv(mysql, MYSQL_OPT_SSL_CA, ca) != 0 || mysql_optionsv(mysql, MYSQL_OPT_SSL_CAPATH, capath) != 0
                        || mysql_optionsv(mysql, MYSQL_OPT_SSL_CIPHER, cipher) != 0
                        || mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &yes) != 0
                        || mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &yes) != 0;
    // The driver ignores the result; the connection's check after the connect does not.
    if (!failed)
        t_verifiedHandle = mysql;
    return failed ? 1 : 0;
}

namespace VerifiedTls {

bool HookInPlace()
{
    return ::dlsym(RTLD_DEFAULT, "mysql_ssl_set") == reinterpret_cast<void *>(&mysql_ssl_set);
}

void BeforeConnect()
{
    t_verifiedHandle = nullptr;
}

QString CipherOf(const QSqlDatabase &db)
{
    MYSQL *handle = handleOf(db);
    const char *cipher = handle ? mysql_get_ssl_cipher(handle) : nullptr;
    return cipher ? QString::fromLatin1(cipher) : QString();
}

QString VerifiedCipher(const QSqlDatabase &db)
{
    MYSQL *handle = handleOf(db);
    if (!handle || handle != t_verifiedHandle)
        return QString();
    return CipherOf(db);
}

}  // namespace VerifiedTls

#else

// Without the hook (a platform other than ELF): TLS is refused, never left unverified.
namespace VerifiedTls {
bool HookInPlace()
{
    return false;
}
void BeforeConnect() {}
QString VerifiedCipher(const QSqlDatabase &)
{
    return QString();
}
QString CipherOf(const QSqlDatabase &)
{
    return QString();
}
}  // namespace VerifiedTls

#endif
