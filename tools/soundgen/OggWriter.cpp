/*
 * Encodes a sound into an Ogg Vorbis file with libvorbis and libogg. Samples enter the analysis
 * state in chunks, come out as blocks, turn into packets in the bitrate stage and gather in the
 * Ogg stream until a page is ready to write. The header packets have to go in before any audio,
 * and a final zero-length submission makes the encoder release what it still holds.
 */
#include "OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace soundgen {

namespace {

constexpr int kSerial = 0x56414E54;
constexpr int kChunk = 4096;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool WritePage(std::FILE* file, const ogg_page& page) {
  // A short header write skips the body through &&, so true means fwrite took the whole page.
  return std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), file) ==
             static_cast<std::size_t>(page.header_len) &&
         std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), file) ==
             static_cast<std::size_t>(page.body_len);
}

}  // namespace

bool WriteOgg(const std::string& path, const Sound& sound, float quality) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;

  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, sound.channels, kRate, quality) != 0) {
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "TITLE", sound.name.c_str());
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, kSerial);

  bool ok = true;
  {
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Flushing, unlike pageout, forces out pages that aren't full, so the audio starts on a fresh
    // page as Ogg Vorbis requires.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) ok = WritePage(file.get(), page) && ok;
  }

  const std::size_t total = sound.left.size();
  std::size_t at = 0;
  bool ended = false;
  while (!ended) {
    // 10000 frames give counts of 4096, 4096, 1808 and then 0, which marks the end. `at` never
    // passes `total`, so the subtraction can't wrap.
    const std::size_t count = std::min<std::size_t>(kChunk, total - at);
    if (count == 0) {
      vorbis_analysis_wrote(&dsp, 0);  // end of stream
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (std::size_t i = 0; i < count; ++i) {
        buffer[0][i] = sound.left[at + i];
        // For two channels, `right` must hold at least as many samples as `left`, whose size sets
        // the length.
        if (sound.channels == 2) buffer[1][i] = sound.right[at + i];
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(count));
      at += count;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        ogg_page page;
        while (ogg_stream_pageout(&stream, &page) != 0) {
          // WritePage stands before && so later pages are still attempted after a failure, while
          // `ok` stays false.
          ok = WritePage(file.get(), page) && ok;
          if (ogg_page_eos(&page)) ended = true;
        }
      }
    }
  }

  // Teardown runs in reverse order of setup, since the block depends on the dsp state and that on
  // `info`.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return ok;
}

}  // namespace soundgen
