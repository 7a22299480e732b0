#include "cli/LinkTroubleReport.h"

#include "commands/OutcomeText.h"

Outcome ReportLinkTrouble(CliHost& host, const CliOutput& output, Outcome outcome) {
    const std::string explanation = DiagnosisText(host, host.LastLinkDiagnosis);
    if (ToldWithDiagnosis(outcome) && !explanation.empty() && !host.DiagnosisTold)
        output.Note(explanation);
    // Told whatever the command's outcome. A chip that may still be held in reset does not run:
    // a script must not take the run for a success and go on to the next board.
    for (const std::string& note : LinkNoteMessages(host))
        output.Note(host.Translate(note));
    return outcome == Outcome::Done && ChipMayBeHeldInReset(host) ? Outcome::ResetMayBeHeld : outcome;
}
