#pragma once

#include <QSettings>
#include <QVariant>

// Readers of values kept in a settings store. A value there may have been written by hand or by
// another version of the program: what does not read as the expected type is left out, and the
// caller keeps what it has.

/// The value under `key` as a T; false when it is missing or holds no T (a text where a size
/// belongs), so that the caller keeps what it has.
template <typename T>
bool readValue(const QSettings *settings, const char *key, T *value)
{
    QVariant stored = settings->value(key);
    if (!stored.isValid() || !stored.convert(qMetaTypeId<T>()))
        return false;
    *value = stored.value<T>();
    return true;
}

/// A truth value, stored as such or as the text the INI format keeps it in: "true" or "1",
/// "false" or "0", in any case. False, with `value` unchanged, for a missing key or any other
/// value (`QVariant::toBool` would take any other text as true).
bool readBool(const QSettings *settings, const char *key, bool *value);

/// The truth value under `key` as `readBool` reads it, or `current` when there is none.
bool storedBool(const QSettings *settings, const char *key, bool current);

/// A whole number, stored as such or as its decimal text. False, with `value` unchanged, for a
/// missing key or any other value (`QVariant::toInt` would take a text that is no number as 0).
bool readInt(const QSettings *settings, const char *key, int *value);

/// The whole number under `key` as `readInt` reads it, or `current` when there is none.
int storedInt(const QSettings *settings, const char *key, int current);

/// A finite number, stored as such or as its text with a decimal point. False, with `value`
/// unchanged, for a missing key or any other value, "nan" and "inf" included.
bool readDouble(const QSettings *settings, const char *key, double *value);

/// The number under `key` as `readDouble` reads it, or `current` when there is none.
double storedDouble(const QSettings *settings, const char *key, double current);
