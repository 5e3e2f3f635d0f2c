// Ctrl-C: SIGINT and SIGTERM only raise a flag, which the decoding loops test
// between blocks so that they can remove partial outputs before exiting.
#pragma once

namespace ruv::cli {

// Installs the handlers (without SA_RESTART, so that a blocked read returns)
// and ignores SIGPIPE, so that a closed pipe shows up as a write error.
void InstallInterruptHandlers();

[[nodiscard]] bool Interrupted();

}  // namespace ruv::cli
