// Reading Windows bitmap files, and finding the art files the game names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Surface.h"

// Maps a game path ("images\背景\bg.bmp": relative, backslashes, UTF-8) to a
// file on disk. Tries the UTF-8 name with '/' separators first, then the same
// name encoded in GBK (art unpacked from a Windows archive keeps those bytes).
// Returns the UTF-8 form when neither exists.
// A relative path missing from the current directory is then looked for under
// the art folder set with SetArtFallbackRoot (where an installed game keeps
// its images).
std::string ResolveArtPath(const std::string& gamePath);

// Where to look for art that the current directory lacks; empty for nowhere.
void SetArtFallbackRoot(const std::string& root);

// The most pixels a picture may have, read or stretched: the game's largest
// (the stage, 750 x 6000). Decoding costs time and memory by the size the
// header claims, however small the file; a bigger claim is refused like a
// missing file.
constexpr std::int64_t kMaxArtPixels = std::int64_t{750} * 6000;

// Reads a Windows BMP file (1, 4, 8, 16, 24 or 32 bits; RLE4/RLE8; bottom-up or
// top-down). With width and height both above 0 the picture is stretched to
// that size (nearest pixel, so a colour key survives); otherwise it keeps its
// own size. Returns null for a missing or unreadable file, and for one (or a
// stretch) of more than kMaxArtPixels.
std::shared_ptr<Surface> LoadBitmapFile(const std::string& gamePath, int width = 0,
                                        int height = 0);

// The same for the bytes of a file already read.
std::shared_ptr<Surface> DecodeBitmapFile(const std::vector<unsigned char>& bytes, int width = 0,
                                          int height = 0);
