#include "ExitStatus.h"

#include "Exceptions.h"
#include "Interrupt.h"
#include "Options.h"

namespace quenvar::cli {

int ExitStatusOf(const std::exception& error) {
    if (dynamic_cast<const EInterrupted*>(&error)) return ExitInterrupted;
    if (dynamic_cast<const EIdTimeout*>(&error)) return ExitNoReply;
    if (dynamic_cast<const EUsageError*>(&error) || dynamic_cast<const EIdInputRefused*>(&error)) return ExitBadUsage;
    return ExitLookupFailed;
}

}  // namespace quenvar::cli
