#pragma once
// The command sequences of the toolbar, free of any window: the main window's handlers and the
// command-line front end run them over a ProgrammerHost and turn the outcome into the one
// message. They work on the host's session: its device record and its images.
#include <string>

#include "link/ProgrammerHost.h"

struct CommandOutcome {
    // English text of the message to show (to be translated, section "Default"); empty for none.
    std::string Message;
    bool Succeeded = false;
    // True when the images were changed and the views should be redrawn.
    bool ImagesChanged = false;
};

CommandOutcome ReadCommand(ProgrammerHost& host);
CommandOutcome VerifyCommand(ProgrammerHost& host);
CommandOutcome BlankCheckCommand(ProgrammerHost& host);
CommandOutcome DeviceEraseCommand(ProgrammerHost& host);
CommandOutcome ProgramCommand(ProgrammerHost& host);
