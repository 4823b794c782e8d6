// The four music loops. Each is a short song written as chord changes, drum
// patterns, bass and accompaniment figures and a melody made from a motif,
// rendered into a circular buffer: notes and echoes that run past the end
// come round to the start, and the reverb runs over two turns of the loop
// so that its tail at the end flows into the beginning without a click.
#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "Effects.h"
#include "Voices.h"
#include "audio/SoundCatalogue.h"

namespace soundgen {

namespace {

using W = Osc::Wave;

// Long enough for the reverb's tail to fall below -90 dB.
constexpr double kWarmUpSeconds = 8.0;

// ---------------------------------------------------------------- voices

struct Patch {
  W wave = W::Saw;
  int voices = 1;
  double detune = 0.0;  // cents between the outer voices
  double cutoff = 0.0;  // 0: no filter
  double cutoffBoost = 1.0;  // the cut-off starts this many times higher
  double cutoffDecay = 0.2;
  double q = 0.8;
  double attack = 0.005, decay = 0.3, sustain = 0.6, release = 0.1;
  double vibrato = 0.0;  // semitones
  double vibratoRate = 5.5;
  double vibratoDelay = 0.15;
  double breath = 0.0;   // noise mixed in, for a flute
  double octaveSub = 0.0;  // a sine an octave below
};

Buffer Play(const Patch& p, double note, double seconds, Rng& rng) {
  const double total = seconds + p.release;
  const int n = Samples(total);
  Buffer out(static_cast<std::size_t>(n));
  std::vector<Osc> oscs;
  std::vector<double> ratios;
  for (int v = 0; v < p.voices; ++v) {
    oscs.emplace_back(p.wave, rng.Uniform());
    const double spread = p.voices > 1 ? (static_cast<double>(v) / (p.voices - 1) - 0.5) : 0.0;
    ratios.push_back(std::pow(2.0, spread * p.detune / 1200.0));
  }
  const double voiceGain = 1.0 / std::sqrt(static_cast<double>(p.voices));
  Osc sub(W::Sine);
  Biquad filter, breathBand;
  breathBand.Set(Biquad::Type::BandPass, MidiHz(note) * 2, 2.0);
  const double hz = MidiHz(note);
  // The envelope: a linear attack, an exponential fall to the sustain level
  // (one multiplication a sample) and a linear release at the end.
  const double fall = std::exp(-1.0 / (std::max(p.decay, 1e-4) * kRate));
  const int attackEnd = std::max(1, Samples(p.attack));
  const int releaseStart = std::max(0, n - Samples(p.release));
  double above = 1.0 - p.sustain;  // the part of the level that decays
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double f = hz;
    if (p.vibrato > 0 && t > p.vibratoDelay) {
      const double depth = p.vibrato * std::min(1.0, (t - p.vibratoDelay) / 0.2);
      f *= 1.0 + depth * 0.057762265 * SinCycles(p.vibratoRate * t);
    }
    double v = 0.0;
    for (std::size_t k = 0; k < oscs.size(); ++k) v += oscs[k].Next(f * ratios[k]);
    v *= voiceGain;
    if (p.octaveSub > 0) v += p.octaveSub * sub.Next(f / 2);
    if (p.breath > 0) v += p.breath * breathBand.Process(rng.Bipolar()) * 4.0;
    if (p.cutoff > 0) {
      if ((i & 31) == 0) {
        const double c = p.cutoff * (1.0 + (p.cutoffBoost - 1.0) * std::exp(-t / p.cutoffDecay));
        filter.Set(Biquad::Type::LowPass, c, p.q);
      }
      v = filter.Process(static_cast<float>(v));
    }
    double env;
    if (i < attackEnd) {
      env = static_cast<double>(i) / attackEnd;
    } else {
      env = p.sustain + above;
      above *= fall;
    }
    if (i >= releaseStart) env *= static_cast<double>(n - i) / (n - releaseStart);
    out[static_cast<std::size_t>(i)] = static_cast<float>(v * env);
  }
  return out;
}

// ---------------------------------------------------------------- drums

struct Kit {
  Buffer kick, snare, hatClosed, hatOpen, clap, shaker, tomLow, tomHigh, block, rim;
};

Kit MakeKit(Rng& rng, double kickLow, double snareTone, double snareDecay) {
  Kit k;
  k.kick = Thump(0.45, kickLow * 3.2, kickLow, 0.028, 0.16);
  Layer(k.kick, NoiseBurst(rng, 0.02, 1500, 7000, 0.0003, 0.004), 0.0, 0.25f);
  k.snare = Tone(W::Sine, 0.2, snareTone, 0.001, 0.05);
  Layer(k.snare, NoiseBurst(rng, 0.3, 1200, 10000, 0.001, snareDecay), 0.0, 1.0f);
  k.hatClosed = NoiseBurst(rng, 0.07, 7000, 16000, 0.0005, 0.014);
  k.hatOpen = NoiseBurst(rng, 0.35, 6000, 16000, 0.001, 0.11);
  for (int i = 0; i < 3; ++i) Layer(k.clap, NoiseBurst(rng, 0.03, 900, 3500, 0.0005, 0.006), 0.011 * i, 0.8f);
  Layer(k.clap, NoiseBurst(rng, 0.25, 900, 3500, 0.001, 0.06), 0.025, 0.8f);
  k.shaker = NoiseBurst(rng, 0.08, 5000, 12000, 0.015, 0.02);
  k.tomLow = Thump(0.45, 160, 95, 0.06, 0.16);
  k.tomHigh = Thump(0.4, 240, 150, 0.05, 0.13);
  k.block = Bell(0.12, 1250, 1.6, 0.8, 0.03);
  k.rim = Tone(W::Triangle, 0.06, 1700, 0.0005, 0.012);
  Layer(k.rim, NoiseBurst(rng, 0.03, 2000, 9000, 0.0003, 0.004), 0.0, 0.4f);
  return k;
}

// ---------------------------------------------------------------- the song

struct Chord {
  int bass;                // MIDI note of the bass
  std::vector<int> tones;  // MIDI notes of the harmony, low to high
};

class Song {
 public:
  Song(int bpm, int bars, std::uint32_t seed)
      : m_step(kRate * 60 / (bpm * 4)), m_bars(bars), m_rng(seed),
        m_mix(static_cast<std::size_t>(m_step * 16 * bars)),
        m_send(static_cast<std::size_t>(m_step * 16 * bars), 0.f) {}

  Rng& rng() { return m_rng; }
  int bars() const { return m_bars; }
  double StepSeconds() const { return static_cast<double>(m_step) / kRate; }
  long At(int bar, double step) const {
    return static_cast<long>(bar) * 16 * m_step + static_cast<long>(step * m_step);
  }

  void Add(const Buffer& voice, int bar, double step, float gain, float pan, float send) {
    MixInto(m_mix, voice, At(bar, step), gain, pan, true);
    if (send > 0) MixInto(m_send, voice, At(bar, step), gain * send, true);
  }
  // Echoes of a voice, `every` steps apart, each `feedback` times the last,
  // alternating sides.
  void AddEcho(const Buffer& voice, int bar, double step, float gain, double every,
               float feedback, int repeats, float send) {
    float g = gain;
    for (int r = 1; r <= repeats; ++r) {
      g *= feedback;
      Add(voice, bar, step + every * r, g, r % 2 ? -0.6f : 0.6f, send);
    }
  }
  // A drum line: 16 characters a bar, X accent, x normal, o soft, . none.
  void Drums(const Buffer& hit, int bar, const char* pattern, float gain, float pan, float send) {
    for (int s = 0; s < 16 && pattern[s]; ++s) {
      const char c = pattern[s];
      const float v = c == 'X' ? 1.0f : c == 'x' ? 0.75f : c == 'o' ? 0.45f : 0.f;
      if (v > 0) Add(hit, bar, s, gain * v * (0.94f + 0.06f * m_rng.Uniform()), pan, send);
    }
  }
  // Any extra layer the length of the loop (rain), added as it is.
  void AddBed(const Stereo& bed, float gain) {
    for (std::size_t i = 0; i < m_mix.Frames(); ++i) {
      m_mix.left[i] += bed.left[i] * gain;
      m_mix.right[i] += bed.right[i] * gain;
    }
  }

  Stereo Finish(double room, double damping, float wet, double peakDb) {
    // The reverb and the filter first run over the loop's last seconds, so
    // that at the start they carry the tail of the end (it has died away to
    // nothing long before those seconds are over).
    const std::size_t n = m_mix.Frames();
    const std::size_t warm = std::min(n, static_cast<std::size_t>(Samples(kWarmUpSeconds)));
    Reverb reverb(room, damping);
    float l, r;
    for (std::size_t i = n - warm; i < n; ++i) reverb.Process(m_send[i], &l, &r);
    for (std::size_t i = 0; i < n; ++i) {
      reverb.Process(m_send[i], &l, &r);
      m_mix.left[i] += l * wet;
      m_mix.right[i] += r * wet;
    }
    // A gentle high-pass against rumble.
    for (Buffer* side : {&m_mix.left, &m_mix.right}) {
      Biquad hp;
      hp.Set(Biquad::Type::HighPass, 30, 0.7);
      for (std::size_t i = n - warm; i < n; ++i) hp.Process((*side)[i]);
      Buffer out(n);
      for (std::size_t i = 0; i < n; ++i) out[i] = hp.Process((*side)[i]);
      *side = std::move(out);
    }
    NormalizePeak(m_mix, peakDb);
    return std::move(m_mix);
  }

 private:
  long m_step;
  int m_bars;
  Rng m_rng;
  Stereo m_mix;
  Buffer m_send;
};

// ---------------------------------------------------------------- melody

// Pitch classes of the scale (semitones above the key note).
using Scale = std::vector<int>;
const Scale kMajor = {0, 2, 4, 5, 7, 9, 11};
const Scale kMinor = {0, 2, 3, 5, 7, 8, 10};

bool InScale(int note, int key, const Scale& scale) {
  return std::find(scale.begin(), scale.end(), ((note - key) % 12 + 12) % 12) != scale.end();
}

int ScaleStep(int note, int steps, int key, const Scale& scale) {
  int n = note;
  const int dir = steps > 0 ? 1 : -1;
  for (int s = 0; s != steps; s += dir) {
    do n += dir;
    while (!InScale(n, key, scale));
  }
  return n;
}

// The chord tone (in any octave) nearest `near`, moved `shift` chord tones.
int NearestChordTone(const Chord& c, int near, int shift) {
  std::vector<int> all;
  for (int oct = -3; oct <= 3; ++oct) {
    for (int t : c.tones) all.push_back(t % 12 + 12 * (near / 12 + oct));
  }
  std::sort(all.begin(), all.end());
  std::size_t best = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (std::abs(all[i] - near) < std::abs(all[best] - near)) best = i;
  }
  const long idx = std::clamp(static_cast<long>(best) + shift, 0L, static_cast<long>(all.size()) - 1);
  return all[static_cast<std::size_t>(idx)];
}

struct Note {
  int bar;
  int step;
  int length;  // steps
  int pitch;
};

// A four-bar phrase over `chords` (one a bar): a rhythm chosen per bar from
// `rhythms`, chord tones on the strong steps and scale steps between.
std::vector<Note> Phrase(Rng& rng, const std::vector<Chord>& chords, int firstBar, int key,
                         const Scale& scale, int low, int high,
                         const std::vector<std::vector<int>>& rhythms, int start) {
  std::vector<Note> notes;
  int pitch = start;
  for (int b = 0; b < static_cast<int>(chords.size()); ++b) {
    const bool last = b == static_cast<int>(chords.size()) - 1;
    const std::vector<int>& rhythm =
        last ? std::vector<int>{0, 4, 8} : rhythms[static_cast<std::size_t>(rng.Below(static_cast<int>(rhythms.size())))];
    for (std::size_t k = 0; k < rhythm.size(); ++k) {
      const int step = rhythm[k];
      const int next = k + 1 < rhythm.size() ? rhythm[k + 1] : 16;
      if (step % 4 == 0) {
        pitch = NearestChordTone(chords[static_cast<std::size_t>(b)], pitch, rng.Below(3) - 1);
      } else {
        pitch = ScaleStep(pitch, rng.Uniform() < 0.5 ? 1 : -1, key, scale);
      }
      while (pitch > high) pitch -= 12;
      while (pitch < low) pitch += 12;
      int length = next - step;
      if (last && k + 1 == rhythm.size()) length = 8;
      notes.push_back({firstBar + b, step, std::max(1, length), pitch});
    }
  }
  return notes;
}

// Plays the notes with `patch`, each a little shorter than its slot.
void PlayNotes(Song& song, const std::vector<Note>& notes, const Patch& patch, float gain,
               float pan, float send, double echoEvery = 0.0, float echoFeedback = 0.f) {
  for (const Note& n : notes) {
    const Buffer v = Play(patch, n.pitch, n.length * song.StepSeconds() * 0.9, song.rng());
    song.Add(v, n.bar, n.step, gain, pan, send);
    if (echoEvery > 0) song.AddEcho(v, n.bar, n.step, gain, echoEvery, echoFeedback, 3, send);
  }
}

// Shifts every note by `bars`.
std::vector<Note> Moved(std::vector<Note> notes, int bars) {
  for (Note& n : notes) n.bar += bars;
  return notes;
}

// A bass line: 16 characters a bar, r root, o octave up, f fifth, . rest;
// each note lasts until the next one.
void Bass(Song& song, const Patch& patch, const Chord& c, int bar, const char* pattern, float gain) {
  for (int s = 0; s < 16; ++s) {
    const char ch = pattern[s];
    if (ch == '.') continue;
    int len = 1;
    while (s + len < 16 && pattern[s + len] == '.') ++len;
    const int note = c.bass + (ch == 'o' ? 12 : ch == 'f' ? 7 : 0);
    song.Add(Play(patch, note, len * song.StepSeconds() * 0.85, song.rng()), bar, s, gain, 0.f, 0.f);
  }
}

// Broken chords: 16 characters a bar, digits index the chord tones (up an
// octave past the last), . rest.
void Arpeggio(Song& song, const Chord& c, int bar, const char* pattern,
              const std::function<Buffer(int note)>& voice, float gain, float pan, float send) {
  for (int s = 0; s < 16; ++s) {
    const char ch = pattern[s];
    if (ch < '0' || ch > '9') continue;
    const int i = ch - '0';
    const int size = static_cast<int>(c.tones.size());
    const int note = c.tones[static_cast<std::size_t>(i % size)] + 12 * (i / size);
    song.Add(voice(note), bar, s, gain, pan + 0.15f * static_cast<float>((s % 3) - 1), send);
  }
}

// Held chords, one a bar.
void Pad(Song& song, const Patch& patch, const Chord& c, int bar, double bars, float gain, float send) {
  int k = 0;
  for (int note : c.tones) {
    song.Add(Play(patch, note, bars * 16 * song.StepSeconds() - patch.release * 0.5, song.rng()), bar, 0,
             gain, (k++ % 2) ? 0.4f : -0.4f, send);
  }
}

Sound Finished(const std::string& name, Stereo s) {
  Sound out;
  out.name = name;
  out.channels = 2;
  out.left = std::move(s.left);
  out.right = std::move(s.right);
  return out;
}

// ---------------------------------------------------------------- menus

// D minor, 90 beats a minute, 20 bars: toms and a driving bass under string
// chords, a pulse lead with the tune, a plucked arpeggio; a calmer last
// phrase before it turns round.
Sound MenuMusic() {
  Song song(90, 20, 0x4D454E55);
  Rng& rng = song.rng();
  const Kit kit = MakeKit(rng, 48, 185, 0.09);
  const Chord dm{38, {62, 65, 69}}, bb{34, {62, 65, 70}}, c{36, {60, 64, 67}},
      a{33, {61, 64, 69}}, gm{31, {62, 67, 70}}, f{41, {60, 65, 69}};
  const std::vector<Chord> p1 = {dm, bb, c, a}, p2 = {dm, bb, gm, a}, p3 = {bb, c, f, a};
  std::vector<Chord> bars;
  for (const auto* p : {&p1, &p1, &p2, &p3, &p2}) bars.insert(bars.end(), p->begin(), p->end());

  Patch bass{.wave = W::Saw, .cutoff = 500, .cutoffBoost = 4, .cutoffDecay = 0.08, .q = 1.0,
             .attack = 0.003, .decay = 0.2, .sustain = 0.7, .release = 0.05, .octaveSub = 0.5};
  Patch strings{.wave = W::Saw, .voices = 3, .detune = 14, .cutoff = 1800, .attack = 0.4,
                .decay = 1.0, .sustain = 0.85, .release = 0.5};
  Patch lead{.wave = W::Pulse25, .voices = 2, .detune = 8, .cutoff = 3200, .cutoffBoost = 1.5,
             .attack = 0.01, .decay = 0.3, .sustain = 0.7, .release = 0.12, .vibrato = 0.25};
  for (int b = 0; b < song.bars(); ++b) {
    const Chord& ch = bars[static_cast<std::size_t>(b)];
    const bool intro = b < 4, calm = b >= 16;
    Pad(song, strings, ch, b, 1, intro ? 0.16f : 0.12f, 0.5f);
    if (!intro && !calm) {
      song.Drums(kit.kick, b, "X.....x...X..x..", 0.9f, 0.f, 0.f);
      song.Drums(kit.snare, b, "....X.......X..o", 0.55f, 0.05f, 0.3f);
      song.Drums(kit.hatClosed, b, "x.o.x.o.x.o.x.oo", 0.25f, 0.3f, 0.f);
      Bass(song, bass, ch, b, "r.rr.rr.r.rr.ro.", 0.45f);
    } else {
      song.Drums(kit.tomLow, b, "X.....x...X.....", 0.6f, -0.2f, 0.3f);
      song.Drums(kit.hatClosed, b, "..x...x...x...x.", 0.18f, 0.3f, 0.f);
      Bass(song, bass, ch, b, "r.......r.......", 0.4f);
    }
    if (b % 4 == 3) song.Drums(kit.tomHigh, b, "............xxoo", 0.45f, 0.3f, 0.3f);
    Arpeggio(song, ch, b, "0.1.2.1.0.1.2.3.", [&](int note) { return Pluck(rng, 0.5, MidiHz(note + 12), 0.6, 0.996); },
             calm ? 0.22f : 0.13f, 0.f, 0.4f);
  }
  const std::vector<std::vector<int>> rhythms = {{0, 4, 6, 8, 12}, {0, 3, 6, 8, 10, 12}, {0, 6, 8, 12, 14}, {0, 4, 8, 10}};
  const auto a1 = Phrase(rng, p1, 4, 62, kMinor, 62, 81, rhythms, 69);
  const auto b1 = Phrase(rng, p2, 8, 62, kMinor, 62, 81, rhythms, 74);
  const auto b2 = Phrase(rng, p3, 12, 62, kMinor, 62, 81, rhythms, 72);
  for (const auto& phrase : {a1, b1, b2}) PlayNotes(song, phrase, lead, 0.2f, 0.f, 0.35f);
  return Finished(audio::kMenuMusic, song.Finish(0.7, 0.4, 0.9f, -3.0));
}

// ---------------------------------------------------------------- 小清新

// G major, 105 beats a minute, 24 bars: light and springlike. A plucked
// guitar picking the chords, a soft round bass, a breathy flute with the
// tune, glockenspiel answers, brushed kick, rim and shaker.
Sound SpringMusic() {
  Song song(105, 24, 0x53505247);
  Rng& rng = song.rng();
  const Kit kit = MakeKit(rng, 55, 220, 0.05);
  const Chord g{43, {59, 62, 67}}, d{38, {57, 62, 66}}, em{40, {59, 64, 67}}, c{36, {60, 64, 67}},
      am{45, {60, 64, 69}}, d7{38, {60, 62, 66}};
  const std::vector<Chord> p1 = {g, d, em, c}, p2 = {c, d, g, em}, p3 = {am, d7, g, g};
  std::vector<Chord> bars;
  for (const auto* p : {&p1, &p1, &p2, &p1, &p3, &p2}) bars.insert(bars.end(), p->begin(), p->end());

  Patch bass{.wave = W::Triangle, .cutoff = 900, .attack = 0.01, .decay = 0.3, .sustain = 0.6,
             .release = 0.08, .octaveSub = 0.4};
  Patch flute{.wave = W::Sine, .cutoff = 4000, .attack = 0.05, .decay = 0.5, .sustain = 0.8,
              .release = 0.12, .vibrato = 0.18, .vibratoRate = 5.0, .breath = 0.06};
  Patch warmPad{.wave = W::Triangle, .voices = 2, .detune = 10, .cutoff = 2000, .attack = 0.5,
                .decay = 1.0, .sustain = 0.8, .release = 0.6};
  for (int b = 0; b < song.bars(); ++b) {
    const Chord& ch = bars[static_cast<std::size_t>(b)];
    const bool intro = b < 4;
    Arpeggio(song, ch, b, "0.12.21.0.12.213", [&](int note) { return Pluck(rng, 0.9, MidiHz(note), 0.45, 0.997); },
             0.24f, 0.1f, 0.35f);
    Pad(song, warmPad, ch, b, 1, 0.07f, 0.5f);
    song.Drums(kit.shaker, b, "xoxoxoxoxoxoxoxo", 0.18f, 0.4f, 0.1f);
    if (!intro) {
      song.Drums(kit.kick, b, "X.......x.....o.", 0.7f, 0.f, 0.f);
      song.Drums(kit.rim, b, "....x.......x...", 0.3f, -0.2f, 0.3f);
      Bass(song, bass, ch, b, "r.....f.r...o...", 0.5f);
    } else {
      Bass(song, bass, ch, b, "r...............", 0.4f);
    }
  }
  const std::vector<std::vector<int>> rhythms = {{0, 4, 6, 8, 12, 14}, {0, 2, 4, 8, 12}, {0, 6, 8, 10, 12}, {0, 4, 8, 11, 12}};
  const auto a1 = Phrase(rng, p1, 4, 67, kMajor, 67, 86, rhythms, 74);
  const auto b1 = Phrase(rng, p2, 8, 67, kMajor, 67, 86, rhythms, 79);
  const auto c1 = Phrase(rng, p3, 16, 67, kMajor, 67, 86, rhythms, 76);
  for (const auto& phrase : {a1, b1, Moved(a1, 8), c1, Moved(b1, 12)}) {
    PlayNotes(song, phrase, flute, 0.3f, -0.1f, 0.4f);
  }
  // Glockenspiel answers at the end of each bar of the tune's phrases.
  for (int b = 4; b < song.bars(); ++b) {
    const Chord& ch = bars[static_cast<std::size_t>(b)];
    const int top = ch.tones.back() + 24;
    song.Add(Bell(1.0, MidiHz(top), 3.5, 1.0, 0.35), b, 14, 0.08f, 0.5f, 0.5f);
  }
  return Finished(audio::kSceneMusic[0], song.Finish(0.6, 0.5, 0.8f, -3.0));
}

// ---------------------------------------------------------------- 闷骚型

// A minor, 84 beats a minute, 20 bars: night, rain and neon. Rain and far
// thunder under a pulsing filtered bass, wide pads and electric-piano
// chords, a gated snare deep in reverb, and a saw lead with echoes.
Sound NightMusic() {
  Song song(84, 20, 0x4E454F4E);
  Rng& rng = song.rng();
  const Kit kit = MakeKit(rng, 46, 175, 0.14);
  const Chord am{45, {57, 60, 64, 67}}, f{41, {57, 60, 64, 65}}, c{36, {55, 60, 64, 67}},
      g{43, {55, 59, 62, 67}}, em{40, {55, 59, 62, 64}}, dm{38, {57, 60, 62, 65}};
  const std::vector<Chord> p1 = {am, f, c, g}, p2 = {f, g, em, am}, p3 = {dm, em, f, g};
  std::vector<Chord> bars;
  for (const auto* p : {&p1, &p1, &p2, &p3, &p1}) bars.insert(bars.end(), p->begin(), p->end());

  Patch bass{.wave = W::Saw, .voices = 2, .detune = 10, .cutoff = 350, .cutoffBoost = 5,
             .cutoffDecay = 0.06, .q = 1.4, .attack = 0.003, .decay = 0.15, .sustain = 0.6,
             .release = 0.04, .octaveSub = 0.6};
  Patch pad{.wave = W::Saw, .voices = 4, .detune = 22, .cutoff = 1400, .attack = 0.8, .decay = 1.5,
            .sustain = 0.9, .release = 1.0};
  Patch lead{.wave = W::Saw, .voices = 2, .detune = 12, .cutoff = 2600, .cutoffBoost = 1.8,
             .cutoffDecay = 0.15, .attack = 0.02, .decay = 0.4, .sustain = 0.7, .release = 0.2,
             .vibrato = 0.2, .vibratoRate = 5.0};
  for (int b = 0; b < song.bars(); ++b) {
    const Chord& ch = bars[static_cast<std::size_t>(b)];
    const bool intro = b < 4, outro = b >= 16;
    Pad(song, pad, ch, b, 1, 0.09f, 0.6f);
    if (!intro) {
      song.Drums(kit.kick, b, outro ? "X.......X......." : "X.....x.X.......", 0.85f, 0.f, 0.f);
      song.Drums(kit.snare, b, "....X.......X...", 0.5f, 0.f, 0.8f);
      song.Drums(kit.hatClosed, b, "ooxoooxoooxoooxo", 0.2f, 0.35f, 0.f);
      Bass(song, bass, ch, b, "rrrrrrrrrrrroror", 0.35f);
    } else {
      Bass(song, bass, ch, b, "r.......r.......", 0.3f);
    }
    // Electric-piano chords on the off-beats.
    for (double step : {2.0, 10.0}) {
      int k = 0;
      for (int note : ch.tones) {
        song.Add(Bell(1.2, MidiHz(note), 1.0, 1.4, 0.5), b, step + 0.08 * k, 0.06f, (k % 2) ? 0.3f : -0.3f, 0.5f);
        ++k;
      }
    }
  }
  const std::vector<std::vector<int>> rhythms = {{0, 6, 8, 12}, {0, 3, 6, 8, 14}, {0, 4, 8, 10, 12}, {0, 8, 10, 12}};
  const auto a1 = Phrase(rng, p1, 4, 57, kMinor, 64, 81, rhythms, 72);
  const auto b1 = Phrase(rng, p2, 8, 57, kMinor, 64, 81, rhythms, 76);
  const auto c1 = Phrase(rng, p3, 12, 57, kMinor, 64, 81, rhythms, 74);
  const double dottedEighth = 3.0;
  for (const auto& phrase : {a1, b1, c1, Moved(a1, 12)}) {
    PlayNotes(song, phrase, lead, 0.17f, 0.f, 0.4f, dottedEighth, 0.45f);
  }

  // Rain: a bed of filtered noise made periodic (the same noise twice through
  // the filters, keeping the second turn), with drops, and a far thunder.
  const std::size_t n = static_cast<std::size_t>(song.At(song.bars(), 0));
  Stereo rain(n);
  for (int side = 0; side < 2; ++side) {
    Buffer noise(n);
    for (float& v : noise) v = rng.Bipolar();
    Biquad lp, hp;
    lp.Set(Biquad::Type::LowPass, 5000, 0.6);
    hp.Set(Biquad::Type::HighPass, 500, 0.6);
    Buffer& out = side == 0 ? rain.left : rain.right;
    for (int turn = 0; turn < 2; ++turn) {
      for (std::size_t i = 0; i < n; ++i) {
        const float v = hp.Process(lp.Process(noise[i]));
        if (turn == 1) out[i] = v * 0.5f;
      }
    }
  }
  for (int i = 0; i < 900; ++i) {
    const Buffer drop = Tone(W::Sine, 0.02, 2500 + rng.Uniform() * 3000, 0.0005, 0.004);
    MixInto(rain, drop, static_cast<long>(rng.Uniform() * static_cast<float>(n)), 0.08f * rng.Uniform(),
            rng.Bipolar(), true);
  }
  Buffer thunder = Fire(rng, 4.0, 120, 60, 0.3, 4);
  MixInto(rain, thunder, song.At(9, 6), 0.6f, -0.3f, true);
  song.AddBed(rain, 0.16f);
  return Finished(audio::kSceneMusic[1], song.Finish(0.85, 0.3, 1.2f, -3.0));
}

// ---------------------------------------------------------------- 呆萌型

// C major, 126 beats a minute, 28 bars: candy and bouncy. A hopping octave
// bass, claps and woodblocks, a squarewave tune with a glockenspiel double,
// xylophone-like chords.
Sound CandyMusic() {
  Song song(126, 28, 0x43414E44);
  Rng& rng = song.rng();
  const Kit kit = MakeKit(rng, 52, 240, 0.06);
  const Chord c{36, {60, 64, 67}}, am{33, {60, 64, 69}}, f{41, {60, 65, 69}}, g{43, {59, 62, 67}},
      e{40, {59, 64, 68}}, dm{38, {62, 65, 69}};
  const std::vector<Chord> p1 = {c, am, f, g}, p2 = {c, e, am, g}, p3 = {f, g, e, am}, p4 = {dm, g, c, c};
  std::vector<Chord> bars;
  for (const auto* p : {&p1, &p1, &p2, &p1, &p3, &p4, &p1}) bars.insert(bars.end(), p->begin(), p->end());

  Patch bass{.wave = W::Square, .cutoff = 700, .cutoffBoost = 3, .cutoffDecay = 0.05,
             .attack = 0.002, .decay = 0.08, .sustain = 0.4, .release = 0.03};
  Patch lead{.wave = W::Pulse25, .cutoff = 5000, .attack = 0.005, .decay = 0.15, .sustain = 0.5,
             .release = 0.06, .vibrato = 0.3, .vibratoRate = 7.0, .vibratoDelay = 0.08};
  for (int b = 0; b < song.bars(); ++b) {
    const Chord& ch = bars[static_cast<std::size_t>(b)];
    const bool intro = b < 4, bridge = b >= 16 && b < 24;
    song.Drums(kit.kick, b, bridge ? "X.......X......." : "X...X...X...X...", 0.8f, 0.f, 0.f);
    if (!intro) song.Drums(kit.clap, b, "....X.......X...", 0.45f, 0.f, 0.3f);
    song.Drums(kit.hatClosed, b, "..x...x...x...x.", 0.22f, 0.3f, 0.f);
    song.Drums(kit.block, b, bridge ? "x..x..x...x..x.." : "...........x..x.", 0.2f, -0.4f, 0.2f);
    Bass(song, bass, ch, b, "r.o.r.o.r.o.r.oo", 0.35f);
    Arpeggio(song, ch, b, "..0.12....0.12..", [&](int note) { return Bell(0.3, MidiHz(note + 12), 3.0, 0.6, 0.08); },
             0.13f, 0.2f, 0.3f);
  }
  const std::vector<std::vector<int>> rhythms = {{0, 2, 4, 6, 8, 12}, {0, 3, 4, 8, 10, 12, 14}, {0, 4, 6, 8, 12}, {0, 2, 4, 8, 11, 12}};
  const auto a1 = Phrase(rng, p1, 4, 60, kMajor, 67, 88, rhythms, 72);
  const auto b1 = Phrase(rng, p2, 8, 60, kMajor, 67, 88, rhythms, 76);
  const auto c1 = Phrase(rng, p3, 16, 60, kMajor, 67, 88, rhythms, 77);
  const auto d1 = Phrase(rng, p4, 20, 60, kMajor, 67, 88, rhythms, 74);
  for (const auto& phrase : {a1, b1, Moved(a1, 8), c1, d1, Moved(a1, 20)}) {
    PlayNotes(song, phrase, lead, 0.16f, 0.f, 0.25f);
    for (const Note& nt : phrase) {
      song.Add(Bell(0.5, MidiHz(nt.pitch + 12), 3.5, 0.9, 0.15), nt.bar, nt.step, 0.05f, 0.4f, 0.3f);
    }
  }
  return Finished(audio::kSceneMusic[2], song.Finish(0.5, 0.5, 0.7f, -3.0));
}

}  // namespace

Sound MakeMusic(const std::string& name) {
  if (name == audio::kMenuMusic) return MenuMusic();
  if (name == audio::kSceneMusic[0]) return SpringMusic();
  if (name == audio::kSceneMusic[1]) return NightMusic();
  return CandyMusic();
}

}  // namespace soundgen
