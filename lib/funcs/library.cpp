#include "funcs/funcs.h"

namespace funcs {

const gotmpl::FuncMap& library() {
  static const gotmpl::FuncMap table;
  return table;
}

}  // namespace funcs
