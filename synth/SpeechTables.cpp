#include "synth/SpeechTables.h"

#include <cstddef>

namespace synth {

// One row per sound, named by the phonemes that use it. Formants follow
// measured averages of adult male speech: vowels and sonorants their F1..F3,
// consonants the loci and noise spectra of their place of articulation.
// Formant levels of the voiced sounds put each resonator's peak where a
// cascade of the same formants has it, relative to ah; F2 and F3 resonate the
// first difference of the excitation, so their levels make up for its slope.
// The nasals weaken F1..F3 under the nasal formant, as m does.
// Off is -16 for formant levels, 0 for the sources, -19 for the bypass and -1
// for formants 5 and 6. A step lasts 3 control frames (8.7 ms) at the default
// speed. Ranks steer the glide into a sound: a sound more than 8 ranks away
// from the one before it starts at once, so each group glides only within
// itself and its neighbours: vowels 2, voiced releases 5 (dh 8), liquids and
// glides 7, nasals 11, bursts 16, fricatives 18, closures 27, aspiration and
// h 28, silence 31. A source that starts or stops (voicing, frication,
// aspiration) therefore does so at once rather than fading in level.
// clang-format off
constexpr std::array<SpeechSoundRow, kSpeechSoundCount> kSpeechSoundRows = {{
    //  F1   B1    F2   B2    F3   B3   FN  AV  AH  AF  AB  L1  L2  L3  L4  LN L56 dur rank
    {{ 500,  60,  1500,  90,  2500, 150,  270,  62,   0,   0, -19,  62,  49,  41,  34, -16,  -1,   5,   2}},  //  0 ax, ix: schwa
    {{ 660,  70,  1720, 100,  2420, 150,  270,  62,   0,   0, -19,  63,  54,  51,  41, -16,  -1,   8,   2}},  //  1 ae
    {{ 470,  60,  1980,  90,  2600, 150,  270,  62,   0,   0, -19,  61,  47,  48,  42, -16,  -1,   6,   2}},  //  2 ey: onset [e]
    {{ 560,  60,  1780,  90,  2540, 150,  270,  62,   0,   0, -19,  62,  50,  48,  41, -16,  -1,   8,   2}},  //  3 ea: onset [E:]
    {{ 740,  70,  1100,  90,  2440, 150,  270,  62,   0,   0, -19,  67,  64,  41,  34, -16,  -1,   8,   2}},  //  4 aa
    {{ 570,  60,   840,  80,  2420, 150,  270,  62,   0,   0, -19,  66,  65,  31,  23, -16,  -1,   8,   2}},  //  5 ao
    {{ 200,  60,  1100,  90,  2400, 150,  270,  54,   0,   0, -19,  52, -16, -16, -16, -16,  -1,   5,  27}},  //  6 b: voice bar
    {{ 240,  60,  1100, 150,  2160, 220,  270,  48,   0,  52,  54,  50, -16, -16, -16, -16,  -1,   1,  16}},  //  7 b: burst
    {{ 240,  60,   900,  90,  2100, 150,  270,  62,   0,   0, -19,  61,  44,  20,   5, -16,  -1,   2,   5}},  //  8 b: transition
    {{ 490,  60,  1480,  90,  2500, 150,  270,   0,   0,   0, -19, -16, -16, -16, -16, -16,  -1,   5,  27}},  //  9 ch: closure
    {{ 400, 200,  1840, 100,  2500, 200,  270,   0,  40,  60, -19, -16,  46,  58,  52, -16,  42,   8,  18}},  // 10 ch: frication
    {{ 200,  60,  1100,  90,  2400, 150,  270,  54,   0,   0, -19,  52, -16, -16, -16, -16,  -1,   5,  27}},  // 11 d: voice bar
    {{ 260,  60,  1400,  90,  2540, 150,  270,  54,   0,  52,  42,  54, -16, -16, -16, -16,  36,   3,  18}},  // 12 dh: onset
    {{ 300,  60,  1500,  90,  2540, 150,  270,  60,   0,  40,  36,  61,  39,  32,  26, -16,  -1,   2,   8}},  // 13 dh: release
    {{ 260,  60,  1600, 150,  2600, 250,  270,  48,   0,  56, -19,  50, -16,  42,  48, -16,  50,   1,  16}},  // 14 d: burst
    {{ 260,  60,  1700, 100,  2600, 150,  270,  62,   0,   0, -19,  60,  35,  33,  27, -16,  -1,   2,   5}},  // 15 d: transition
    {{ 540,  60,  1840,  90,  2480, 150,  270,  62,   0,   0, -19,  62,  49,  49,  40, -16,  -1,   6,   2}},  // 16 eh
    {{ 280,  50,  2280, 100,  3000, 200,  270,  62,   0,   0, -19,  60,  36,  46,  47, -16,  -1,   7,   2}},  // 17 iy
    {{ 490,  60,  1480,  90,  2500, 150,  270,   0,   0,   0, -19, -16, -16, -16, -16, -16,  -1,   5,  31}},  // 18 pause
    {{ 490,  60,  1340,  80,  1680, 110,  270,  62,   0,   0, -19,  62,  55,  53,  19, -16,  -1,   8,   2}},  // 19 er
    {{ 400, 200,  1120, 120,  2080, 150,  270,   0,  32,  60,  48, -16, -16, -16, -16, -16,  -1,  10,  18}},  // 20 f
    {{ 200,  60,  1100,  90,  2400, 150,  270,  54,   0,   0, -19,  52, -16, -16, -16, -16,  -1,   5,  27}},  // 21 g: voice bar
    {{ 260,  60,  1800, 150,  2300, 200,  270,  48,   0,  54, -19,  50,  48,  50,  36, -16,  -1,   1,  16}},  // 22 g: burst
    {{ 260,  60,  1900, 100,  2200, 150,  270,  62,   0,   0, -19,  60,  41,  43,  23, -16,  -1,   2,   5}},  // 23 g: transition
    {{ 500, 200,  1500, 120,  2500, 180,  270,   0,  60,   0, -19,  46,  60,  56,  50, -16,  -1,   5,  28}},  // 24 h
    {{ 390,  60,  1980,  90,  2560, 150,  270,  62,   0,   0, -19,  61,  44,  45,  38, -16,  -1,   5,   2}},  // 25 ih; offglide of ey, ay, oy
    {{ 380,  60,  2040, 100,  2620, 160,  270,  62,   0,   0, -19,  61,  43,  46,  39, -16,  -1,   6,   2}},  // 26 ia: onset [I]
    {{ 520,  60,  1460,  90,  2460, 150,  270,  62,   0,   0, -19,  62,  50,  41,  33, -16,  -1,   6,   2}},  // 27 offglide [@] of ia, ea, ua
    {{ 740,  70,  1280,  90,  2480, 150,  270,  62,   0,   0, -19,  65,  60,  44,  37, -16,  -1,   7,   2}},  // 28 ay: onset [a]
    {{ 200,  60,  1100,  90,  2400, 150,  270,  54,   0,   0, -19,  52, -16, -16, -16, -16,  -1,   4,  27}},  // 29 j: voice bar
    {{ 260,  60,  1840, 100,  2500, 200,  270,  52,   0,  56, -19,  54,  44,  56,  50, -16,  40,   3,  18}},  // 30 j: frication
    {{ 490,  60,  1480,  90,  2500, 150,  270,   0,   0,   0, -19, -16, -16, -16, -16, -16,  -1,   6,  27}},  // 31 k: closure
    {{ 400, 200,  1800, 150,  2300, 200,  270,   0,   0,  60, -19, -16,  52,  54,  40, -16,  -1,   2,  16}},  // 32 k: burst
    {{ 460, 200,  1800, 120,  2300, 160,  270,   0,  60,   0, -19,  40,  58,  54,  44, -16,  -1,   5,  28}},  // 33 k: aspiration
    {{ 360,  60,  1100, 110,  2720, 180,  270,  62,   0,   0, -19,  61,  47,  28,  26, -16,  -1,   6,   7}},  // 34 l, el
    {{ 460,  60,   880,  90,  2560, 150,  270,  62,   0,   0, -19,  63,  57,  28,  23, -16,  -1,   7,   7}},  // 35 ll: dark l
    {{ 480,  40,  1000, 170,  2200, 120,  360,  62,   0,   0, -19,  40,  44,  47, -16,  56,  -1,   8,  11}},  // 36 m
    {{ 480,  40,  1400, 200,  2600, 120,  360,  62,   0,   0, -19,  40,  42,  48, -16,  56,  -1,   7,  11}},  // 37 n
    {{ 480,  40,  1900, 160,  2460, 120,  360,  62,   0,   0, -19,  40,  46,  44, -16,  56,  -1,   8,  11}},  // 38 ng
    {{ 600,  60,   900,  80,  2540, 150,  270,  62,   0,   0, -19,  66,  64,  33,  28, -16,  -1,   6,   2}},  // 39 oh
    {{ 500,  60,   960,  80,  2420, 150,  270,  62,   0,   0, -19,  63,  57,  31,  24, -16,  -1,   6,   2}},  // 40 ow: onset [o]
    {{ 540,  60,   860,  80,  2440, 150,  270,  62,   0,   0, -19,  65,  62,  30,  23, -16,  -1,   7,   2}},  // 41 oy: onset [O]
    {{ 440,  60,  1020,  90,  2240, 150,  270,  62,   0,   0, -19,  62,  53,  32,  20, -16,  -1,   5,   2}},  // 42 uh
    {{ 420,  60,  1000,  90,  2260, 150,  270,  62,   0,   0, -19,  62,  53,  30,  19, -16,  -1,   6,   2}},  // 43 ua: onset [U]
    {{ 500,  60,  1500,  90,  2500, 150,  270,  62,   0,   0, -19,  62,  49,  41,  34, -16,  -1,   5,   2}},  // 44 (unused) schwa
    {{ 740,  70,  1240,  90,  2500, 150,  270,  62,   0,   0, -19,  65,  60,  44,  37, -16,  -1,   7,   2}},  // 45 aw: onset [a]
    {{ 380,  60,   900,  80,  2300, 150,  270,  62,   0,   0, -19,  62,  53,  26,  16, -16,  -1,   6,   2}},  // 46 offglide [U] of aw, ow
    {{ 490,  60,  1480,  90,  2500, 150,  270,   0,   0,   0, -19, -16, -16, -16, -16, -16,  -1,   6,  27}},  // 47 p: closure
    {{ 400, 200,  1100, 150,  2160, 220,  270,   0,   0,  60,  60, -16, -16, -16, -16, -16,  -1,   1,  16}},  // 48 p: burst
    {{ 460, 200,  1100, 120,  2300, 160,  270,   0,  60,   0, -19,  40,  56,  50,  42, -16,  -1,   4,  28}},  // 49 p: aspiration
    {{ 490,  60,  1480,  90,  2500, 150,  270,   0,   0,   0, -19, -16, -16, -16, -16, -16,  -1,   8,  31}},  // 50 sil
    {{ 300,  60,  1500,  90,  2500, 150,  270,  50,   0,  30, -19,  52, -16, -16, -16, -16,  -1,   1,  18}},  // 51 q; dip inside v, z, zh, dh, j
    {{ 340,  60,  1060, 100,  1380, 120,  270,  62,   0,   0, -19,  62,  53,  48,   3, -16,  -1,   6,   7}},  // 52 r
    {{ 460,  60,  1260,  90,  1580, 120,  270,  62,   0,   0, -19,  62,  55,  53,  15, -16,  -1,   7,   7}},  // 53 rx
    {{ 400, 200,  1720,  90,  2620, 220,  270,   0,  32,  60, -19, -16,  42,  42,  54,  50,  45,  12,  18}},  // 54 s
    {{ 400, 200,  1840, 100,  2500, 200,  270,   0,  32,  60, -19, -16,  46,  58,  52, -16,  42,  12,  18}},  // 55 sh
    {{ 490,  60,  1480,  90,  2500, 150,  270,   0,   0,   0, -19, -16, -16, -16, -16, -16,  -1,   6,  27}},  // 56 t: closure
    {{ 400, 200,  1400, 120,  2680, 180,  270,   0,  32,  60,  46, -16, -16, -16, -16, -16,  38,  10,  18}},  // 57 th
    {{ 400, 200,  1600, 150,  2600, 250,  270,   0,   0,  60, -19, -16, -16,  44,  50, -16,  54,   1,  16}},  // 58 t: burst
    {{ 460, 200,  1700, 120,  2600, 180,  270,   0,  60,  36, -19,  40,  54,  54,  50, -16,  42,   5,  28}},  // 59 t: aspiration
    {{ 700,  60,  1360,  90,  2500, 150,  270,  62,   0,   0, -19,  64,  57,  45,  38, -16,  -1,   6,   2}},  // 60 ah
    {{ 300,  50,   880,  80,  2240, 150,  270,  62,   0,   0, -19,  61,  49,  22,  10, -16,  -1,   7,   2}},  // 61 uw
    {{ 220,  60,  1120, 120,  2080, 150,  270,  54,   0,  56,  48,  54, -16, -16, -16, -16,  -1,   4,  18}},  // 62 v
    {{ 290,  50,   620,  80,  2160, 150,  270,  62,   0,   0, -19,  62,  57,  15,   2, -16,  -1,   5,   7}},  // 63 w, wh
    {{ 290,  50,   620,  80,  2160, 150,  270,   0,  60,   0, -19,  40,  57,  15,   2, -16,  -1,   5,  28}},  // 64 (unused) voiceless w
    {{ 260,  50,  2080, 100,  3000, 200,  270,  62,   0,   0, -19,  60,  34,  41,  43, -16,  -1,   5,   7}},  // 65 y
    {{ 260,  60,  1720,  90,  2620, 220,  270,  52,   0,  56, -19,  54,  40,  40,  52, -16,  43,   5,  18}},  // 66 z: onset
    {{ 260,  60,  1840, 100,  2500, 200,  270,  52,   0,  56, -19,  54,  44,  56,  50, -16,  40,   5,  18}},  // 67 zh
    {{ 260,  60,  1720,  90,  2620, 220,  270,  40,   0,  54, -19,  48,  40,  40,  52, -16,  43,   4,  18}},  // 68 z: offset
}};
// clang-format on

constexpr std::array<uint8_t, kSoundColumnCount> kSpeechSoundScales = {
    10, 10, 20, 10, 20, 10, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

namespace {

constexpr size_t kEntryCount = static_cast<size_t>(kSpeechSoundCount) * kSoundColumnCount;

// Each entry's difference to the one before it, in column order and in units
// of its column's scale. Compilation fails when an entry is not a multiple of
// its scale or a difference does not fit a signed byte.
constexpr std::array<int8_t, kEntryCount> encodeSounds() {
    std::array<int8_t, kEntryCount> deltas{};
    int32_t sum = 0;
    size_t i = 0;
    for (int32_t column = 0; column < kSoundColumnCount; ++column) {
        const int32_t scale = kSpeechSoundScales[column];
        for (int32_t sound = 0; sound < kSpeechSoundCount; ++sound) {
            const int32_t value = kSpeechSoundRows[sound][column];
            if (value % scale != 0) throw "entry is not a multiple of its column's scale";
            const int32_t delta = value / scale - sum;
            if (delta < INT8_MIN || delta > INT8_MAX) throw "difference does not fit a byte";
            deltas[i++] = static_cast<int8_t>(delta);
            sum += delta;
        }
    }
    return deltas;
}

}  // namespace

constexpr std::array<int8_t, kSpeechSoundCount* kSoundColumnCount> kSpeechSoundDeltas =
    encodeSounds();

SpeechSoundTable decodeSpeechSounds() {
    SpeechSoundTable table{};
    int32_t sum = 0;
    size_t i = 0;
    for (int32_t column = 0; column < kSoundColumnCount; ++column) {
        const float scale = kSpeechSoundScales[column];
        for (int32_t sound = 0; sound < kSpeechSoundCount; ++sound) {
            sum += kSpeechSoundDeltas[i++];
            table[sound][column] = static_cast<float>(sum) * scale;
        }
    }
    return table;
}

const SpeechSoundTable& speechSounds() {
    static const SpeechSoundTable table = decodeSpeechSounds();
    return table;
}

// Searched in this order: longer names that begin like shorter ones (sh, th,
// dh, ch) come before them.
// clang-format off
constexpr std::array<SpeechPhoneme, kPhonemeCount> kSpeechPhonemes = {{
    {"sil", {50, -1, -1, -1}},  {"ng", {38, -1, -1, -1}},   {"th", {57, -1, -1, -1}},
    {"sh", {55, -1, -1, -1}},   {"dh", {12, 51, 13, -1}},   {"zh", {67, 51, 67, -1}},
    {"ch", {9, 10, -1, -1}},    {"ih", {25, -1, -1, -1}},   {"eh", {16, -1, -1, -1}},
    {"ae", {1, -1, -1, -1}},    {"ah", {60, -1, -1, -1}},   {"oh", {39, -1, -1, -1}},
    {"uh", {42, -1, -1, -1}},   {"ax", {0, -1, -1, -1}},    {"iy", {17, -1, -1, -1}},
    {"er", {19, -1, -1, -1}},   {"aa", {4, -1, -1, -1}},    {"ao", {5, -1, -1, -1}},
    {"uw", {61, -1, -1, -1}},   {"ey", {2, 25, -1, -1}},    {"ay", {28, 25, -1, -1}},
    {"oy", {41, 25, -1, -1}},   {"aw", {45, 46, -1, -1}},   {"ow", {40, 46, -1, -1}},
    {"ia", {26, 27, -1, -1}},   {"ea", {3, 27, -1, -1}},    {"ua", {43, 27, -1, -1}},
    {"ll", {35, -1, -1, -1}},   {"wh", {63, -1, -1, -1}},   {"ix", {0, -1, -1, -1}},
    {"el", {34, -1, -1, -1}},   {"rx", {53, -1, -1, -1}},   {"h", {24, -1, -1, -1}},
    {"p", {47, 48, 49, -1}},    {"t", {56, 58, 59, -1}},    {"k", {31, 32, 33, -1}},
    {"b", {6, 7, 8, -1}},       {"d", {11, 14, 15, -1}},    {"g", {21, 22, 23, -1}},
    {"m", {36, -1, -1, -1}},    {"n", {37, -1, -1, -1}},    {"f", {20, -1, -1, -1}},
    {"s", {54, -1, -1, -1}},    {"v", {62, 51, 62, -1}},    {"z", {66, 51, 68, -1}},
    {"l", {34, -1, -1, -1}},    {"r", {52, -1, -1, -1}},    {"w", {63, -1, -1, -1}},
    {"q", {51, -1, -1, -1}},    {"y", {65, -1, -1, -1}},    {"j", {29, 30, 51, 30}},
    {"", {18, -1, -1, -1}},  // the pause, for characters that name no phoneme
}};
// clang-format on

namespace {

// Letters compare without regard to case: bit 0x20 of both characters is ignored.
constexpr unsigned kCaseBit = 0x20;

bool sameLetter(char a, char b) {
    return ((static_cast<unsigned char>(a) ^ static_cast<unsigned char>(b)) & ~kCaseBit) == 0;
}

}  // namespace

int32_t matchPhoneme(const char* text, int32_t& length) {
    for (int32_t p = 0; p < kNamedPhonemeCount; ++p) {
        const char* name = kSpeechPhonemes[p].name;
        int32_t n = 0;
        while (n < kPhonemeNameLength && name[n] != '\0' && sameLetter(text[n], name[n])) ++n;
        if (n == kPhonemeNameLength || name[n] == '\0') {
            length = n;
            return p;
        }
    }
    // At the terminating zero (digits may end a text) nothing is consumed:
    // the reader must never step past the end of its text.
    length = text[0] == '\0' ? 0 : 1;
    return kPausePhoneme;
}

int32_t phonemeSound(int32_t phoneme, int32_t index) {
    if (index < 0 || index >= kPhonemeMaxSounds) return kNoSound;
    return kSpeechPhonemes[phoneme].sounds[index];
}

}  // namespace synth
