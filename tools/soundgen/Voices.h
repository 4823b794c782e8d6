// Sound sources shared by the effects and the music: each returns a mono
// buffer that starts at its onset and ends in silence.
#pragma once

#include "Synth.h"

namespace soundgen {

// Noise through a band-pass whose centre glides from f0 to f1 (exponential),
// swelling to its loudest at `peakAt` (fraction of the length) and dying away:
// air moved by a swing.
Buffer Whoosh(Rng& rng, double seconds, double f0, double f1, double q, double peakAt = 0.35);
// A sine whose pitch falls from f0 to f1 with time constant `drop`, decaying
// with `decay`: the body of a blow, a kick drum, a fall.
Buffer Thump(double seconds, double f0, double f1, double drop, double decay);
// A burst of noise, high-passed at `hp` and low-passed at `lp`, decaying with
// `decay` after a `attack` rise.
Buffer NoiseBurst(Rng& rng, double seconds, double hp, double lp, double attack, double decay);
// Inharmonic partials of struck steel around `hz`, decaying with `decay`.
Buffer Steel(double seconds, double hz, double decay, double brightness = 1.0);
// Fire: a low roar of filtered noise (cut-off gliding lp0 -> lp1) with sparse
// crackles, swelling in over `attack`.
Buffer Fire(Rng& rng, double seconds, double lp0, double lp1, double attack, double crackles);
// An FM bell: carrier `hz`, modulator at `ratio` times it.
Buffer Bell(double seconds, double hz, double ratio, double index, double decay);
// A plain tone of a waveform, low-passed at `cutoff` (0 none), with an
// attack/decay envelope.
Buffer Tone(Osc::Wave wave, double seconds, double hz, double attack, double decay,
            double cutoff = 0.0);
// Karplus-Strong plucked string.
Buffer Pluck(Rng& rng, double seconds, double hz, double brightness, double sustain);

// Gain per sample of a fade out over the last `seconds` (in place), so a
// sound always ends in silence.
void FadeTail(Buffer& b, double seconds);
// `src` added into `dst` at `atSeconds`, growing dst when needed.
void Layer(Buffer& dst, const Buffer& src, double atSeconds, float gain);

}  // namespace soundgen
