// The application as the benchmarks launch it: the shipped executable's start
// (hostMain) with the measurements of bench_probe.h switched on by the
// launch's environment.
#include "bench_probe.h"
#include "host_main.h"

int main(int argc, char *argv[])
{
    return hostMain(argc, argv, &BenchProbe::startIfAsked);
}
