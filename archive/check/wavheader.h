// What the start of a .wav file says about its sound: whether it is PCM,
// the only kind of WAV data the games play.
#pragma once

#include <QByteArray>
#include <QString>

// "" when the bytes (the first few KiB of the file) begin a RIFF WAVE file
// whose "fmt " chunk names PCM (format 1, or the extensible format 0xFFFE
// with the PCM sub-format); otherwise why not, in a few words.
QString wavNotPcm(const QByteArray &start);
