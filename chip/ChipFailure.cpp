#include "chip/ChipFailure.h"

#include "chip/ChipAccess.h"
#include "chip/LinkDiagnosis.h"
#include "chip/ProgrammingSession.h"

Outcome LinkFailure(const ChipHost& host, Outcome otherwise) {
    if (host.LastLinkDiagnosis.Trouble != LinkTrouble::None) return OutcomeOf(host.LastLinkDiagnosis);
    if (host.Session().HasChipAccess() && host.Session().Chip().Failed()) return Outcome::LineFailed;
    return otherwise;
}

Outcome EnterFailure(const ChipHost& host) {
    if (host.StopRequested()) return Outcome::Stopped;
    // Entering programming mode leaves a diagnosis whenever it fails without a stop.
    return LinkFailure(host, Outcome::NoEcho);
}
