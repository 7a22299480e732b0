#include "cli/ChipFailure.h"

#include "cli/ExitStatus.h"

int FailChipCommand(CliHost& host, const CliOutput& output, const std::string& text) {
    return output.Fail(ExitOperationFailed, host.StopRequested() ? host.Translate("Stopped") : text);
}
