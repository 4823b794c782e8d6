#include "platform/ImageFile.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <iconv.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <tuple>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ToGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return {};
  out.resize(out.size() - outLeft);
  return out;
}

std::uint32_t ReadLe32(const unsigned char* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// Reads the size from a BMP header without trusting it: refuses files whose
// header is not a bitmap's or whose size we would not allocate.
bool HeaderLooksSane(const std::vector<unsigned char>& bytes) {
  if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  // Only the header sizes bitmap files have, and all of it inside the file:
  // the decoder allocates what the header claims before it reads.
  const std::uint32_t headerSize = ReadLe32(&bytes[14]);
  constexpr std::uint32_t kHeaderSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};
  if (std::find(std::begin(kHeaderSizes), std::end(kHeaderSizes), headerSize) ==
          std::end(kHeaderSizes) ||
      14 + headerSize > bytes.size()) {
    return false;
  }
  // The pixels start after the header, inside the file; a palette has at most
  // 256 colours (the decoder sizes its buffers from both).
  const std::uint32_t pixelOffset = ReadLe32(&bytes[10]);
  if (pixelOffset < 14 + headerSize || pixelOffset > bytes.size()) return false;
  if (headerSize >= 40 && ReadLe32(&bytes[46]) > 256) return false;
  std::int64_t width = 0;
  std::int64_t height = 0;
  if (headerSize == 12) {  // OS/2 core header: 16-bit sizes
    width = bytes[18] | (bytes[19] << 8);
    height = bytes[20] | (bytes[21] << 8);
  } else {
    width = static_cast<std::int32_t>(ReadLe32(&bytes[18]));
    height = static_cast<std::int32_t>(ReadLe32(&bytes[22]));
  }
  if (height < 0) height = -height;  // top-down rows
  return Surface::SizeAllowed(width, height) && width * height <= kMaxArtPixels;
}

GdkPixbuf* Decode(const std::vector<unsigned char>& bytes) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", &error);
  if (!loader) {
    if (error) g_error_free(error);
    return nullptr;
  }
  GdkPixbuf* result = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  if (written && closed) {
    result = gdk_pixbuf_loader_get_pixbuf(loader);
    if (result) g_object_ref(result);
  }
  if (error) g_error_free(error);
  g_object_unref(loader);
  return result;
}

std::shared_ptr<Surface> SurfaceFromPixbuf(GdkPixbuf* pixbuf) {
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return nullptr;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  if (channels < 3) return nullptr;
  auto surface = Surface::Create(width, height);
  if (!surface) return nullptr;
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    const guchar* src = pixels + static_cast<std::size_t>(y) * stride;
    std::uint32_t* dst = surface->Row(y);
    // Alpha is ignored, as the game's bitmaps have none: a 32-bit file keeps
    // its colour values whatever its fourth byte says.
    for (int x = 0; x < width; ++x, src += channels) {
      dst[x] = (std::uint32_t{src[0]} << 16) | (std::uint32_t{src[1]} << 8) | src[2];
    }
  }
  return surface;
}

std::shared_ptr<Surface> Stretch(const Surface& source, int width, int height) {
  auto out = Surface::Create(width, height);
  if (!out) return nullptr;
  std::vector<int> columns(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    columns[x] = static_cast<int>((static_cast<std::int64_t>(x) * source.Width()) / width);
  }
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>((static_cast<std::int64_t>(y) * source.Height()) / height);
    const std::uint32_t* src = source.Row(sy);
    std::uint32_t* dst = out->Row(y);
    for (int x = 0; x < width; ++x) dst[x] = src[columns[x]];
  }
  return out;
}

std::string& FallbackRoot() {
  static std::string root;
  return root;
}

// The file `path` names, as UTF-8 or as GBK bytes; empty when neither exists.
std::string FindEither(const std::string& path) {
  if (IsRegularFile(path)) return path;
  const std::string gbk = ToGbk(path);
  if (!gbk.empty() && gbk != path && IsRegularFile(gbk)) return gbk;
  return {};
}

}  // namespace

void SetArtFallbackRoot(const std::string& root) { FallbackRoot() = root; }

std::string ResolveArtPath(const std::string& gamePath) {
  std::string path = gamePath;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (std::string found = FindEither(path); !found.empty()) return found;
  if (!FallbackRoot().empty() && !path.empty() && path[0] != '/') {
    if (std::string found = FindEither(FallbackRoot() + "/" + path); !found.empty()) return found;
  }
  return path;
}

namespace {

// Small pictures read again and again (the fight's portraits are read every
// frame) are decoded once: a file unchanged since (same inode, size and
// times) gives a copy of the picture it gave before, without reading it.
class DecodedCache {
 public:
  static constexpr std::int64_t kMaxPixelsEach = 256 * 256;
  static constexpr std::size_t kMaxEntries = 64;

  struct Key {
    std::string path;
    int width;
    int height;
    bool operator<(const Key& o) const {
      return std::tie(path, width, height) < std::tie(o.path, o.width, o.height);
    }
  };
  struct Stamp {
    dev_t dev;
    ino_t ino;
    off_t size;
    std::int64_t mtimeNs;
    std::int64_t ctimeNs;
    bool operator==(const Stamp&) const = default;
  };

  static Stamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size,
            std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
            std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
  }

  std::shared_ptr<Surface> Find(const Key& key, const Stamp& stamp) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || !(it->second.stamp == stamp)) return nullptr;
    return Copy(*it->second.picture);
  }

  void Keep(const Key& key, const Stamp& stamp, const Surface& picture) {
    if (std::int64_t{picture.Width()} * picture.Height() > kMaxPixelsEach) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_entries.size() >= kMaxEntries && m_entries.find(key) == m_entries.end()) m_entries.clear();
    m_entries[key] = Entry{stamp, Copy(picture)};
  }

  // A picture of its own for each caller, who may draw on it.
  static std::shared_ptr<Surface> Copy(const Surface& picture) {
    auto copy = Surface::Create(picture.Width(), picture.Height());
    if (copy) {
      std::memcpy(copy->Data(), picture.Data(),
                  static_cast<std::size_t>(picture.Width()) * picture.Height() * sizeof(std::uint32_t));
    }
    return copy;
  }

 private:
  struct Entry {
    Stamp stamp;
    std::shared_ptr<Surface> picture;
  };
  std::mutex m_mutex;
  std::map<Key, Entry> m_entries;
};

DecodedCache& Decoded() {
  static DecodedCache* cache = new DecodedCache;
  return *cache;
}

}  // namespace

std::shared_ptr<Surface> LoadBitmapFile(const std::string& gamePath, int width, int height) {
  const bool stretch = width > 0 && height > 0;
  if (stretch && std::int64_t{width} * height > kMaxArtPixels) return nullptr;
  const std::string path = ResolveArtPath(gamePath);
  // Any bitmap the game uses is far below this; a bigger file is not art.
  constexpr off_t kMaxFileBytes = off_t{1} << 28;
  const DecodedCache::Key key{path, stretch ? width : 0, stretch ? height : 0};
  struct stat st {};
  // An unchanged file is not even opened.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (auto known = Decoded().Find(key, DecodedCache::StampOf(st))) return known;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > kMaxFileBytes) {
    ::close(fd);
    return nullptr;
  }
  const DecodedCache::Stamp stamp = DecodedCache::StampOf(st);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got != bytes.size()) return nullptr;
  auto picture = DecodeBitmapFile(bytes, width, height);
  if (picture) Decoded().Keep(key, stamp, *picture);
  return picture;
}

std::shared_ptr<Surface> DecodeBitmapFile(const std::vector<unsigned char>& bytes, int width,
                                          int height) {
  const bool stretch = width > 0 && height > 0;
  if (stretch && std::int64_t{width} * height > kMaxArtPixels) return nullptr;
  if (!HeaderLooksSane(bytes)) return nullptr;

  GdkPixbuf* pixbuf = Decode(bytes);
  if (!pixbuf) return nullptr;
  auto surface = SurfaceFromPixbuf(pixbuf);
  g_object_unref(pixbuf);
  if (!surface) return nullptr;
  if (stretch && (width != surface->Width() || height != surface->Height())) {
    return Stretch(*surface, width, height);
  }
  return surface;
}
