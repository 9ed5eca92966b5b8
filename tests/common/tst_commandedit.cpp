/*
 * Tests a line edit that holds a command either as escaped ASCII text or as spaced hexadecimal
 * pairs, together with its escape helpers and hex validator. setMode(true) turns the current text
 * into ASCII and setMode(false) turns it into hex, so a test puts text in, switches mode and
 * compares what comes out. The rules checked are that bytes map one to one to Latin-1 characters,
 * that line feed, carriage return, tab and backslash are written as escapes, and that hex input is
 * respaced while typing.
 */
#include "commandedit.h"

#include <QtTest>

class TestCommandEdit : public QObject
{
    Q_OBJECT

private slots:
    void unEscapes_data();
    void unEscapes();
    void escapeRoundTrip();
    void hexValidatorStates_data();
    void hexValidatorStates();
    void typingHexAtTheEnd();
    void typingHexInTheMiddle();
    void backspaceAfterSpace();
    void hexToAscii_data();
    void hexToAscii();
    void oddDigitCountWarns();
    void asciiToHex_data();
    void asciiToHex();
    void everyByteSurvivesBothWays();
    void asciiAcceptsLatin1Only();
    void hexModeTwiceConvertsAgain();
};

void TestCommandEdit::unEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("line feed") << "\\n"
                               << "\n";
    QTest::newRow("all four") << "a\\\\b\\nc\\rd\\te"
                              << "a\\b\nc\rd\te";
    // The text is two backslashes and an n. Reading from the left, the pair becomes one backslash
    // and the n stays, so no line feed appears.
    QTest::newRow("escaped backslash then n") << "\\\\n"
                                              << "\\n";
    // A backslash with nothing to escape is kept, as is one before an unknown letter in the next
    // row.
    QTest::newRow("lone backslash at end") << "ab\\"
                                           << "ab\\";
    QTest::newRow("unknown escape") << "\\x"
                                    << "\\x";
    QTest::newRow("empty") << ""
                           << "";
}

void TestCommandEdit::unEscapes()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(unEscape(text), result);
}

void TestCommandEdit::escapeRoundTrip()
{
    const QString special = QStringLiteral("\\\n\r\t");
    QCOMPARE(escape(special), QStringLiteral("\\\\\\n\\r\\t"));
    QCOMPARE(unEscape(escape(special)), special);
    // Mixes a written backslash-n with a real line feed, and adds a control character outside the
    // four escapes. Escaping must keep these apart for the round trip to succeed.
    const QString tricky = QStringLiteral("\\n is not \n, \\\\ is not \\ \x01");
    QCOMPARE(unEscape(escape(tricky)), tricky);
}

void TestCommandEdit::hexValidatorStates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("rewritten");
    QTest::newRow("one pair") << "AB" << int(QValidator::Acceptable) << "AB";
    QTest::newRow("lower case") << "ab 01 ff" << int(QValidator::Acceptable) << "AB 01 FF";
    QTest::newRow("empty") << "" << int(QValidator::Intermediate) << "";
    // The odd last digit makes the text unfinished but not wrong, so typing can go on: ABCDE is
    // regrouped as AB CD E.
    QTest::newRow("respaced") << "ABCDE" << int(QValidator::Intermediate) << "AB CD E";
    QTest::newRow("trailing space") << "AB " << int(QValidator::Acceptable) << "AB";
    QTest::newRow("doubled space") << "AB  CD" << int(QValidator::Acceptable) << "AB CD";
    // Rejected text is left as it was, without regrouping.
    QTest::newRow("not hex") << "AG" << int(QValidator::Invalid) << "AG";
}

void TestCommandEdit::hexValidatorStates()
{
    QFETCH(QString, text);
    QFETCH(int, state);
    QFETCH(QString, rewritten);
    HexCommandValidator validator;
    // validate takes the text and the cursor by reference and may rewrite them, so both must be
    // variables.
    int pos = text.size();
    QCOMPARE(int(validator.validate(text, pos)), state);
    QCOMPARE(text, rewritten);
}

void TestCommandEdit::typingHexAtTheEnd()
{
    CommandEdit edit;
    edit.setMode(false);
    QTest::keyClick(&edit, 'a');
    QCOMPARE(edit.text(), QStringLiteral("A"));
    QTest::keyClick(&edit, 'b');
    QCOMPARE(edit.text(), QStringLiteral("AB"));
    // The third digit opens a new pair. The inserted space pushes the cursor to 4, one further
    // than the number of digits typed.
    QTest::keyClick(&edit, 'c');
    QCOMPARE(edit.text(), QStringLiteral("AB C"));
    QCOMPARE(edit.cursorPosition(), 4);
    // The space leaves no lasting trace and x is no hex digit, so the text is the same after both
    // keys.
    QTest::keyClick(&edit, ' ');
    QTest::keyClick(&edit, 'x');
    QCOMPARE(edit.text(), QStringLiteral("AB C"));
}

void TestCommandEdit::typingHexInTheMiddle()
{
    CommandEdit edit;
    edit.setMode(false);
    edit.setText(QStringLiteral("AB CD"));
    edit.setCursorPosition(1);
    // Typing after the A gives the digits A123BCD, regrouped as A1 23 BC D. The cursor must follow
    // the typed 3 across the new space, to position 5.
    QTest::keyClicks(&edit, QStringLiteral("123"));
    QCOMPARE(edit.text(), QStringLiteral("A1 23 BC D"));
    QCOMPARE(edit.cursorPosition(), 5);
}

void TestCommandEdit::backspaceAfterSpace()
{
    CommandEdit edit;
    edit.setMode(false);
    edit.setText(QStringLiteral("AB CD"));
    // The cursor stands behind the space. Removing just the space would change nothing, as
    // regrouping would put it back, so the key also takes the B: ACD becomes AC D with the cursor
    // after the A.
    edit.setCursorPosition(3);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("AC D"));
    QCOMPARE(edit.cursorPosition(), 1);
}

void TestCommandEdit::hexToAscii_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("ascii");
    QTest::newRow("letters") << "41 42 43"
                             << "ABC";
    QTest::newRow("line feed") << "0A"
                               << "\\n";
    QTest::newRow("backslash") << "5C"
                               << "\\\\";
    // The length is passed because the literal contains a zero byte, at which fromLatin1 would
    // otherwise stop.
    QTest::newRow("zero byte kept") << "41 00 42" << QString::fromLatin1("A\0B", 3);
    // C3 A9 must give two characters; decoding it as UTF-8 would give one.
    QTest::newRow("bytes above 7F are Latin-1")
            << "C3 A9 FF" << QString::fromLatin1("\xC3\xA9\xFF");
    QTest::newRow("empty") << ""
                           << "";
    // Longer than a line edit keeps by default, in both forms.
    QTest::newRow("20000 line feeds") << QStringLiteral("0A ").repeated(20000).trimmed()
                                      << QStringLiteral("\\n").repeated(20000);
}

void TestCommandEdit::hexToAscii()
{
    QFETCH(QString, hex);
    QFETCH(QString, ascii);
    CommandEdit edit;
    edit.setMode(false);
    // The longest row is 59999 characters here and 40000 after the switch. QLineEdit's default
    // limit of 32767 would cut both.
    edit.setText(hex);
    edit.setMode(true);
    QCOMPARE(edit.text(), ascii);
}

void TestCommandEdit::oddDigitCountWarns()
{
    CommandEdit edit;
    edit.setMode(false);
    edit.setText(QStringLiteral("414"));
    // The expected warning has to be announced before the switch that causes it, and the test
    // fails if it does not come. 41 gives A, and the leftover 4 becomes a question mark.
    QTest::ignoreMessage(
            QtWarningMsg, "Broken byte in hex command is replaced. Check your command!");
    edit.setMode(true);
    QCOMPARE(edit.text(), QStringLiteral("A?"));
}

void TestCommandEdit::asciiToHex_data()
{
    QTest::addColumn<QString>("ascii");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("tab escape") << "A\\tB" << QByteArray("\x41\x09\x42");
    QTest::newRow("latin-1") << QString::fromLatin1("\xE9") << QByteArray("\xE9");
    // A character that has no Latin-1 byte is converted to a question mark.
    QTest::newRow("above latin-1") << QStringLiteral("\u20AC") << QByteArray("?");
    QTest::newRow("empty") << QString() << QByteArray();
    // Its spaced hexadecimal form, which the validator makes of it, is 32768 characters.
    QTest::newRow("10923 letters") << QString(10923, QLatin1Char('A')) << QByteArray(10923, 'A');
}

void TestCommandEdit::asciiToHex()
{
    QFETCH(QString, ascii);
    QFETCH(QByteArray, bytes);
    CommandEdit edit;
    // No mode is set first: a new edit starts out in ASCII mode.
    edit.setText(ascii);
    edit.setMode(false);
    // fromHex skips the spaces, so the bytes are compared and not their layout.
    QCOMPARE(QByteArray::fromHex(edit.text().toLatin1()), bytes);
}

void TestCommandEdit::everyByteSurvivesBothWays()
{
    QByteArray bytes;
    for (int i = 0; i < 256; i++)
        bytes.append(char(i));
    // Adds two backslashes, an n and two zero bytes, a sequence that careless unescaping could
    // read as a line feed. The explicit length 5 keeps the zeros.
    bytes.append("\\\\n\x00\x00", 5);

    CommandEdit edit;
    edit.setMode(false);
    edit.setText(QString::fromLatin1(bytes.toHex(' ').toUpper()));
    edit.setMode(true);
    QCOMPARE(edit.unEscapedText().toLatin1(), bytes);
    edit.setMode(false);
    QCOMPARE(QByteArray::fromHex(edit.text().toLatin1()), bytes);
}

void TestCommandEdit::asciiAcceptsLatin1Only()
{
    CommandEdit edit;
    // Each key event carries its character as text, which is what the line edit inserts; the key
    // code plays no part.
    for (const QChar c : QString::fromLatin1("a\xE9\xFF")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&edit, &press);
    }
    QCOMPARE(edit.text(), QString::fromLatin1("a\xE9\xFF"));
    // Inserted text is checked as typed text is, so the character is refused here, whereas the
    // conversion test sets it with setText.
    edit.insert(QStringLiteral("\u20AC"));
    QCOMPARE(edit.text(), QString::fromLatin1("a\xE9\xFF"));
}

void TestCommandEdit::hexModeTwiceConvertsAgain()
{
    CommandEdit edit;
    edit.setMode(false);
    edit.setText(QStringLiteral("AB"));
    // A second switch to hex is not ignored: the text AB, until now one byte, is taken as the two
    // letters A and B and becomes 41 42.
    edit.setMode(false);
    QCOMPARE(QByteArray::fromHex(edit.text().toLatin1()), QByteArray("AB"));
}

QTEST_MAIN(TestCommandEdit)
#include "tst_commandedit.moc"
