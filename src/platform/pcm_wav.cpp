/*
 * Builds the header by appending each field in file order, with numbers written little-endian
 * whatever the host's byte order.
 */
#include "platform/pcm_wav.h"

#include <QtEndian>

namespace {
void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}
}  // namespace

QByteArray pcmWavHeader(quint32 sampleBytes, quint32 sampleRate, quint16 channels)
{
    const quint16 blockAlign = quint16(channels * 2);
    QByteArray out;
    out.reserve(44);
    out.append("RIFF", 4);
    // Counts what follows this field: 44 header bytes less the first 8, plus the samples.
    put32(out, sampleBytes + 36);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, channels);
    put32(out, sampleRate);
    // Bytes per second: 16000 Hz mono gives 16000 * 2 = 32000.
    put32(out, sampleRate * blockAlign);
    put16(out, blockAlign);
    put16(out, 16);
    out.append("data", 4);
    put32(out, sampleBytes);
    return out;
}
