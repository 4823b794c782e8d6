/*
 * Implements the sample-level signal tools: a table-driven sine, filter coefficients, oscillators,
 * an envelope, a reverb, and mixing and level helpers. Oscillators, filters and the reverb carry
 * state from one sample to the next, so each voice needs its own instance and samples must be fed
 * in order. The mixing and level functions work on whole buffers in place and keep no state.
 */
#include "Synth.h"

#include <algorithm>

namespace soundgen {

namespace {

constexpr int kSineTable = 4096;

const std::vector<float>& SineTable() {
  static const std::vector<float> table = [] {
    // The extra entry at the end repeats the start of the cycle, so interpolation can read i + 1
    // from the last cell.
    std::vector<float> t(kSineTable + 1);
    for (int i = 0; i <= kSineTable; ++i) t[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(2.0 * kPi * i / kSineTable));
    return t;
  }();
  return table;
}

}  // namespace

float SinCycles(double x) {
  const std::vector<float>& table = SineTable();
  // Subtracting the floor handles negative input too: -0.25 becomes 0.75, table position 3072. For
  // a tiny negative x the difference can round to exactly 1.0; the clamp below then gives i = 4095
  // and frac = 1, which reads the last entry.
  double pos = (x - std::floor(x)) * kSineTable;
  const int i = std::min(static_cast<int>(pos), kSineTable - 1);
  const float frac = static_cast<float>(pos - i);
  return table[static_cast<std::size_t>(i)] + frac * (table[static_cast<std::size_t>(i) + 1] - table[static_cast<std::size_t>(i)]);
}

// Only coefficients change here. The sample history stays, so a sweep continues without a restart.
// `q` must not be zero, and `gainDb` matters only for Peak.
void Biquad::Set(Type type, double freq, double q, double gainDb) {
  // Keeps the frequency below half the sample rate, at most 21609 Hz, where the formulas still
  // hold.
  freq = std::clamp(freq, 10.0, kRate * 0.49);
  const double w = 2.0 * kPi * freq / kRate;
  const double cw = std::cos(w);
  const double alpha = std::sin(w) / (2.0 * q);
  double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
  switch (type) {
    case Type::LowPass:
      b0 = (1 - cw) / 2;
      b1 = 1 - cw;
      b2 = (1 - cw) / 2;
      a0 = 1 + alpha;
      a1 = -2 * cw;
      a2 = 1 - alpha;
      break;
    case Type::HighPass:
      b0 = (1 + cw) / 2;
      b1 = -(1 + cw);
      b2 = (1 + cw) / 2;
      a0 = 1 + alpha;
      a1 = -2 * cw;
      a2 = 1 - alpha;
      break;
    case Type::BandPass:  // 0 dB peak gain
      b0 = alpha;
      b1 = 0;
      b2 = -alpha;
      a0 = 1 + alpha;
      a1 = -2 * cw;
      a2 = 1 - alpha;
      break;
    case Type::Peak: {
      // The gain at the centre is a squared, hence 40 and not 20: 6 dB gives a of about 1.41 and a
      // gain of about 2.
      const double a = std::pow(10.0, gainDb / 40.0);
      b0 = 1 + alpha * a;
      b1 = -2 * cw;
      b2 = 1 - alpha * a;
      a0 = 1 + alpha / a;
      a1 = -2 * cw;
      a2 = 1 - alpha / a;
      break;
    }
  }
  // Dividing by a0 lets Process leave that coefficient out.
  m_b0 = b0 / a0;
  m_b1 = b1 / a0;
  m_b2 = b2 / a0;
  m_a1 = a1 / a0;
  m_a2 = a2 / a0;
}

namespace {

// The polyBLEP residual that smooths a step at phase 0.
double Blep(double t, double dt) {
  // Just after the step the residual runs from -1 up to 0, and just before it from 0 up to 1.
  // Everywhere else it is zero, so only samples within one increment of the edge change.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

float Osc::Next(double hz) {
  // The cap keeps the two smoothing zones of a step apart and lets a single subtraction wrap the
  // phase below.
  const double dt = std::min(hz / kRate, 0.49);
  const double t = m_phase;
  double v = 0.0;
  switch (m_wave) {
    case Wave::Sine: v = SinCycles(t); break;
    case Wave::Saw: v = 2.0 * t - 1.0 - Blep(t, dt); break;
    case Wave::Square:
    case Wave::Triangle: {
      v = t < 0.5 ? 1.0 : -1.0;
      v += Blep(t, dt);
      // The falling edge is at phase 0.5, so the phase is shifted by half a cycle to bring that
      // edge to 0.
      v -= Blep(std::fmod(t + 0.5, 1.0), dt);
      if (m_wave == Wave::Triangle) {
        // Leaky integration of the square.
        m_tri = dt * 4.0 * v + (1.0 - 0.002) * m_tri;
        v = m_tri;
      }
      break;
    }
    case Wave::Pulse25:
      v = t < 0.25 ? 1.0 : -1.0;
      v += Blep(t, dt);
      // Here the falling edge is at 0.25, and adding 0.75 moves it to phase 0.
      v -= Blep(std::fmod(t + 0.75, 1.0), dt);
      break;
  }
  m_phase += dt;
  if (m_phase >= 1.0) m_phase -= 1.0;
  return static_cast<float>(v);
}

// After the attack the gain falls exponentially from 1 towards `sustain`, with `decay` as time
// constant. The release multiplies whatever level is reached: with length 1 and release 0.2, t =
// 0.9 halves it. Zero attack or release skips its division.
float Adsr(double t, double length, double attack, double decay, double sustain,
           double release) {
  if (t < 0 || t >= length) return 0.f;
  double g;
  if (t < attack) g = t / attack;
  else g = sustain + (1.0 - sustain) * std::exp(-(t - attack) / std::max(decay, 1e-4));
  const double untilEnd = length - t;
  if (untilEnd < release) g *= untilEnd / release;
  return static_cast<float>(g);
}

Reverb::Reverb(double roomSize, double damping) {
  static const int kCombs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static const int kAllPasses[4] = {556, 441, 341, 225};
  for (int side = 0; side < 2; ++side) {
    // The right side's lines are 23 samples longer, so the two outputs differ although both get
    // the same input.
    const int spread = side * 23;
    for (int i = 0; i < 8; ++i) m_combs[side][i].line.assign(kCombs[i] + spread, 0.f);
    for (int i = 0; i < 4; ++i) m_allPasses[side][i].line.assign(kAllPasses[i] + spread, 0.f);
  }
  // Room sizes from 0 to 1 give feedback from 0.7 to 0.98. It must stay below 1 or the combs would
  // not die away.
  m_feedback = static_cast<float>(0.7 + 0.28 * roomSize);
  m_damp = static_cast<float>(damping);
}

// Returns only the reverberated signal; the dry one is left to the caller. Each comb is read
// before it is overwritten, so its delay equals its line length, and the low-pass in `store` makes
// high frequencies fade sooner.
void Reverb::Process(float in, float* outL, float* outR) {
  const float input = in * 0.015f;
  for (int side = 0; side < 2; ++side) {
    float out = 0.f;
    for (Comb& c : m_combs[side]) {
      const float y = c.line[c.pos];
      c.store = y * (1.f - m_damp) + c.store * m_damp;
      c.line[c.pos] = input + c.store * m_feedback;
      if (++c.pos == c.line.size()) c.pos = 0;
      out += y;
    }
    for (AllPass& a : m_allPasses[side]) {
      const float b = a.line[a.pos];
      // The line must take the incoming `out` before the statement below replaces it.
      a.line[a.pos] = out + b * 0.5f;
      if (++a.pos == a.line.size()) a.pos = 0;
      out = b - out;
    }
    (side == 0 ? *outL : *outR) = out;
  }
}

void MixInto(Buffer& dst, const Buffer& src, long at, float gain, bool wrap) {
  const long n = static_cast<long>(dst.size());
  if (n == 0) return;
  long p = at;
  // The second modulo handles negative positions: at = -3 with n = 10 starts at 7.
  if (wrap) p = ((p % n) + n) % n;
  std::size_t i = 0;
  if (!wrap && p < 0) {
    // Without wrapping, the part of the source that lies before the start is skipped, not shifted.
    i = static_cast<std::size_t>(-p);
    p = 0;
  }
  while (i < src.size()) {
    if (p >= n) {
      if (!wrap) return;
      p = 0;
    }
    // Copies in runs up to the end of either buffer. A wrapped source longer than `dst` goes round
    // several times and adds onto itself.
    const std::size_t run = std::min(src.size() - i, static_cast<std::size_t>(n - p));
    float* out = dst.data() + p;
    const float* in = src.data() + i;
    for (std::size_t k = 0; k < run; ++k) out[k] += in[k] * gain;
    i += run;
    p += static_cast<long>(run);
  }
}

void MixInto(Stereo& dst, const Buffer& src, long at, float gain, float pan, bool wrap) {
  const double angle = (std::clamp(pan, -1.f, 1.f) + 1.0) * kPi / 4.0;
  // The factor sqrt(2) gives unity gain on both sides at the centre; hard left is about 1.41 and
  // 0.
  MixInto(dst.left, src, at, gain * static_cast<float>(std::cos(angle) * std::sqrt(2.0)), wrap);
  MixInto(dst.right, src, at, gain * static_cast<float>(std::sin(angle) * std::sqrt(2.0)), wrap);
}

float Peak(const Buffer& b) {
  float p = 0.f;
  for (float v : b) p = std::max(p, std::fabs(v));
  return p;
}

double Rms(const Buffer& b) {
  if (b.empty()) return 0.0;
  double sum = 0.0;
  for (float v : b) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(b.size()));
}

void NormalizePeak(Buffer& b, double peakDb) {
  const float p = Peak(b);
  // Silence has no peak to scale from and stays as it is.
  if (p <= 0.f) return;
  const float g = static_cast<float>(std::pow(10.0, peakDb / 20.0) / p);
  for (float& v : b) v *= g;
}

void NormalizePeak(Stereo& s, double peakDb) {
  // One shared gain keeps the balance between the sides.
  const float p = std::max(Peak(s.left), Peak(s.right));
  if (p <= 0.f) return;
  const float g = static_cast<float>(std::pow(10.0, peakDb / 20.0) / p);
  for (float& v : s.left) v *= g;
  for (float& v : s.right) v *= g;
}

}  // namespace soundgen
