// The building blocks of every sound: oscillators, noise from a seeded
// generator (so the same program always makes the same bytes), envelopes,
// filters and a small reverb. Everything works on float samples at kRate.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace soundgen {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<float>;

struct Stereo {
  Buffer left, right;
  explicit Stereo(std::size_t n = 0) : left(n, 0.f), right(n, 0.f) {}
  std::size_t Frames() const { return left.size(); }
};

// sin(2 pi x) from a table with linear interpolation (x in cycles, any
// value): the generator's many sines at a fraction of the cost.
float SinCycles(double x);

inline int Samples(double seconds) { return static_cast<int>(seconds * kRate + 0.5); }
inline double MidiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// xorshift32: the only source of randomness.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : m_state(seed ? seed : 0x9E3779B9u) {}
  std::uint32_t NextU() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
  }
  float Uniform() { return static_cast<float>((NextU() >> 8) * (1.0 / 16777216.0)); }  // [0,1)
  float Bipolar() { return Uniform() * 2.f - 1.f; }                                   // [-1,1)
  int Below(int n) { return static_cast<int>(NextU() % static_cast<std::uint32_t>(n)); }

 private:
  std::uint32_t m_state;
};

// RBJ biquad; Set may be called every sample for sweeps.
class Biquad {
 public:
  enum class Type { LowPass, HighPass, BandPass, Peak };
  void Set(Type type, double freq, double q, double gainDb = 0.0);
  float Process(float x) {
    const double y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
    m_x2 = m_x1;
    m_x1 = x;
    m_y2 = m_y1;
    m_y1 = y;
    return static_cast<float>(y);
  }

 private:
  double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
  double m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};

// Band-limited oscillators (polyBLEP) with a running phase in cycles.
class Osc {
 public:
  enum class Wave { Sine, Saw, Square, Triangle, Pulse25 };
  explicit Osc(Wave wave = Wave::Sine, double phase = 0.0) : m_wave(wave), m_phase(phase) {}
  float Next(double hz);

 private:
  Wave m_wave;
  double m_phase;
  double m_tri = 0.0;
};

// Envelopes, as gains for time t (seconds) into a note.
// Linear attack then exponential decay with time constant `decay`.
inline float AttackDecay(double t, double attack, double decay) {
  if (t < 0) return 0.f;
  if (t < attack) return static_cast<float>(t / attack);
  return static_cast<float>(std::exp(-(t - attack) / decay));
}
// Attack, hold at 1 until `release` seconds before `length`, then fade to 0.
float Adsr(double t, double length, double attack, double decay, double sustain,
           double release);

// Schroeder-Moorer reverb (8 combs, 4 allpasses per side).
class Reverb {
 public:
  Reverb(double roomSize, double damping);
  void Process(float in, float* outL, float* outR);

 private:
  struct Comb {
    std::vector<float> line;
    std::size_t pos = 0;
    float store = 0.f;
  };
  struct AllPass {
    std::vector<float> line;
    std::size_t pos = 0;
  };
  Comb m_combs[2][8];
  AllPass m_allPasses[2][4];
  float m_feedback, m_damp;
};

// Adds `src` into `dst` from sample `at` with `gain`; past the end it wraps
// round to the start when `wrap` (loops), otherwise it is cut.
void MixInto(Buffer& dst, const Buffer& src, long at, float gain, bool wrap);
// The same into both sides, panned (-1 left .. 1 right, equal power).
void MixInto(Stereo& dst, const Buffer& src, long at, float gain, float pan, bool wrap);

float Peak(const Buffer& b);
double Rms(const Buffer& b);
// Scales so that the peak is `peakDb` dBFS.
void NormalizePeak(Buffer& b, double peakDb);
// Scales both sides so that the louder peak is `peakDb` dBFS.
void NormalizePeak(Stereo& s, double peakDb);

}  // namespace soundgen
