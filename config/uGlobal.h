#pragma once
// The shared record of the logged-in user. The station never logs anybody in, so it stays
// empty; the key store reads its station name and employee id from it.

#include <QString>

struct TUser {
    QString Mitarbeiter_ID;
    QString Loginname;
    QString Rufname;
    QString Sachbearbeitername;
    QString PersNr;
    QString PC_Name;
    QString PW_Neu_MD5;
    bool Login_erlaubt = false;
    bool Gesperrt = false;
    bool PW_aendern = false;
    bool Login_Abbruch = false;
    bool PW_falsch = false;
    bool Eingeloggt = false;
};

extern TUser rUser;
