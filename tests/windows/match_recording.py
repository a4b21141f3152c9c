#!/usr/bin/env python3
"""Finds a live recording of the show's sound inside the offline export.

usage: match_recording.py LIVE.wav EXPORT.wav

Both are 44100 Hz 16-bit stereo. The recording starts at an unknown moment
before the music. Where the sound path neither resamples nor scales (a null
sink at 44100 Hz), pieces of the recording appear in the export byte for
byte; they are looked up directly. Otherwise the offset is found from
loudness envelopes and the waveform's correlation there is judged. Exits 1
when the recording is silent or does not match.
"""
import array
import sys
import wave

BLOCK = 441                 # 10 ms
MATCH_SECONDS = 8           # envelope stretch compared
FINE_SAMPLES = 11025        # 0.25 s of waveform for the exact offset
MIN_CORRELATION = 0.9
PIECES = 6
FINE_BLOCK = 44             # 1 ms
COARSE_SLACK = 2205         # 50 ms either side of the envelope's answer
SILENCE_RMS = 100.0


EXACT_PIECES = 20
EXACT_FRAMES = 2205         # 50 ms
BYTES_PER_FRAME = 4


def load_bytes(path):
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 2 or w.getsampwidth() != 2 or w.getframerate() != 44100:
            sys.exit(f"{path}: not 44100 Hz 16-bit stereo")
        return w.readframes(w.getnframes())


def mono(raw):
    data = array.array("h", raw)
    if sys.byteorder == "big":
        data.byteswap()
    return [data[i] + data[i + 1] for i in range(0, len(data) - 1, 2)]


def exact_matches(live_raw, export_raw, live):
    """(recording frame, export frame) of non-silent pieces found byte for byte."""
    found = []
    frames = len(live)
    for k in range(EXACT_PIECES):
        at = (frames - EXACT_FRAMES) * (k + 1) // (EXACT_PIECES + 1)
        piece = live[at:at + EXACT_FRAMES]
        if sum(abs(v) for v in piece) / EXACT_FRAMES < SILENCE_RMS:
            continue
        needle = live_raw[at * BYTES_PER_FRAME:(at + EXACT_FRAMES) * BYTES_PER_FRAME]
        where = export_raw.find(needle)
        while where >= 0 and where % BYTES_PER_FRAME != 0:
            where = export_raw.find(needle, where + 1)
        if where >= 0:
            found.append((at, where // BYTES_PER_FRAME))
    return found


def envelope(samples):
    return [sum(abs(v) for v in samples[i:i + BLOCK]) / BLOCK
            for i in range(0, len(samples) - BLOCK + 1, BLOCK)]


def fine_envelope(samples):
    return [sum(abs(v) for v in samples[i:i + FINE_BLOCK]) / FINE_BLOCK
            for i in range(0, len(samples) - FINE_BLOCK + 1, FINE_BLOCK)]


def correlation(a, b):
    n = min(len(a), len(b))
    if n == 0:
        return 0.0
    ma, mb = sum(a[:n]) / n, sum(b[:n]) / n
    sab = saa = sbb = 0.0
    for x, y in zip(a[:n], b[:n]):
        x -= ma
        y -= mb
        sab += x * y
        saa += x * x
        sbb += y * y
    return sab / (saa * sbb) ** 0.5 if saa > 0 and sbb > 0 else 0.0


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    live_raw, export_raw = load_bytes(sys.argv[1]), load_bytes(sys.argv[2])
    live, export = mono(live_raw), mono(export_raw)
    rms = (sum(v * v for v in live) / max(len(live), 1)) ** 0.5
    if rms < SILENCE_RMS:
        print(f"the recording is silent (RMS {rms:.1f})")
        return 1
    found = exact_matches(live_raw, export_raw, live)
    if found:
        at, where = found[len(found) // 2]
        print(f"recording RMS {rms:.0f}; {len(found)} of {EXACT_PIECES} pieces of 50 ms are in "
              f"the export byte for byte (e.g. the export's {where / 44100.0:.3f} s at "
              f"{at / 44100.0:.3f} s of the recording)")
        return 0
    print("no piece of the recording is in the export byte for byte; comparing waveforms")
    live_env, export_env = envelope(live), envelope(export)
    # The loudest stretch of the recording, found again in the export.
    span = MATCH_SECONDS * 100
    starts = range(0, max(len(live_env) - span, 1), 50)
    start = max(starts, key=lambda s: sum(live_env[s:s + span]))
    probe = live_env[start:start + span]
    best_env, best_block = -1.0, 0
    # The recording starts before the music, so its stretch lies earlier in the export.
    for block in range(0, min(start + 1, len(export_env) - len(probe))):
        c = correlation(probe, export_env[block:block + len(probe)])
        if c > best_env:
            best_env, best_block = c, block
    # To the sample, in a few short pieces of the stretch: first on a 1 ms
    # envelope around the coarse answer, then on the waveform itself. A busy
    # machine can drop a few milliseconds of the live sound between pieces.
    shift = (best_block - start) * BLOCK
    results = []
    for k in range(PIECES):
        live_at = start * BLOCK + (k * span * BLOCK) // PIECES
        guess = live_at + shift
        piece = live[live_at:live_at + FINE_SAMPLES]
        fine_live = fine_envelope(piece)
        near = max(guess - COARSE_SLACK, 0)
        fine_export = fine_envelope(export[near:near + FINE_SAMPLES + 2 * COARSE_SLACK])
        best_step = max(range(len(fine_export) - len(fine_live) + 1),
                        key=lambda i: correlation(fine_live, fine_export[i:i + len(fine_live)]))
        around = near + best_step * FINE_BLOCK
        best, best_at = -1.0, around
        for at in range(max(around - FINE_BLOCK, 0), around + FINE_BLOCK + 1):
            c = correlation(piece, export[at:at + FINE_SAMPLES])
            if c > best:
                best, best_at = c, at
        results.append((best, live_at, best_at))
    best, live_at, best_at = max(results)
    print(f"recording RMS {rms:.0f}; the export's {best_at / 44100.0:.3f} s is at "
          f"{live_at / 44100.0:.3f} s of the recording (envelope {best_env:.3f}, waveform "
          f"correlation of {PIECES} pieces: {' '.join(f'{r[0]:.3f}' for r in results)})")
    return 0 if best >= MIN_CORRELATION else 1


if __name__ == "__main__":
    sys.exit(main())
