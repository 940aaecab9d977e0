/*
 * Runs hostMain without a start hook; its result becomes the exit code.
 */
#include "host_main.h"

int main(int argc, char *argv[])
{
    return hostMain(argc, argv);
}
