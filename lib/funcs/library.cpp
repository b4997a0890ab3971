#include "funcs/funcs.h"
#include "funcs/support.h"

namespace funcs {

const gotmpl::FuncMap& library() {
  static const gotmpl::FuncMap table = [] {
    gotmpl::FuncMap m;
    for (auto reg : {registerDates, registerStrings, registerTextFormat, registerRandom,
                     registerRegex, registerConversions, registerArithmetic, registerDefaults,
                     registerLists, registerDicts, registerEnvPaths, registerEncodings,
                     registerCrypto, registerCerts, registerSemver, registerUrls, registerNetwork})
      reg(m);
    return m;
  }();
  return table;
}

}  // namespace funcs
