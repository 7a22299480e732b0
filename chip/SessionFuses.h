#pragma once
// The byte a fuse write sends for a value: the guard of the session's chip applied, so that no
// value can shut the programming interface out.
#include <cstdint>

class ProgrammingSession;

std::uint8_t FuseValueWritten(const ProgrammingSession& session, std::uint8_t value, int fuse);
