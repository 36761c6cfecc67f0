// The hardening tests. The same executable is also the child process that the
// interrupted-save test kills: with --save-loop it saves files until it is killed.

#include "SaveLoop.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], varnex::hardening::kSaveLoopArgument) == 0)
        return varnex::hardening::RunSaveLoop(QString::fromLocal8Bit(argv[2]), 1, 30);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
