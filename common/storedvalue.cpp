/*
 * Each read function fetches a key's value as a variant and writes its output only once that value
 * has passed as the expected type. The stored functions rely on this: they preload the caller's
 * current value, ignore the result and return whatever is left.
 */
#include "storedvalue.h"

#include <cmath>

bool readBool(const QSettings *settings, const char *key, bool *value)
{
    const QVariant stored = settings->value(key);
    if (stored.userType() == QMetaType::Bool) {
        *value = stored.toBool();
        return true;
    }
    // A stored number 1 or 0 becomes the text "1" or "0" here and so matches too; a missing key
    // gives an empty text, which matches neither list.
    const QString text = stored.toString();
    for (const char *truth : { "true", "1" }) {
        if (text.compare(QLatin1String(truth), Qt::CaseInsensitive) == 0) {
            *value = true;
            return true;
        }
    }
    for (const char *falsehood : { "false", "0" }) {
        if (text.compare(QLatin1String(falsehood), Qt::CaseInsensitive) == 0) {
            *value = false;
            return true;
        }
    }
    return false;
}

bool storedBool(const QSettings *settings, const char *key, bool current)
{
    bool value = current;
    readBool(settings, key, &value);
    return value;
}

bool readInt(const QSettings *settings, const char *key, int *value)
{
    const QVariant stored = settings->value(key);
    bool ok = false;
    // The variant's own conversion of a text cuts what does not fit into an int.
    const int number = stored.userType() == QMetaType::QString ? stored.toString().toInt(&ok, 10)
                                                               : stored.toInt(&ok);
    // The text "4294967297" fails here as out of range, where cutting it to 32 bits would give 1.
    if (!ok)
        return false;
    *value = number;
    return true;
}

int storedInt(const QSettings *settings, const char *key, int current)
{
    int value = current;
    readInt(settings, key, &value);
    return value;
}

bool readDouble(const QSettings *settings, const char *key, double *value)
{
    const QVariant stored = settings->value(key);
    bool ok = false;
    const double number = stored.toDouble(&ok);
    // Qt converts the texts "nan" and "inf" with ok set, so ok alone would let them through.
    if (!ok || !std::isfinite(number))
        return false;
    *value = number;
    return true;
}

double storedDouble(const QSettings *settings, const char *key, double current)
{
    double value = current;
    // With "1,5" stored and 2.0 as current, the comma fails the conversion and 2.0 is returned.
    readDouble(settings, key, &value);
    return value;
}
