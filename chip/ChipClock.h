#pragma once
// The clock most parts leave the factory with (the internal RC oscillator divided by 8), in kHz.
inline constexpr int FactoryChipClockKHz = 1000;
// The chip clocks the settings accept, in kHz: a 128 kHz oscillator to the fastest crystals.
inline constexpr int SlowestChipClockKHz = 100;
inline constexpr int FastestChipClockKHz = 32'000;
