#pragma once
// The commands that talk to the chip, each over the same command sequences and instructions
// the window uses; the device is selected and the images are loaded before they run.
#include "cli/CliArguments.h"
#include "cli/CliHost.h"
#include "cli/CliOutput.h"

// Runs args.Command and gives its outcome; success texts go to stdout, failures to stderr.
Outcome RunChipCommand(const CliArguments& args, CliHost& host, const CliOutput& output);
