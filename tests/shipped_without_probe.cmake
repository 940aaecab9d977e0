# The shipped program (the Pelloria executable and the libraries it loads)
# holds none of the benchmarks' measurements: they live in bench_probe. Run by
# ctest as host.shipped_without_probe with -DFILES=<file;file;...>.
foreach(file IN LISTS FILES)
    file(STRINGS "${file}" found REGEX "PELLORIA_PROBE|PELLORIA_REPORT_FIRST_FRAME|BenchProbe|probe-first-frame")
    if(found)
        list(REMOVE_DUPLICATES found)
        list(SUBLIST found 0 4 first)
        message(FATAL_ERROR "${file} holds measuring code of the benchmarks: ${first}")
    endif()
    message(STATUS "${file}: no probe")
endforeach()
