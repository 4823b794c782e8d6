/*
 * Synthesises single sounds as mono buffers, from noise, swept sines, summed partials, phase
 * modulation or a plucked delay line. Each generator turns its duration into a sample count,
 * shapes every sample with an envelope and returns the buffer; those whose envelope doesn't reach
 * zero by the end pass it to FadeTail. Layer places such a buffer inside a longer one. Noise comes
 * from the caller's generator, so the order of calls and the number of draws affect every later
 * sound that uses it.
 */
#include "Voices.h"

#include <algorithm>

namespace soundgen {

Buffer Whoosh(Rng& rng, double seconds, double f0, double f1, double q, double peakAt) {
  const int n = Samples(seconds);
  Buffer out(static_cast<std::size_t>(n));
  Biquad band, soft;
  soft.Set(Biquad::Type::LowPass, std::max(f0, f1) * 2.5, 0.7);
  for (int i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) / n;
    // The sweep is geometric, so equal times cover equal musical intervals: 200 to 800 Hz passes
    // 400 at the midpoint. Both frequencies must be above zero.
    const double f = f0 * std::pow(f1 / f0, x);
    // Coefficients are refreshed every 16 samples, which spares most of the trigonometry while the
    // steps stay small.
    if ((i & 15) == 0) band.Set(Biquad::Type::BandPass, f, q);
    // Rises to 1 at the fraction `peakAt` and then falls to nearly zero at the last sample, so no
    // extra fade is needed.
    const double env = x < peakAt ? std::pow(x / peakAt, 1.5)
                                  : std::pow(1.0 - (x - peakAt) / (1.0 - peakAt), 2.0);
    // A higher q narrows the band and lets less noise through; sqrt(q) makes up for that loss.
    out[static_cast<std::size_t>(i)] =
        soft.Process(band.Process(rng.Bipolar())) * static_cast<float>(env * std::sqrt(q) * 1.5);
  }
  return out;
}

Buffer Thump(double seconds, double f0, double f1, double drop, double decay) {
  const int n = Samples(seconds);
  Buffer out(static_cast<std::size_t>(n));
  double phase = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = f1 + (f0 - f1) * std::exp(-t / drop);
    // The frequency changes over time, so the phase is summed step by step. Computing f * t
    // instead would bend the sweep.
    phase += f / kRate;
    const double env = std::min(1.0, t / 0.0015) * std::exp(-t / decay);
    out[static_cast<std::size_t>(i)] = static_cast<float>(SinCycles(phase) * env);
  }
  // An exponential decay never reaches zero, and cutting it off would click. The quarter limit
  // keeps the fade from taking over very short sounds.
  FadeTail(out, std::min(0.02, seconds / 4));
  return out;
}

Buffer NoiseBurst(Rng& rng, double seconds, double hp, double lp, double attack, double decay) {
  const int n = Samples(seconds);
  Buffer out(static_cast<std::size_t>(n));
  Biquad high, low;
  high.Set(Biquad::Type::HighPass, hp, 0.7);
  low.Set(Biquad::Type::LowPass, lp, 0.7);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The envelope comes after both filters, so their ringing is shaped by it too.
    out[static_cast<std::size_t>(i)] =
        low.Process(high.Process(rng.Bipolar())) * AttackDecay(t, attack, decay);
  }
  FadeTail(out, std::min(0.02, seconds / 4));
  return out;
}

Buffer Steel(double seconds, double hz, double decay, double brightness) {
  // Partials of a free bar, slightly spread.
  static const double kRatios[] = {1.0, 2.756, 5.404, 8.933, 1.502, 3.93};
  static const double kGains[] = {1.0, 0.7, 0.5, 0.35, 0.4, 0.3};
  const int n = Samples(seconds);
  Buffer out(static_cast<std::size_t>(n));
  for (int p = 0; p < 6; ++p) {
    const double f = hz * kRatios[p];
    // Skips partials above 19845 Hz, which would come close to folding back. The ratios aren't
    // sorted, so this must not be a break: at 4000 Hz the partials 5.404 and 8.933 drop out, but
    // 3.93 still sounds.
    if (f > kRate * 0.45) continue;
    // Later entries die sooner: the last one decays 2.75 times as fast as the first.
    const double d = decay / (1.0 + p * 0.35);
    const double g = kGains[p] * (p >= 2 ? brightness : 1.0);
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / kRate;
      out[static_cast<std::size_t>(i)] +=
          static_cast<float>(g * SinCycles(f * t) * std::exp(-t / d) *
                             std::min(1.0, t / 0.0008));
    }
  }
  FadeTail(out, std::min(0.02, seconds / 4));
  return out;
}

Buffer Fire(Rng& rng, double seconds, double lp0, double lp1, double attack, double crackles) {
  const int n = Samples(seconds);
  Buffer out(static_cast<std::size_t>(n));
  Biquad low, high;
  high.Set(Biquad::Type::HighPass, 80, 0.7);
  double crackle = 0.0;
  for (int i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) / n;
    const double t = static_cast<double>(i) / kRate;
    // The roar's cutoff glides geometrically from lp0 to lp1, which must both be above zero.
    if ((i & 15) == 0) low.Set(Biquad::Type::LowPass, lp0 * std::pow(lp1 / lp0, x), 1.2);
    // Roar with a slow flutter.
    const double flutter = 0.75 + 0.25 * SinCycles(11.0 * t + 3.0 / (2 * kPi) * SinCycles(3.1 * t));
    double v = low.Process(rng.Bipolar()) * flutter;
    // Crackles: random sharp pops, brighter than the roar.
    if (rng.Uniform() < crackles / kRate) crackle = (rng.Uniform() * 0.8 + 0.4) * (rng.Uniform() < 0.5 ? -1 : 1);
    v += crackle * rng.Bipolar();
    // A pop halves in about 10 samples. It is added after the low-pass, which is what keeps it
    // sharp.
    crackle *= 0.93;
    const double env = std::min(1.0, t / attack) * std::pow(1.0 - x, 1.2);
    out[static_cast<std::size_t>(i)] = high.Process(static_cast<float>(v * env));
  }
  return out;
}

Buffer Bell(double seconds, double hz, double ratio, double index, double decay) {
  const int n = Samples(seconds);
  Buffer out(static_cast<std::size_t>(n));
  // Multiplying by a constant each sample gives exp(-t / decay) without calling exp in the loop.
  const double fall = std::exp(-1.0 / (decay * kRate));
  // The modulation fades 2.5 times as fast as the loudness, so the bell starts rich in overtones
  // and ends close to a pure sine.
  const double modFall = std::exp(-1.0 / (decay * 0.4 * kRate));
  const double step = hz / kRate;  // cycles a sample
  // `index` is in radians, and SinCycles expects cycles.
  double env = 1.0, modEnv = index / (2 * kPi);
  for (int i = 0; i < n; ++i) {
    const double mod = modEnv * SinCycles(step * ratio * i);
    const double attack = std::min(1.0, i / (0.002 * kRate));
    out[static_cast<std::size_t>(i)] = static_cast<float>(SinCycles(step * i + mod) * env * attack);
    env *= fall;
    modEnv *= modFall;
  }
  FadeTail(out, std::min(0.03, seconds / 4));
  return out;
}

Buffer Tone(Osc::Wave wave, double seconds, double hz, double attack, double decay,
            double cutoff) {
  const int n = Samples(seconds);
  Buffer out(static_cast<std::size_t>(n));
  Osc osc(wave);
  Biquad low;
  // A cutoff of zero or less leaves the oscillator unfiltered.
  if (cutoff > 0) low.Set(Biquad::Type::LowPass, cutoff, 0.7);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    float v = osc.Next(hz) * AttackDecay(t, attack, decay);
    if (cutoff > 0) v = low.Process(v);
    out[static_cast<std::size_t>(i)] = v;
  }
  FadeTail(out, std::min(0.02, seconds / 4));
  return out;
}

// The delay line holds about one period of noise and is played in a loop. Averaging neighbours on
// each pass dulls the high partials first, as on a real string, and `sustain` scales the loop, so
// it should not exceed 1.
Buffer Pluck(Rng& rng, double seconds, double hz, double brightness, double sustain) {
  const int n = Samples(seconds);
  Buffer out(static_cast<std::size_t>(n));
  const double period = kRate / hz;
  // At 440 Hz the period is about 100.23 samples: the line takes 100 and the allpass the remaining
  // 0.23, with c about 0.63.
  const int len = std::max(2, static_cast<int>(period));
  const double frac = period - len;  // fractional delay by a first-order allpass
  std::vector<float> line(static_cast<std::size_t>(len));
  // A softened noise burst as the excitation.
  float prev = 0.f;
  for (float& v : line) {
    const float x = rng.Bipolar();
    // A brightness of 1 keeps the raw noise; smaller values smooth it and soften the attack.
    prev = static_cast<float>(prev + brightness * (x - prev));
    v = prev;
  }
  const double c = (1.0 - frac) / (1.0 + frac);
  double apState = 0.0, lastIn = 0.0;
  std::size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t next = (pos + 1) % line.size();
    const double avg = 0.5 * (line[pos] + line[next]) * sustain;
    const double ap = c * avg + lastIn - c * apState;
    lastIn = avg;
    apState = ap;
    // The old sample must be output before the filtered one overwrites it for the next pass.
    out[static_cast<std::size_t>(i)] = line[pos];
    line[pos] = static_cast<float>(ap);
    pos = next;
  }
  FadeTail(out, std::min(0.03, seconds / 4));
  return out;
}

void FadeTail(Buffer& b, double seconds) {
  const int n = std::min(static_cast<int>(b.size()), Samples(seconds));
  for (int i = 0; i < n; ++i) {
    // Counts back from the end, so the last sample becomes exactly zero: with n = 4 the final
    // gains are 0.75, 0.5, 0.25 and 0. An empty buffer gives n = 0 and skips the division.
    b[b.size() - 1 - static_cast<std::size_t>(i)] *= static_cast<float>(i) / n;
  }
}

void Layer(Buffer& dst, const Buffer& src, double atSeconds, float gain) {
  const std::size_t at = static_cast<std::size_t>(Samples(atSeconds));
  // `dst` only ever grows, with silence in the new part, so layers can be added in any order.
  // `atSeconds` must not be negative, because the position is unsigned.
  if (dst.size() < at + src.size()) dst.resize(at + src.size(), 0.f);
  for (std::size_t i = 0; i < src.size(); ++i) dst[at + i] += src[i] * gain;
}

}  // namespace soundgen
