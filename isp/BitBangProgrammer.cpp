#include "isp/BitBangProgrammer.h"

#include "chip/ProgrammingSession.h"

BitBangProgrammer::BitBangProgrammer(ProgrammingSession& session, TSerialLine& line, Clock* clock)
    : Session(session), Bits(line, clock), Isp(session, Bits) {
    Session.UseChipAccess(&Isp);
}

BitBangProgrammer::~BitBangProgrammer() {
    // Whatever ended the session's use, the chip is let go before the channel goes.
    Bits.Leave();
    if (Session.HasChipAccess() && &Session.Chip() == &Isp) Session.UseChipAccess(nullptr);
}
