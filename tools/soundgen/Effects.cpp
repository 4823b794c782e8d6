// The game's sound effects. Each is built from the voices in Voices.h; the
// comment above each says what it is made of. Levels: light blows and menu
// sounds quiet, heavy blows and hits loudest, nothing above -3 dBFS before
// encoding (the encoded file stays below -1 dBFS).
#include "Effects.h"

#include <functional>

#include "Voices.h"
#include "audio/SoundCatalogue.h"

namespace soundgen {

namespace {

using W = Osc::Wave;

// Fan and cloth swings: Velmora.
Buffer SwingVelmora(int attack, Rng& rng) {
  Buffer b;
  switch (attack) {
    case 1:  // a fan snapping open, then four quick fan-and-foot strikes
      Layer(b, NoiseBurst(rng, 0.03, 3000, 9000, 0.001, 0.006), 0.0, 0.6);
      for (int i = 0; i < 4; ++i) {
        Layer(b, Whoosh(rng, 0.14 + 0.03 * i, 1500 - 200 * i, 3200 - 300 * i, 1.6), 0.02 + 0.26 * i,
              0.55f + 0.12f * i);
      }
      break;
    case 2:  // three low sweeps along the floor, then ice shards ringing
      for (int i = 0; i < 3; ++i) Layer(b, Whoosh(rng, 0.28, 450, 1100, 1.2), 0.3 * i, 0.8f);
      for (int i = 0; i < 9; ++i) {
        Layer(b, Bell(0.35, 2400 + rng.Uniform() * 3200, 1.41, 1.5, 0.08), 0.95 + 0.05 * i + 0.03 * rng.Uniform(),
              0.16f);
      }
      break;
    case 3:  // the big fan swing: a wide rush of air with a whistling blade
      Layer(b, Whoosh(rng, 0.75, 350, 2600, 0.8, 0.4), 0.0, 1.0);
      Layer(b, Whoosh(rng, 0.6, 900, 1900, 9.0, 0.5), 0.12, 0.35f);
      break;
    case 4:  // a steady stream of wind from the low fan
      Layer(b, Whoosh(rng, 1.2, 600, 1000, 1.8, 0.3), 0.0, 0.9);
      Layer(b, Whoosh(rng, 1.0, 1200, 1500, 6.0, 0.5), 0.15, 0.25f);
      break;
    case 5:  // a flying side kick: a heavy cloth rush
      Layer(b, Whoosh(rng, 0.42, 220, 950, 1.0, 0.55), 0.0, 1.0);
      Layer(b, NoiseBurst(rng, 0.06, 200, 1200, 0.005, 0.02), 0.0, 0.4f);
      break;
    default:  // a rising crescent kick: an upward swirl, twice
      Layer(b, Whoosh(rng, 0.5, 300, 2100, 1.1, 0.6), 0.0, 1.0);
      Layer(b, Whoosh(rng, 0.35, 700, 1800, 1.4, 0.4), 0.32, 0.6f);
      break;
  }
  return b;
}

// Steel claw and fire swings: Zantho.
Buffer SwingZantho(int attack, Rng& rng) {
  Buffer b;
  switch (attack) {
    case 1:  // a jab: a short whoosh and the claws' high steel ring
      Layer(b, Whoosh(rng, 0.13, 1200, 2600, 1.5, 0.5), 0.0, 0.7);
      Layer(b, Steel(0.25, 2900, 0.06, 0.8), 0.06, 0.3f);
      break;
    case 2:  // an uppercut through a tongue of fire
      Layer(b, Whoosh(rng, 0.35, 300, 1800, 1.0, 0.6), 0.0, 0.8);
      Layer(b, Fire(rng, 0.8, 500, 2500, 0.08, 90), 0.12, 0.9f);
      Layer(b, Steel(0.3, 2300, 0.07), 0.2, 0.25f);
      break;
    case 3:  // a low sweeping kick, gritty along the floor
      Layer(b, Whoosh(rng, 0.36, 180, 650, 1.0, 0.5), 0.0, 1.0);
      Layer(b, NoiseBurst(rng, 0.3, 1500, 5000, 0.1, 0.06), 0.05, 0.12f);
      break;
    case 4:  // a roundhouse kick leaving a burning arc
      Layer(b, Whoosh(rng, 0.45, 300, 1400, 1.0, 0.5), 0.0, 0.9);
      Layer(b, Fire(rng, 0.9, 700, 1800, 0.15, 60), 0.1, 0.8f);
      break;
    case 5:  // a rising column of fire with a deep rumble
      Layer(b, Fire(rng, 1.4, 300, 3200, 0.25, 120), 0.0, 1.0);
      Layer(b, Thump(1.2, 70, 45, 0.5, 0.5), 0.0, 0.35f);
      break;
    default:  // a leap and a falling slash: a diving whoosh, three blades, embers
      Layer(b, Whoosh(rng, 0.5, 2200, 400, 1.2, 0.55), 0.0, 0.9);
      for (int i = 0; i < 3; ++i) Layer(b, Steel(0.4, 2100 + 170 * i, 0.09), 0.22 + 0.025 * i, 0.2f);
      Layer(b, Fire(rng, 0.6, 900, 500, 0.05, 50), 0.3, 0.45f);
      break;
  }
  return b;
}

// 0 light, 1 medium, 2 heavy.
int Weight(int fighter, int attack) {
  static const int kWeights[2][7] = {{0, 0, 1, 2, 1, 2, 2}, {0, 0, 2, 1, 2, 2, 2}};
  return kWeights[fighter][attack];
}

// A blow landing: a body thump and a slap whose size follows the blow's
// weight, coloured by the attacker (wind and ice, or steel and fire).
Buffer Hit(int fighter, int attack, Rng& rng) {
  const int weight = Weight(fighter, attack);
  Buffer b;
  const double low = 150 - 35 * weight;
  Layer(b, Thump(0.18 + 0.12 * weight, low * 2.2, low * 0.45, 0.025, 0.05 + 0.04 * weight), 0.0, 1.0);
  Layer(b, NoiseBurst(rng, 0.09 + 0.04 * weight, 700, 6000 - 1200 * weight, 0.001, 0.018 + 0.008 * weight),
        0.0, 0.9f);
  if (fighter == 0) {
    if (attack == 2) {  // ice cracking
      Layer(b, NoiseBurst(rng, 0.12, 2500, 12000, 0.0005, 0.02), 0.01, 0.5f);
      for (int i = 0; i < 4; ++i) Layer(b, Bell(0.3, 3000 + 700 * i, 1.41, 1.2, 0.06), 0.02 * i, 0.1f);
    } else if (attack == 3 || attack == 4) {  // a gust bursting
      Layer(b, Whoosh(rng, 0.35, 1400, 400, 1.0, 0.15), 0.0, 0.6f);
    } else {  // a sharp slap of fan or foot
      Layer(b, NoiseBurst(rng, 0.05, 1800, 9000, 0.0005, 0.008), 0.0, 0.6f);
    }
  } else {
    if (attack == 1 || attack == 6) {  // claws raking
      Layer(b, Steel(0.3, attack == 1 ? 3200 : 1900, 0.05, 1.2), 0.0, 0.25f);
      Layer(b, NoiseBurst(rng, 0.1, 3000, 10000, 0.001, 0.03), 0.005, 0.35f);
    }
    if (attack == 2 || attack == 4 || attack == 5) {  // a burst of flame
      Layer(b, Fire(rng, 0.5 + 0.1 * weight, 2500, 400, 0.01, 150), 0.0, 0.8f);
    }
  }
  return b;
}

struct Recipe {
  std::string name;
  double peakDb;
  std::function<Buffer(Rng&)> make;
};

std::vector<Recipe> Recipes() {
  std::vector<Recipe> r;
  // A soft high blip.
  r.push_back({audio::kMenuHover, -16, [](Rng&) { return Tone(W::Triangle, 0.07, 1568, 0.002, 0.018); }});
  // Two quick rising square blips, softened.
  r.push_back({audio::kMenuClick, -11, [](Rng&) {
                 Buffer b;
                 Layer(b, Tone(W::Square, 0.07, 880, 0.001, 0.025, 3500), 0.0, 1.0);
                 Layer(b, Tone(W::Square, 0.09, 1320, 0.001, 0.03, 3500), 0.045, 0.9f);
                 return b;
               }});
  // A rising arpeggio of bells (C E G C).
  r.push_back({audio::kPick, -9, [](Rng&) {
                 Buffer b;
                 const double notes[] = {84, 88, 91, 96};
                 for (int i = 0; i < 4; ++i) Layer(b, Bell(0.6, MidiHz(notes[i]), 3.5, 1.2, 0.18), 0.07 * i, 1.0);
                 return b;
               }});
  // A drum boom, a brass chord stab with a filter sweep and a cymbal swell.
  r.push_back({audio::kFightStart, -3, [](Rng& rng) {
                 Buffer b;
                 Layer(b, Thump(0.9, 160, 52, 0.04, 0.3), 0.0, 1.0);
                 Layer(b, NoiseBurst(rng, 0.2, 300, 3000, 0.001, 0.05), 0.0, 0.4f);
                 for (double note : {50.0, 57.0, 62.0, 66.0, 69.0}) {
                   Buffer stab = Tone(W::Saw, 1.1, MidiHz(note), 0.01, 0.45, 2800);
                   Layer(b, stab, 0.12, 0.16f);
                 }
                 Layer(b, NoiseBurst(rng, 1.2, 5000, 14000, 0.5, 0.35), 0.0, 0.25f);
                 return b;
               }});
  // The thud of a fore-arm block and a short knock.
  r.push_back({audio::kGuard, -6, [](Rng& rng) {
                 Buffer b;
                 Layer(b, Thump(0.12, 220, 95, 0.01, 0.035), 0.0, 1.0);
                 Layer(b, NoiseBurst(rng, 0.05, 700, 2200, 0.0005, 0.012), 0.0, 0.8f);
                 Layer(b, Tone(W::Sine, 0.08, 640, 0.0005, 0.02), 0.0, 0.2f);
                 return b;
               }});
  // A light upward whoosh and a push off the floor.
  r.push_back({audio::kJump, -12, [](Rng& rng) {
                 Buffer b;
                 Layer(b, NoiseBurst(rng, 0.05, 200, 2000, 0.002, 0.012), 0.0, 0.5);
                 Layer(b, Whoosh(rng, 0.22, 500, 1500, 1.2, 0.4), 0.02, 1.0);
                 return b;
               }});
  // Feet meeting the floor: a soft low thud and a scuff.
  r.push_back({audio::kLand, -10, [](Rng& rng) {
                 Buffer b;
                 Layer(b, Thump(0.14, 120, 55, 0.015, 0.04), 0.0, 1.0);
                 Layer(b, NoiseBurst(rng, 0.1, 300, 2500, 0.002, 0.03), 0.0, 0.35f);
                 return b;
               }});
  // A body hitting the floor, a bounce, and a slide.
  r.push_back({audio::kKnockDown, -4, [](Rng& rng) {
                 Buffer b;
                 Layer(b, Thump(0.4, 110, 42, 0.03, 0.12), 0.0, 1.0);
                 Layer(b, NoiseBurst(rng, 0.15, 150, 1800, 0.002, 0.05), 0.0, 0.5f);
                 Layer(b, Thump(0.25, 90, 45, 0.02, 0.06), 0.2, 0.45f);
                 Layer(b, NoiseBurst(rng, 0.4, 400, 2500, 0.05, 0.12), 0.22, 0.2f);
                 return b;
               }});
  // A falling minor line on brass over a low gong.
  r.push_back({audio::kGameOver, -4, [](Rng&) {
                 Buffer b;
                 const double notes[] = {69, 65, 62, 57};
                 for (int i = 0; i < 4; ++i) {
                   const double len = i == 3 ? 1.6 : 0.3;
                   Layer(b, Tone(W::Saw, len, MidiHz(notes[i]), 0.01, i == 3 ? 0.6 : 0.2, 1800), 0.28 * i, 0.3f);
                   Layer(b, Tone(W::Square, len, MidiHz(notes[i] - 12), 0.01, i == 3 ? 0.6 : 0.2, 900), 0.28 * i, 0.2f);
                 }
                 Layer(b, Steel(2.4, 55, 0.9, 0.5), 0.84, 0.45f);
                 return b;
               }});
  // Two soft falling tones.
  r.push_back({audio::kPause, -12, [](Rng&) {
                 Buffer b;
                 Layer(b, Tone(W::Triangle, 0.12, MidiHz(88), 0.003, 0.04), 0.0, 1.0);
                 Layer(b, Tone(W::Triangle, 0.16, MidiHz(81), 0.003, 0.05), 0.09, 1.0);
                 return b;
               }});
  // The same two tones rising.
  r.push_back({audio::kResume, -12, [](Rng&) {
                 Buffer b;
                 Layer(b, Tone(W::Triangle, 0.12, MidiHz(81), 0.003, 0.04), 0.0, 1.0);
                 Layer(b, Tone(W::Triangle, 0.16, MidiHz(88), 0.003, 0.05), 0.09, 1.0);
                 return b;
               }});
  static const double kSwingPeak[3] = {-10, -7, -5};
  static const double kHitPeak[3] = {-7, -5, -3};
  for (int f = 0; f < 2; ++f) {
    for (int a = 1; a <= 6; ++a) {
      const int w = Weight(f, a);
      r.push_back({audio::SwingSound(f, a), kSwingPeak[w],
                   [f, a](Rng& rng) { return f == 0 ? SwingVelmora(a, rng) : SwingZantho(a, rng); }});
      r.push_back({audio::HitSound(f, a), kHitPeak[w], [f, a](Rng& rng) { return Hit(f, a, rng); }});
    }
  }
  return r;
}

}  // namespace

std::vector<Sound> MakeEffects() {
  std::vector<Sound> out;
  std::uint32_t seed = 1;
  for (const Recipe& recipe : Recipes()) {
    Rng rng(0x51A7u * seed++);
    Buffer b = recipe.make(rng);
    FadeTail(b, 0.01);
    NormalizePeak(b, recipe.peakDb);
    Sound s;
    s.name = recipe.name;
    s.channels = 1;
    s.left = std::move(b);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace soundgen
