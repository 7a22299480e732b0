#pragma once
// The command sequences of the toolbar, free of any window: the main window's handlers and the
// command-line front end run them over a ProgrammerHost and turn the outcome into the one
// message. They work on the host's session: its device record and its images.
// Each outcome is Finished: a stopped command ends in "Stopped".
#include "commands/CommandOutcome.h"
#include "commands/ProgrammerHost.h"

CommandOutcome ReadCommand(ProgrammerHost& host);
CommandOutcome VerifyCommand(ProgrammerHost& host);
CommandOutcome BlankCheckCommand(ProgrammerHost& host);
CommandOutcome DeviceEraseCommand(ProgrammerHost& host);
CommandOutcome ProgramCommand(ProgrammerHost& host);
