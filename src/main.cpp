/*
 * Program entry point: hands the arguments to runGlintwell and returns its exit code.
 */
#include "shell/App.h"

int main(int argc, char **argv)
{
    return runGlintwell(argc, argv);
}
