#pragma once

#include <QLineEdit>
#include <QRegExpValidator>
#include <QString>

/// Accepts upper-case hexadecimal byte pairs separated by single spaces ("AB 01 FF"), and
/// rewrites typed text into that form: letters upper-cased, spaces placed by itself.
class HexCommandValidator : public QRegExpValidator
{
public:
    explicit HexCommandValidator(QObject *parent = nullptr);
    QValidator::State validate(QString &input, int &pos) const override;
};

/// A line edit for a byte sequence, typed either as ASCII text with backslash escapes or as
/// hexadecimal byte pairs; switching the mode converts the text between the two forms.
class CommandEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CommandEdit(QWidget *parent = nullptr);

    /// true: ASCII mode, false: hexadecimal mode. Converts the current text into the new form.
    void setMode(bool ascii);
    /// The current text with its escapes resolved (meaningful in ASCII mode).
    QString unEscapedText();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_ascii = true;
    HexCommandValidator *m_hexValidator;
    QRegExpValidator *m_asciiValidator;
};

/// The ASCII text form of `str`: backslash, line feed, carriage return and TAB become the
/// escapes \\, \n, \r and \t.
QString escape(QString str);
/// The characters that the ASCII text form `str` stands for.
QString unEscape(QString str);
