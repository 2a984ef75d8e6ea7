// Numbers as korvo-cli shows them: counts grouped in threes ("1,234", as
// the archive summary has them), sizes in binary units, durations,
// percentages.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Appends n grouped in threes with "," ("1,234,567"), as QString::asprintf's
// "%'llu" gives it, without a formatted string in between.
void appendGrouped(QByteArray &out, uint64_t n);
QString groupedText(uint64_t n);

// "512 B", "1.5 KiB", "12.3 MiB", "1.2 GiB".
QString sizeText(uint64_t bytes);
// "0.4 s", "12 s", "3:05", "1:02:03".
QString durationText(double seconds);
// "62.1 %": part of whole as a percentage, "-" when whole is 0.
QString percentText(uint64_t part, uint64_t whole);
