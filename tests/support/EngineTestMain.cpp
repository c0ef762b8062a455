#include <gtest/gtest.h>

// The engine needs no message thread and touches no files: plain GoogleTest.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
