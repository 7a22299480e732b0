#pragma once
// Stopping pelorix-cli from outside: SIGINT (Ctrl+C) and SIGTERM ask the running command to
// stop at the next byte, as the window's Stop button does, so that the chip is let out of
// reset and the port closed before the program ends. Nothing but a flag is touched in the
// handler.
void InstallStopSignals();
// True once SIGINT or SIGTERM has arrived.
bool StopSignalled();
