// The build's check of the compiled English catalogue: it must be read by
// the game's own reader, keeping every text. A translation whose printf
// conversions do not agree with its source's (another argument, a numbered
// one, a field wider than the game allows...) fails the build, and the
// catalogue is removed so that the next build tries again.
#include <cstdio>
#include <string>

#include "i18n/Catalogue.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vantrok_mocheck FILE.mo\n");
    return 2;
  }
  i18n::Catalogue catalogue;
  std::string error;
  const bool read = catalogue.LoadFile(argv[1], &error);
  if (read && catalogue.Refused().empty()) return 0;
  if (!read) std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
  for (const std::string& source : catalogue.Refused()) {
    std::fprintf(stderr,
                 "%s: the English text of \"%s\" formats otherwise than the Chinese one (other conversions, "
                 "or a width or precision beyond %zu)\n",
                 argv[1], source.c_str(), i18n::kMaxFieldWidth);
  }
  std::remove(argv[1]);
  return 1;
}
