#include "cli/LinkTroubleReport.h"

#include "cli/ExitStatus.h"
#include "commands/OutcomeText.h"

int ReportLinkTrouble(CliHost& host, const CliOutput& output, int status) {
    const LinkDiagnosis& diagnosis = host.LastLinkDiagnosis;
    const std::string explanation = DiagnosisMessage(diagnosis);
    if (status == ExitSuccess || explanation.empty())
        return status;
    const int exitStatus = diagnosis.Trouble == LinkTrouble::PortNotOpened ? ExitUsageError : status;
    return output.Fail(exitStatus, host.Translate(explanation));
}
