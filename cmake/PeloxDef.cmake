# Module-definition files for the Windows card libraries. A library made for the cards exports
# its __stdcall entry points under their plain names; the compiler's own names for them on
# 32-bit Windows are Name@N, N the bytes of the arguments.
set(PELOX_ENTRY_POINT_BYTES
    Pelox_GetApiVersion:0 Pelox_GetPhysicalDevices:0 Pelox_OpenDevice:8 Pelox_StopFrame:4
    Pelox_CloseDevice:4 Pelox_WaitForBuffer:16 Pelox_SendFrame:24)

# pelox_def_file(OUT [DECORATED] [CDECL] [OMIT entry] [EXTRA name ...]): DECORATED exports _Name@N
# instead of Name, as an undecorated-by-nobody DLL does; CDECL for entry points built wrongly as
# cdecl functions, whose own names are plain; OMIT leaves one entry point out; EXTRA adds further
# (cdecl) functions under their own names.
function(pelox_def_file out)
    cmake_parse_arguments(D "DECORATED;CDECL" "OMIT" "EXTRA" ${ARGN})
    set(text "EXPORTS\n")
    foreach(pair IN LISTS PELOX_ENTRY_POINT_BYTES)
        string(REPLACE ":" ";" pair "${pair}")
        list(GET pair 0 name)
        list(GET pair 1 bytes)
        if(name STREQUAL "${D_OMIT}")
            continue()
        endif()
        set(internal ${name})
        if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT D_CDECL)
            set(internal ${name}@${bytes})
        endif()
        set(exported ${name})
        if(D_DECORATED)
            set(exported _${name}@${bytes})
        endif()
        string(APPEND text "    ${exported}=${internal}\n")
    endforeach()
    foreach(extra IN LISTS D_EXTRA)
        string(APPEND text "    ${extra}\n")
    endforeach()
    file(CONFIGURE OUTPUT ${out} CONTENT "${text}")
endfunction()
