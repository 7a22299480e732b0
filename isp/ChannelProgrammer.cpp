#include "isp/ChannelProgrammer.h"

#include "chip/ProgrammingSession.h"

ChannelProgrammer::ChannelProgrammer(ProgrammingSession& session, std::unique_ptr<IspChannel> channel,
                                     std::function<std::vector<std::string>(IspChannel&)> notes)
    : Session(session), Channel(std::move(channel)), Isp(session, *Channel), TellNotes(std::move(notes)) {
    Session.UseChipAccess(&Isp);
}

ChannelProgrammer::~ChannelProgrammer() {
    // Whatever ended the session's use, the chip and the programmer are let go before they go.
    Channel->Close();
    if (Session.HasChipAccess() && &Session.Chip() == &Isp) Session.UseChipAccess(nullptr);
}
