// Every outcome and the exit status pelorix-cli ends with for it, as scripts test them: 2 for
// what the command line names that cannot be used (a port, a file, the arguments), 1 for an
// operation that did not succeed, 0 for done. The numbers of the outcomes are for keeps: a
// production log may hold them.
#include <gtest/gtest.h>

#include <set>

#include "cli/ExitStatus.h"

namespace {

TEST(ExitStatusFor, EveryOutcomeHasItsStatusAndItsNumberForKeeps)
{
    const struct {
        Outcome Code;
        int Number;
        int Status;
    } table[] = {
        {Outcome::Done, 0, ExitSuccess},
        {Outcome::Stopped, 1, ExitOperationFailed},
        {Outcome::PortMissing, 2, ExitUsageError},
        {Outcome::PermissionDenied, 3, ExitUsageError},
        {Outcome::PortBusy, 4, ExitUsageError},
        {Outcome::PortNotOpened, 5, ExitUsageError},
        {Outcome::UsbError, 6, ExitUsageError},
        {Outcome::LineFailed, 7, ExitOperationFailed},
        {Outcome::NoEcho, 8, ExitOperationFailed},
        {Outcome::ChipBusyTooLong, 9, ExitOperationFailed},
        {Outcome::NotSupported, 10, ExitOperationFailed},
        {Outcome::WrittenNotTaken, 11, ExitOperationFailed},
        {Outcome::VerifyMismatch, 12, ExitOperationFailed},
        {Outcome::SignatureMismatch, 13, ExitOperationFailed},
        {Outcome::BlankCheckFailed, 14, ExitOperationFailed},
        {Outcome::ReadFailed, 15, ExitOperationFailed},
        {Outcome::WriteFailed, 16, ExitOperationFailed},
        {Outcome::EraseFailed, 17, ExitOperationFailed},
        {Outcome::FileUnreadable, 18, ExitUsageError},
        {Outcome::FileMalformed, 19, ExitOperationFailed},
        {Outcome::FileNotWritten, 20, ExitUsageError},
        {Outcome::UsageError, 21, ExitUsageError},
        {Outcome::ResetMayBeHeld, 22, ExitOperationFailed},
        {Outcome::UnexpectedError, 23, ExitUsageError},
        {Outcome::SerialsExhausted, 24, ExitOperationFailed},
        {Outcome::ChipsFailed, 25, ExitOperationFailed},
        {Outcome::ChipLocked, 26, ExitOperationFailed},
        {Outcome::NvmFailed, 27, ExitOperationFailed},
    };
    std::set<int> numbers;
    for (const auto& row : table) {
        EXPECT_EQ(static_cast<int>(row.Code), row.Number) << "an outcome's number changed";
        EXPECT_TRUE(numbers.insert(static_cast<int>(row.Code)).second) << "two outcomes share " << row.Number;
        EXPECT_EQ(ExitStatusFor(row.Code), row.Status) << "outcome " << row.Number;
    }
}

}  // namespace
