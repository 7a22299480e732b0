#pragma once
// How pelorix-cli ends a command the chip did not go through with: by its own message, or by
// "Stopped" when a stop (SIGINT, SIGTERM) cut it short. A stopped command fails the way the
// interrupted step fails (a fuse that "could not be written"), and that would blame the chip for
// what the user asked for. Whether it was stopped is decided in commands/ (StoppedWins), as for
// the window.
#include <string>

#include "chip/Outcome.h"
#include "cli/CliHost.h"
#include "cli/CliOutput.h"
#include "commands/ChipChanges.h"

// Writes text, already translated, or when a stop was asked for the words of a stop with what
// reached the chip (chip), and gives code, or Stopped.
Outcome FailChipCommand(CliHost& host, const CliOutput& output, const std::string& text, Outcome code,
                        const ChipChanges& chip = {});
