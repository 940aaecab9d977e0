#pragma once

#include <QByteArray>

// The 44-byte header of a PCM WAV file with 16-bit samples.
[[nodiscard]] QByteArray pcmWavHeader(quint32 sampleBytes, quint32 sampleRate, quint16 channels);
