#include <gtest/gtest.h>

#include "test_support.h"

namespace {

class ResetState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { lumivex::testing::ResetCoreState(); }
    void OnTestEnd(const ::testing::TestInfo&) override { lumivex::testing::ResetCoreState(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "fast";
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetState);
    return RUN_ALL_TESTS();
}
