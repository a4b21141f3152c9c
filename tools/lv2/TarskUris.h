// The plugin's URIs, shared by the plugin and its host test.
#pragma once

namespace instrument {

inline constexpr char kTarskUri[] = "urn:tarsk:synth";
// The bank parameter: a song image or song source file.
inline constexpr char kTarskBankUri[] = "urn:tarsk:synth#bank";
// Which program's patch the patch parameters show and edit.
inline constexpr char kTarskProgramUri[] = "urn:tarsk:synth#program";
// The state's copy of a bank from song source, as that source with its edits.
inline constexpr char kTarskBankSourceUri[] = "urn:tarsk:synth#bankSource";
// A path: the worker writes the bank there as song source.
inline constexpr char kTarskSaveUri[] = "urn:tarsk:synth#save";

}  // namespace instrument
