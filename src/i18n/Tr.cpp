#include "i18n/Tr.h"

namespace i18n {

const char* Tr(const char* source) { return source; }

}  // namespace i18n
