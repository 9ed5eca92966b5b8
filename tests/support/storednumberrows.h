#pragma once

#include <QSize>
#include <QStringList>
#include <QVariant>
#include <QtTest>

// The table of a test that a stored number that does not convert keeps the value it has:
// column "stored" (the value stored over each number).
inline void addNotNumberRows()
{
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("word") << QVariant(QStringLiteral("abc"));
    QTest::newRow("empty") << QVariant(QString());
    QTest::newRow("number and word") << QVariant(QStringLiteral("12abc"));
    QTest::newRow("nan") << QVariant(QStringLiteral("nan"));
    QTest::newRow("list") << QVariant(QStringList{ QStringLiteral("1"), QStringLiteral("2") });
    QTest::newRow("size") << QVariant(QSize(3, 4));
}
