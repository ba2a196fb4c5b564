#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Each test starts from a freshly started program, with fatal errors thrown.
void ResetForTest() { lumivex::fixtures::ResetAllModuleState(&lumivex::fixtures::ThrowingFatalErrorSink); }

class ResetState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { ResetForTest(); }
    void OnTestEnd(const ::testing::TestInfo&) override { ResetForTest(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "fast";
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetState);
    return RUN_ALL_TESTS();
}
