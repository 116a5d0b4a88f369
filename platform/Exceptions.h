#pragma once
// The station's exception family. Every failure that a guard may show carries its own
// class name, because messages read "class name: text" (as the original platform did).

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    ~Exception() override = default;

    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const QString &Message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

#define SCHWELLWACHT_EXCEPTION(Name, Base)                                   \
    class Name : public Base {                                               \
    public:                                                                  \
        using Base::Base;                                                    \
        QString ClassName() const override { return QStringLiteral(#Name); } \
    };

SCHWELLWACHT_EXCEPTION(EConvertError, Exception)   // text that is not a number or date
SCHWELLWACHT_EXCEPTION(EInOutError, Exception)     // files
SCHWELLWACHT_EXCEPTION(EDatabaseError, Exception)  // query layer: unknown field, parameter

// Reported by the MySQL server or client. The error number (0 when none was given) tells
// a failure that a later try can cure from a refusal that stays.
class EMyError : public EDatabaseError {
public:
    explicit EMyError(QString message, int errorCode = 0) : EDatabaseError(std::move(message)), m_errorCode(errorCode) {}
    QString ClassName() const override { return QStringLiteral("EMyError"); }
    int ErrorCode() const { return m_errorCode; }

private:
    int m_errorCode;
};

SCHWELLWACHT_EXCEPTION(EJPEG, Exception)          // picture bytes that cannot be decoded
SCHWELLWACHT_EXCEPTION(EComPortError, Exception)  // serial port that cannot be opened

// "ClassName: Message" with the separator the caller needs (": " or ":").
inline QString DescribeException(const Exception &e, const QString &separator = QStringLiteral(": "))
{
    return e.ClassName() + separator + e.Message();
}
