#include "tests/cli/NoRealSerialPorts.h"

#include <gtest/gtest.h>

namespace {

class NoRealSerialPorts final : public ::testing::Environment {
public:
    void SetUp() override { SetActiveSerialSyscalls(&InstalledSerialCalls()); }
    void TearDown() override { SetActiveSerialSyscalls(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new NoRealSerialPorts);

}  // namespace

RefusingSerialSyscalls& InstalledSerialCalls() {
    static RefusingSerialSyscalls calls;
    return calls;
}
