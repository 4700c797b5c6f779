# The Windows programs' resources (packaging/windows/resources): a manifest (asInvoker,
# longPathAware, the Windows versions from 7 to 11, per-monitor DPI as Qt sets it), the version
# information with a German description, and the program's icon, made from
# packaging/pelox-ausgabe.svg by ImageMagick when it is there (the cross build's test packages
# have it); without it the programs have no icon, and configure says so.
enable_language(RC)

set(pelox_rc_dir ${PROJECT_BINARY_DIR}/packaging/resources)
set(pelox_icon_svg ${PROJECT_SOURCE_DIR}/packaging/pelox-ausgabe.svg)
set(pelox_icon ${pelox_rc_dir}/pelox-ausgabe.ico)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${pelox_icon_svg})
# On a Windows host convert.exe is the system's file system converter: only ImageMagick 7's name.
if(CMAKE_HOST_WIN32)
    find_program(PELOX_MAGICK NAMES magick)
else()
    find_program(PELOX_MAGICK NAMES magick convert)
endif()
if(PELOX_MAGICK)
    file(MAKE_DIRECTORY ${pelox_rc_dir})
    if(${pelox_icon_svg} IS_NEWER_THAN ${pelox_icon})
        execute_process(COMMAND ${PELOX_MAGICK} -background none ${pelox_icon_svg}
            -define icon:auto-resize=256,48,32,16 ${pelox_icon} RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "${PELOX_MAGICK} could not make ${pelox_icon}")
        endif()
    endif()
else()
    message(STATUS "No ImageMagick (magick or convert): the Windows programs get no icon")
endif()

string(REPLACE "." "," pelox_version_commas "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")

# pelox_windows_resources(target description): the resources of target's .exe.
function(pelox_windows_resources target description)
    set(PELOX_RC_NAME ${target})
    set(PELOX_RC_DESCRIPTION "${description}")
    set(PELOX_RC_VERSION_COMMAS ${pelox_version_commas})
    set(PELOX_RC_MANIFEST ${pelox_rc_dir}/${target}.manifest)
    set(PELOX_RC_ICON_FILE ${pelox_icon})
    set(templates ${PROJECT_SOURCE_DIR}/packaging/windows/resources)
    configure_file(${templates}/program.manifest.in ${PELOX_RC_MANIFEST} @ONLY)
    configure_file(${templates}/program.rc.in ${pelox_rc_dir}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${pelox_rc_dir}/${target}.rc)
    set_property(SOURCE ${pelox_rc_dir}/${target}.rc TARGET_DIRECTORY ${target} APPEND PROPERTY
        OBJECT_DEPENDS ${PELOX_RC_MANIFEST} ${pelox_icon})
    if(PELOX_MAGICK)
        set_property(SOURCE ${pelox_rc_dir}/${target}.rc TARGET_DIRECTORY ${target} APPEND
            PROPERTY COMPILE_DEFINITIONS PELOX_RC_ICON)
    endif()
    if(MSVC) # the manifest is the resource's; the linker would add a second one
        target_link_options(${target} PRIVATE /MANIFEST:NO)
    endif()
endfunction()
