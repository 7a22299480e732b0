#include "cli/LinkTroubleReport.h"

#include "cli/ExitStatus.h"
#include "commands/OutcomeText.h"

int ReportLinkTrouble(CliHost& host, const CliOutput& output, int status) {
    const LinkDiagnosis& diagnosis = host.LastLinkDiagnosis;
    const std::string explanation = DiagnosisMessage(diagnosis);
    if (status != ExitSuccess && !explanation.empty()) {
        const int exitStatus = diagnosis.Trouble == LinkTrouble::PortNotOpened ? ExitUsageError : status;
        status = output.Fail(exitStatus, host.Translate(explanation));
    }
    // Told whatever the command's outcome. A chip that may still be held in reset does not run:
    // a script must not take the run for a success and go on to the next board.
    for (const std::string& note : LinkNoteMessages(host))
        output.Fail(status, host.Translate(note));
    return status == ExitSuccess && ChipMayBeHeldInReset(host) ? ExitOperationFailed : status;
}
