#pragma once

#include <cstddef>

/// Longest text formatNumber() writes, with room to spare: "-1.2345678901234567e-308".
constexpr std::size_t maxNumberLength = 32;

/**
 * Writes the shortest text that reads back as the same double, in the form of
 * QString::number(value, 'g', QLocale::FloatingPointShortest): integers of any size stay exact
 * (where six significant digits would not), 0.5 and 2 stay short, and the exponent form is used
 * only for very small or large values (1e+06, 1.5e-05). Infinities are "inf" and "-inf", any
 * not-a-number "nan", and negative zero "-0" (where the framework writes "0"). Writes at most maxNumberLength characters to `out`, without a terminating
 * zero, and returns their number. No locale is involved, so this is fast enough for every
 * recorded or saved sample.
 */
std::size_t formatNumber(double value, char *out);
