// The last resort of a process that aborts on something unforeseen.
#pragma once

namespace app {

/// Makes std::terminate pass SIGTERM to the running children and remove the
/// live temporary files (decrypted copies among them) before the process
/// aborts, so that not even an unforeseen failure leaves a secret behind.
void installTerminateHandler();

}  // namespace app
