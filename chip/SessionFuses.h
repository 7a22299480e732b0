#pragma once
// The byte a fuse write sends for a value: the guard of the session's chip applied, so that no
// value can shut the programming interface out.
#include <cstdint>
#include <vector>

#include "device/FuseGuardRule.h"

class ProgrammingSession;

// The guard rules of the session's chip: a UPDI part's own, as its record gives them (the UPDI
// pin's setting in SYSCFG0); a classic part's from the fuse layout in use (SPIEN, RSTDISBL and
// DWEN, or the classic forcing where the layout is not known).
std::vector<FuseGuardRule> SessionGuardRules(const ProgrammingSession& session);

std::uint8_t FuseValueWritten(const ProgrammingSession& session, std::uint8_t value, int fuse);
