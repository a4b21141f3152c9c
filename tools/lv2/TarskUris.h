// The plugin's URIs, shared by the plugin and its host test.
#pragma once

namespace instrument {

inline constexpr char kTarskUri[] = "urn:tarsk:synth";
// The bank parameter: a song image or song source file.
inline constexpr char kTarskBankUri[] = "urn:tarsk:synth#bank";

}  // namespace instrument
