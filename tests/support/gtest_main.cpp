// The unit test programs' entry point: GoogleTest's own, except that a run in which every case
// skipped ends with skipped_exit_code. A Windows build runs each program as one CTest test, and
// CTest has no outcome for a skip other than the exit code that the test names as one.
#include <gtest/gtest.h>

namespace {

constexpr int skipped_exit_code = 77;

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int outcome = RUN_ALL_TESTS();
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    if (outcome == 0 && run.successful_test_count() == 0 && run.skipped_test_count() > 0)
        return skipped_exit_code;
    return outcome;
}
