#pragma once
// The words of an outcome: the designed message first, translated, then, when the operation
// failed because the link could not be brought up, what the line showed, in plain words and
// translated too. The window's message boxes show OutcomeText; pelorix-cli writes the same
// DiagnosisMessage on a line of its own after its failure message.
#include <string>

#include "commands/Commands.h"
#include "link/LinkDiagnosis.h"
#include "link/ProgrammerHost.h"

// The English text (section "Default") that explains a diagnosis; empty for LinkTrouble::None.
std::string DiagnosisMessage(const LinkDiagnosis& diagnosis);

// text (already translated) with the explanation of host.LastLinkDiagnosis after it, on a line
// of its own; text alone when the diagnosis names no trouble.
std::string WithDiagnosis(ProgrammerHost& host, const std::string& text);

// english translated; when failed, WithDiagnosis.
std::string OutcomeText(ProgrammerHost& host, const std::string& english, bool failed);
inline std::string OutcomeText(ProgrammerHost& host, const CommandOutcome& outcome)
{
    return OutcomeText(host, outcome.Message, !outcome.Succeeded);
}
