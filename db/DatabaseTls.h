#pragma once
// TLS to the database server, as the station, the web overview and the tools are told to
// use it. Either on, and then the server's certificate is verified against the site's CA
// and the host name, and a connection that is not encrypted is never used; or off, and the
// connection is the plain one of older stations. There is no "TLS if the server offers it":
// a man in the middle could simply not offer it.

#include <QString>
#include <QStringList>

struct DatabaseTls {
    bool Required = false;
    QString CaFile;    // the site CA's certificate (PEM) that signed the server's
    QString CertFile;  // optional: the client's certificate (PEM), for servers that ask for one
    QString KeyFile;   // its private key (PEM); given together with CertFile

    bool operator==(const DatabaseTls &) const = default;

    // What is wrong with the values before any connect (German, one sentence each; empty
    // when they can be used). With Required, a file that is missing or unreadable, a
    // certificate without its key, or a path that the driver's option text cannot carry.
    QStringList Problems() const;
    // The driver's connect options for the files ("SSL_CA=…;SSL_CERT=…;SSL_KEY=…"); empty
    // when TLS is off.
    QString ConnectOptions() const;
};
