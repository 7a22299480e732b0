#include "hexfile/ElfReadMessage.h"

#include "hexfile/HexReadMessage.h"

const char* ElfReadFailureMessage(ElfReadProblem problem)
{
    switch (problem) {
    case ElfReadProblem::None: return nullptr;
    case ElfReadProblem::CannotOpen: return HexFileOpenErrorMessage;
    case ElfReadProblem::NotElf: return NotElfMessage;
    case ElfReadProblem::Not32Bit: return ElfNot32BitMessage;
    case ElfReadProblem::NotAvr: return ElfNotAvrMessage;
    case ElfReadProblem::Damaged: return ElfDamagedMessage;
    case ElfReadProblem::NoContents: return ElfNoContentsMessage;
    }
    return ElfDamagedMessage;
}
