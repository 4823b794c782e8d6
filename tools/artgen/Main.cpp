// Writes the game's whole images tree and the contact sheets.
//
//   vantrok_artgen --images DIR [--sheets DIR] [--icon FILE] [--hicolor DIR]
//   vantrok_artgen --emit-boxes FILE   (measures the box data from the art)
//
// DIR/背景/{bg,GameOver,vesk}.bmp, DIR/<fighter>/<action>.bmp and
// DIR/<fighter>/头像.bmp. Same program, same bytes.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BoxAuthoring.h"
#include "Raster.h"
#include "Scenes.h"
#include "Sheet.h"
#include "Strips.h"
#include "fighters/FighterArt.h"

namespace fs = std::filesystem;
using namespace artgen;

namespace {

// Tries the portrait and every strip even after one fails, and returns false if any write failed.
// It makes no folder itself, so the fighter's folder has to exist first.
bool WriteFighter(const fs::path& images, int fighter) {
  const fs::path dir = images / fighter_art::FighterName(fighter);
  bool ok = WriteBmp((dir / "头像.bmp").string(), Portrait(fighter));
  for (int k = 0; k < fighter_art::kKindCount; ++k) {
    for (bool right : {true, false}) {
      const std::string name = fighter_art::ActionName(k, right).str() + ".bmp";
      // The write stands left of && so that it runs even when ok is already false; the other way
      // round, one failure would skip the remaining strips.
      ok = WriteBmp((dir / name).string(), RenderStrip(fighter, k, right)) && ok;
    }
  }
  return ok;
}

// The key shown as light grey, for looking at keyed pictures.
Image Unkeyed(Image image) {
  // The image was passed by value, so recolouring in place leaves the caller's keyed picture as it
  // was.
  for (auto& p : image.pixels) {
    if (p == kKey) p = 0xdcdcdc;
  }
  return image;
}

// The program's icon: both fighters' portraits, the see-through key made
// transparent, written as a PNG of size x size. Enlarged portraits keep
// their pixels sharp.
bool WriteIcon(const std::string& path, int size) {
  cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(icon);
  const double face = size * 0.7;
  // Each face takes 70 percent of the side, so the two overlap: at size 64 a face is 44.8 wide and
  // the second starts at 19.2.
  const double offsets[2] = {0.0, size - face};
  // Counts down because later paint covers earlier paint: fighter 0 has to come last to end up in
  // front.
  for (int f = fighter_art::kFighterCount - 1; f >= 0; --f) {
    const Image portrait = Portrait(f);
    cairo_surface_t* src =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, portrait.width, portrait.height);
    // Cairo needs a flush before its pixels are touched directly and a mark_dirty afterwards, or
    // it may work from stale contents.
    cairo_surface_flush(src);
    auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(src));
    // Cairo gives the stride in bytes and may pad rows, so rows are stepped by this pixel count
    // and not by the portrait's width.
    const int stride = cairo_image_surface_get_stride(src) / 4;
    for (int y = 0; y < portrait.height; ++y) {
      for (int x = 0; x < portrait.width; ++x) {
        const std::uint32_t p = portrait.At(x, y);
        // ARGB32 holds premultiplied colour: a clear pixel must be all zero, while full alpha
        // leaves the colour values unchanged.
        data[y * stride + x] = p == kKey ? 0u : (0xFF000000u | p);
      }
    }
    cairo_surface_mark_dirty(src);
    // Save and restore keep this face's translation and scale from piling onto the next one's.
    cairo_save(cr);
    // Zantho at the bottom right, Velmora at the top left in front of him.
    const double at = offsets[f];
    cairo_translate(cr, at, at);
    cairo_scale(cr, face / portrait.width, face / portrait.height);
    cairo_set_source_surface(cr, src, 0, 0);
    // The filter belongs to the source pattern, so it can only be set after the source. For a
    // portrait 50 wide, size 64 shrinks it to 44.8 and smooths it, while size 128 enlarges it to
    // 89.6 and keeps hard pixels.
    cairo_pattern_set_filter(cairo_get_source(cr),
                             face > portrait.width ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(src);
  }
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(icon, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(icon);
  return ok;
}

// Integer enlargement, nearest pixel.
Image Enlarged(const Image& image, int times) {
  Image out(image.width * times, image.height * times, 0);
  for (int y = 0; y < out.height; ++y) {
    // Integer division repeats each source pixel: with times = 3, columns 0 to 2 read source
    // column 0 and columns 3 to 5 read column 1.
    for (int x = 0; x < out.width; ++x) out.At(x, y) = image.At(x / times, y / times);
  }
  return out;
}

// Writes the three stage pictures, and a contact sheet only when a sheets folder is given. A
// failed picture does not stop the rest, but makes the result false.
bool WriteStage(const fs::path& images, const std::string& sheets) {
  const fs::path dir = images / "背景";
  const Image bg = Background();
  const Image splash = Splash();
  const Image banner = Banner();
  bool ok = WriteBmp((dir / "bg.bmp").string(), bg);
  ok = WriteBmp((dir / "vesk.bmp").string(), splash) && ok;
  ok = WriteBmp((dir / "GameOver.bmp").string(), banner) && ok;
  if (sheets.empty()) return ok;
  static const char* kScenes[3] = {"fresh day", "night city", "candy land"};
  std::vector<Image> frames;
  std::vector<std::string> labels;
  for (int s = 0; s < 3; ++s) {
    for (int f = 0; f < kSceneFrames; ++f) {
      Image frame(kSceneWidth, kSceneFrameHeight, 0);
      for (int y = 0; y < kSceneFrameHeight; ++y) {
        for (int x = 0; x < kSceneWidth; ++x) {
          // The scenes lie below one another in the background, kSceneStride rows apart, with each
          // scene's frames stacked inside it. Scene 1, frame 2 therefore starts at row
          // kSceneStride + 2 * kSceneFrameHeight.
          frame.At(x, y) = bg.At(x, s * kSceneStride + f * kSceneFrameHeight + y);
        }
      }
      frames.push_back(frame);
      labels.push_back(std::string("bg.bmp scene ") + std::to_string(s) + " (" + kScenes[s] +
                       ") frame " + std::to_string(f));
    }
  }
  const Image bannerShown = Unkeyed(banner);
  const Image portraits[2] = {Enlarged(Unkeyed(Portrait(0)), 3), Enlarged(Unkeyed(Portrait(1)), 3)};
  const Image portraitsReal[2] = {Unkeyed(Portrait(0)), Unkeyed(Portrait(1))};
  std::vector<Labelled> items;
  items.push_back({"vesk.bmp (splash)", &splash});
  items.push_back({"GameOver.bmp", &bannerShown});
  items.push_back({"Velmora portrait x3", &portraits[0]});
  items.push_back({"Zantho portrait x3", &portraits[1]});
  items.push_back({"50 x 50", &portraitsReal[0]});
  items.push_back({"50 x 50", &portraitsReal[1]});
  // The items point into frames, so this waits until the vector is complete; a later push_back
  // could move the images and leave the pointers dangling. All the images must also outlive the
  // Board call.
  for (std::size_t i = 0; i < frames.size(); ++i) items.push_back({labels[i], &frames[i]});
  ok = WritePng((fs::path(sheets) / "contact-stage.png").string(), Board(items, 1520)) && ok;
  return ok;
}

// The icon in the desktop theme's usual sizes: DIR/NxN/apps/vantrok.png.
bool WriteHicolorIcons(const fs::path& root) {
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string dim = std::to_string(size);
    const fs::path dir = root / (dim + "x" + dim) / "apps";
    // The error code only keeps create_directories from throwing. A folder that could not be made
    // shows up as a failed icon write, which ends the loop at that size.
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!WriteIcon((dir / "vantrok.png").string(), size)) {
      std::fprintf(stderr, "vantrok_artgen: could not write %s\n", (dir / "vantrok.png").c_str());
      return false;
    }
  }
  return true;
}

// Returns 2 as the exit code for a bad command line, apart from the 1 used for failed output.
int Usage() {
  std::fprintf(stderr,
               "usage: vantrok_artgen --images DIR [--sheets DIR] [--icon FILE] [--hicolor DIR]"
               " | --emit-boxes FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string images, sheets, icon, hicolor;
  for (int i = 1; i < argc; ++i) {
    // An option that comes last without its value fails the i + 1 test in each branch and ends in
    // the usage message.
    if (std::strcmp(argv[i], "--images") == 0 && i + 1 < argc) {
      images = argv[++i];
    } else if (std::strcmp(argv[i], "--sheets") == 0 && i + 1 < argc) {
      sheets = argv[++i];
    } else if (std::strcmp(argv[i], "--icon") == 0 && i + 1 < argc) {
      icon = argv[++i];
    } else if (std::strcmp(argv[i], "--hicolor") == 0 && i + 1 < argc) {
      hicolor = argv[++i];
    } else if (std::strcmp(argv[i], "--emit-boxes") == 0 && i + 1 < argc) {
      // Acts as soon as it is reached and ends the program: picture options before it have no
      // effect and arguments after its file name are not read.
      const std::string source = EmitBoxSource();
      FILE* f = std::fopen(argv[++i], "wb");
      if (!f) return 1;
      const bool written = std::fwrite(source.data(), 1, source.size(), f) == source.size();
      // The file is closed first, whatever fwrite returned, because buffered data may fail to
      // reach the disk only at fclose.
      return std::fclose(f) == 0 && written ? 0 : 1;
    } else {
      return Usage();
    }
  }
  // The images folder is required even when only an icon is wanted.
  if (images.empty()) return Usage();
  const fs::path root(images);
  std::error_code ec;
  for (const char* sub : {"背景", "Velmora", "Zantho"}) fs::create_directories(root / sub, ec);
  if (!sheets.empty()) fs::create_directories(sheets, ec);
  if (!icon.empty()) {
    // A bare file name has an empty parent path; the resulting error is ignored and the icon goes
    // to the current folder.
    fs::create_directories(fs::path(icon).parent_path(), ec);
    if (!WriteIcon(icon, 64)) {
      std::fprintf(stderr, "vantrok_artgen: could not write %s\n", icon.c_str());
      return 1;
    }
  }
  if (!hicolor.empty() && !WriteHicolorIcons(hicolor)) return 1;

  // One slot per fighter, so each worker writes only its own and no lock is needed.
  bool ok[2] = {true, true};
  bool stageOk = true;
  std::vector<std::thread> workers;
  for (int f = 0; f < fighter_art::kFighterCount; ++f) {
    // The loop variable is captured by value because it changes while the thread runs; everything
    // else is captured by reference and lives until the joins.
    workers.emplace_back([&, f] {
      ok[f] = WriteFighter(root, f);
      if (!sheets.empty()) {
        const std::string name = std::string("contact-") + fighter_art::FighterName(f) + ".png";
        ok[f] = WritePng((fs::path(sheets) / name).string(), FighterSheet(f)) && ok[f];
      }
    });
  }
  stageOk = WriteStage(root, sheets);
  // The results may be read only after these joins.
  for (auto& w : workers) w.join();
  if (!ok[0] || !ok[1] || !stageOk) {
    std::fprintf(stderr, "vantrok_artgen: could not write every picture under %s\n",
                 images.c_str());
    return 1;
  }
  return 0;
}
