#pragma once
// The commands that talk to the chip, each over the same command sequences and instructions
// the window uses; the device is selected and the images are loaded before they run.
#include "cli/CliArguments.h"
#include "cli/CliHost.h"
#include "cli/CliOutput.h"

// A fuse asked for that the device has not (an extended fuse on a chip with two, osccfg on a classic part).
inline constexpr const char* NoSuchFuseMessage = "This device has no such fuse";

// Runs args.Command and gives its outcome; success texts go to stdout, failures to stderr.
Outcome RunChipCommand(const CliArguments& args, CliHost& host, const CliOutput& output);
