#pragma once
// Shared ground of the contact tests: the station's globals on a database of their own,
// emptied before every test, and small helpers that seed rows the way an office
// program would have written them.

#include "tests/support/TestDatabase.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <gtest/gtest.h>

class ContactsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static TestDatabase &Db();

    // INSERT INTO table (columns) VALUES (...); returns the new key.
    static int Insert(const QString &table, const QVariantMap &columns);
    // One contact with the employee role; the master data's extra columns in kd, the
    // employee's in ma. Returns the contact's key.
    static int Employee(int mitarbeiterId, const QString &nachname, const QString &vorname = QStringLiteral("Eva"),
                        const QVariantMap &kd = {}, const QVariantMap &ma = {});
    static int Customer(int debitorId, const QString &nachname, const QVariantMap &kd = {}, const QVariantMap &deb = {});
    static int Supplier(int kreditorId, const QString &nachname, const QVariantMap &kd = {}, const QVariantMap &kred = {});
    static QVariant Value(const QString &sql, const QVariantList &values = {});
};
