# Points every automoc target in the tree at a moc that skips the compiler's
# own include folders (see moc_without_system_includes.sh.in). Call once,
# after the last target is defined.
function(pelloria_use_lean_moc)
    get_target_property(real_moc Qt6::moc IMPORTED_LOCATION)
    if(NOT real_moc OR NOT CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES OR CMAKE_HOST_WIN32)
        return()
    endif()
    set(patterns "")
    foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
        list(APPEND patterns "\"-I${dir}\"")
    endforeach()
    list(JOIN patterns "|" PELLORIA_MOC_DROPPED)
    set(PELLORIA_MOC_REAL "${real_moc}")
    set(wrapper "${CMAKE_BINARY_DIR}/moc_without_system_includes.sh")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/moc_without_system_includes.sh.in" "${wrapper}"
        @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)

    set(folders "${PROJECT_SOURCE_DIR}")
    while(folders)
        list(POP_FRONT folders folder)
        get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(automoc ${target} AUTOMOC)
            if(automoc)
                set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${wrapper}")
            endif()
        endforeach()
        get_property(children DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${children})
    endwhile()
endfunction()
