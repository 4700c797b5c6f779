# In a build with AddressSanitizer, every program waits at exit for the threads that Qt is still
# ending, before the leak check looks (tools/WaitForThreadsAtExit.cpp says why).
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
    set(PELOX_LEAK_CHECK ON)
else()
    set(PELOX_LEAK_CHECK OFF)
    return()
endif()

add_library(pelox_wait_for_threads_at_exit OBJECT
    ${PROJECT_SOURCE_DIR}/tools/WaitForThreadsAtExit.cpp)
target_link_libraries(pelox_wait_for_threads_at_exit PRIVATE pelox_warnings)

# Called once every program is declared.
function(pelox_wait_for_threads_in dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_link_libraries(${target} PRIVATE pelox_wait_for_threads_at_exit)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        pelox_wait_for_threads_in(${subdir})
    endforeach()
endfunction()
