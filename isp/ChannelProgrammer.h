#pragma once
// A programmer made of an ISP channel of its own (a USBasp, an Arduino running the ISP sketch)
// and the ISP chip access over it, serving its session for the programmer's life.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chip/Programmer.h"
#include "isp/IspChannel.h"
#include "isp/IspChipAccess.h"

class ProgrammingSession;

class ChannelProgrammer final : public Programmer {
public:
    // notes: what --verbose says of what the channel chose (empty for nothing).
    ChannelProgrammer(ProgrammingSession& session, std::unique_ptr<IspChannel> channel,
                      std::function<std::vector<std::string>(IspChannel&)> notes = {});
    ~ChannelProgrammer() override;

    ChipAccess& Access() override { return Isp; }
    void LetGo() override { Channel->Close(); }
    std::vector<std::string> Notes() override { return TellNotes ? TellNotes(*Channel) : std::vector<std::string>{}; }

private:
    ProgrammingSession& Session;
    std::unique_ptr<IspChannel> Channel;
    IspChipAccess Isp;
    std::function<std::vector<std::string>(IspChannel&)> TellNotes;
};
