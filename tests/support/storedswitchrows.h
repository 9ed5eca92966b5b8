#pragma once

#include <QString>
#include <QtTest>

// The table of a test that a stored switch other than true, false, 1 or 0 keeps the state it
// has: columns "stored" (the text stored) and "checked" (the state before and after loading).
inline void addNotSwitchRows()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("checked");

    QTest::newRow("word over unchecked") << QStringLiteral("hello") << false;
    QTest::newRow("empty over checked") << QString() << true;
}
