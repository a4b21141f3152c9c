// SpeechTables: the data of the speech voice. The phoneme table maps names to
// sequences of speech sounds; the sound table gives every sound the settings of
// the formant synthesizer (formant frequencies and bandwidths in Hz, source and
// formant levels, duration in steps, transition rank).
//
// The sound table is written as readable rows (kSpeechSoundRows) and kept in a
// compact form: one scale byte per column, then one signed byte per entry in
// column order (all sounds of column 0, then of column 1, ...), each byte the
// difference to the entry before it. A running sum over all bytes, never reset
// between columns, times the column's scale gives the value. The compact form
// is generated from the rows when the program is compiled; speechSounds()
// decodes it once.
//
// A level L is the linear gain 2^((L - 70) / 6): 64 is 0.5, -16 almost nothing.
#pragma once

#include <array>
#include <cstdint>

namespace synth {

// Columns of a speech sound.
constexpr int32_t kSoundF1Freq = 0;  // Hz
constexpr int32_t kSoundF1Width = 1;
constexpr int32_t kSoundF2Freq = 2;
constexpr int32_t kSoundF2Width = 3;
constexpr int32_t kSoundF3Freq = 4;
constexpr int32_t kSoundF3Width = 5;
constexpr int32_t kSoundNasalFreq = 6;
constexpr int32_t kSoundVoicing = 7;  // source levels
constexpr int32_t kSoundAspiration = 8;
constexpr int32_t kSoundFrication = 9;
constexpr int32_t kSoundBypass = 10;
constexpr int32_t kSoundF1Level = 11;  // formant levels
constexpr int32_t kSoundF2Level = 12;
constexpr int32_t kSoundF3Level = 13;
constexpr int32_t kSoundF4Level = 14;
constexpr int32_t kSoundNasalLevel = 15;
constexpr int32_t kSoundF56Level = 16;  // formants 5 and 6
constexpr int32_t kSoundDuration = 17;  // steps
constexpr int32_t kSoundRank = 18;      // transition rank
constexpr int32_t kSoundColumnCount = 19;

constexpr int32_t kSpeechSoundCount = 69;
constexpr int32_t kPauseSound = 18;

using SpeechSoundRow = std::array<int16_t, kSoundColumnCount>;
using SpeechSound = std::array<float, kSoundColumnCount>;
using SpeechSoundTable = std::array<SpeechSound, kSpeechSoundCount>;

// The design of the sound table, in each column's unit.
extern const std::array<SpeechSoundRow, kSpeechSoundCount> kSpeechSoundRows;

// The compact form: the column scales, then the difference bytes.
extern const std::array<uint8_t, kSoundColumnCount> kSpeechSoundScales;
extern const std::array<int8_t, kSpeechSoundCount * kSoundColumnCount> kSpeechSoundDeltas;

// Decodes the compact form.
SpeechSoundTable decodeSpeechSounds();
// The decoded table, built on the first call and shared by every speech voice.
const SpeechSoundTable& speechSounds();

// Phonemes: up to four sounds each, played one after another.
constexpr int32_t kPhonemeNameLength = 4;
constexpr int32_t kPhonemeMaxSounds = 4;
constexpr int8_t kNoSound = -1;  // ends a shorter sequence
constexpr int32_t kNamedPhonemeCount = 51;
constexpr int32_t kPausePhoneme = 51;  // any character that names no phoneme
constexpr int32_t kPhonemeCount = 52;

struct SpeechPhoneme {
    char name[kPhonemeNameLength];  // padded with NUL
    int8_t sounds[kPhonemeMaxSounds];
};

extern const std::array<SpeechPhoneme, kPhonemeCount> kSpeechPhonemes;

// The first phoneme in table order whose whole name begins text, letter case
// ignored; the pause with one character when none does (with none at the
// end of the text). Sets length to the number of characters the match covers.
int32_t matchPhoneme(const char* text, int32_t& length);
// The sound at position index of a phoneme's sequence, or kNoSound.
int32_t phonemeSound(int32_t phoneme, int32_t index);

}  // namespace synth
