/*
 * Hands the arguments to the shared runner and returns its result.
 */
#include "TestMain.h"

int main(int argc, char** argv)
{
    return RunAllTestsWithPrivateRuntimeFolder(argc, argv);
}
