#!/usr/bin/env python3
"""Synthesises the interface effects and the four theme loops into
assets/sounds/ as 16-bit mono WAV. Deterministic: running it again gives the
same bytes. Usage: tools/sounds/make_sounds.py [output folder]"""
import math
import os
import struct
import sys
import wave

RATE = 22050
MUSIC_RATE = 16000


def note(freq, seconds, rate=RATE, attack=0.005, decay=6.0, harmonics=(1.0, 0.3, 0.1)):
    """A plucked tone: sine partials under a fast attack and exponential decay."""
    out = []
    n = int(seconds * rate)
    for i in range(n):
        t = i / rate
        env = min(1.0, t / attack) * math.exp(-decay * t)
        s = sum(a * math.sin(2 * math.pi * freq * (k + 1) * t) for k, a in enumerate(harmonics))
        out.append(env * s / sum(harmonics))
    return out


def sweep(f0, f1, seconds, rate=RATE, decay=4.0):
    out = []
    phase = 0.0
    n = int(seconds * rate)
    for i in range(n):
        t = i / rate
        f = f0 + (f1 - f0) * (i / n)
        phase += 2 * math.pi * f / rate
        env = min(1.0, t / 0.01) * math.exp(-decay * t)
        out.append(env * math.sin(phase))
    return out


def noise_swish(seconds, rate=RATE):
    """Filtered noise rising and falling: a page turning."""
    seed = 12345
    out = []
    low = 0.0
    n = int(seconds * rate)
    for i in range(n):
        seed = (1103515245 * seed + 12345) & 0x7FFFFFFF
        white = seed / 0x3FFFFFFF - 1.0
        low += 0.15 * (white - low)
        env = math.sin(math.pi * i / n) ** 2
        out.append(env * (white - low) * 0.8)
    return out


def mix(length, *parts):
    """parts: (offset seconds, samples, gain)."""
    out = [0.0] * length
    for offset, samples, gain in parts:
        start = int(offset * RATE)
        for i, s in enumerate(samples):
            if start + i < length:
                out[start + i] += s * gain
    return out


def write(path, samples, rate=RATE, peak=0.8):
    top = max(1e-9, max(abs(s) for s in samples))
    scale = peak / top
    frames = b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, s * scale)) * 32767))) for s in samples)
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(frames)


def effects(folder):
    write(os.path.join(folder, "tap.wav"), note(1320, 0.08, decay=40.0))
    write(os.path.join(folder, "page_turn.wav"), noise_swish(0.35))
    write(os.path.join(folder, "mic_on.wav"), mix(int(0.25 * RATE), (0, note(660, 0.12, decay=20), 1), (0.09, note(990, 0.15, decay=18), 1)))
    write(os.path.join(folder, "mic_off.wav"), mix(int(0.25 * RATE), (0, note(990, 0.12, decay=20), 1), (0.09, note(660, 0.15, decay=18), 1)))
    reveal = [1047, 1319, 1568, 2093]
    write(os.path.join(folder, "reveal.wav"), mix(int(0.9 * RATE), *[(0.07 * i, note(f, 0.6, decay=6), 1) for i, f in enumerate(reveal)]))
    sparkle = [2093, 2637, 3136, 2637, 3520, 4186]
    write(os.path.join(folder, "magic.wav"), mix(int(0.8 * RATE), (0, sweep(400, 1600, 0.6), 0.5), *[(0.06 * i, note(f, 0.3, decay=12), 0.6) for i, f in enumerate(sparkle)]))
    fanfare = [(0, 523), (0.12, 659), (0.24, 784), (0.36, 1047), (0.5, 784), (0.62, 1047)]
    write(os.path.join(folder, "celebrate.wav"), mix(int(1.3 * RATE), *[(t, note(f, 0.7, decay=4), 1) for t, f in fanfare]))


def loop(folder, name, chords, beat, rate=MUSIC_RATE):
    """A gentle arpeggio over the chords, one chord per four beats; the tail of
    each note is folded back to the start so the track loops without a click."""
    beats = 4 * len(chords)
    length = int(beats * beat * rate)
    out = [0.0] * length
    for c, chord in enumerate(chords):
        for b in range(4):
            freq = chord[b % len(chord)]
            start = int((c * 4 + b) * beat * rate)
            tone = note(freq, beat * 3, rate=rate, attack=0.02, decay=1.6)
            bass = note(chord[0] / 2, beat * 4, rate=rate, attack=0.05, decay=0.8, harmonics=(1.0,)) if b == 0 else []
            for i, s in enumerate(tone):
                out[(start + i) % length] += s
            for i, s in enumerate(bass):
                out[(start + i) % length] += 0.6 * s
    write(os.path.join(folder, f"bgm_{name}.wav"), out, rate=rate, peak=0.5)


def music(folder):
    C, D, E, F, G, A, B = 261.63, 293.66, 329.63, 349.23, 392.0, 440.0, 493.88
    loop(folder, "bedtime", [(C, E, G, E * 2), (A / 2, C, E, A), (F / 2, A / 2, C, F), (G / 2, B / 2, D, G)], 0.5)
    loop(folder, "fireflies", [(E, G, B, E * 2), (C, E, G, C * 2), (D, F * 1.0595, A, D * 2), (B / 2, D, F * 1.0595, B)], 0.4)
    loop(folder, "clouds", [(F / 2, A / 2, C, F), (C, E, G, C * 2), (D, F, A, D * 2), (A / 2, C, E, A)], 0.55)
    loop(folder, "hangar", [(G / 2, B / 2, D, G), (E / 2, G / 2, B / 2, E), (C, E, G, C * 2), (D, F * 1.0595, A, D * 2)], 0.35)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "assets", "sounds")
    os.makedirs(target, exist_ok=True)
    effects(target)
    music(target)
