// The loose-file rules of the game check as a table of cases, each the
// smallest file that breaks a rule or the nearest one that passes, for the
// tests of korvo-cli check and of pack's check to share; and the WAV files
// they are made of.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// A RIFF WAVE file of about size bytes whose format chunk names format
// (1 PCM, 0x55 MP3, 0xFFFE extensible with subFormat in its GUID).
QByteArray waveBytes(uint16_t format, int size = 64, uint16_t subFormat = 1);

struct LooseRuleCase {
    const char *row;
    QString name; // relative to the mod folder
    QByteArray bytes;
    QStringList checkRules; // what check finds, sorted
    int checkStatus = 0; // 0, 1 errors, 4 warnings only
    QStringList packRules; // what pack's check finds (pack leaves some files out)
    // The pack's plan refuses the file before any check (it cannot go into
    // an archive at all): no --force packs it.
    bool planRefuses = false;
};

QList<LooseRuleCase> looseRuleCases();
