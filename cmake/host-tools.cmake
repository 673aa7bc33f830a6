# The host-side tools (tools/) are a project of their own, built with the
# host's compiler, since this project's compiler makes Windows images.
include(ExternalProject)

set(SXE_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
set(SXE_MKPACKAGE ${SXE_HOST_TOOLS_DIR}/mkpackage/mkpackage)

ExternalProject_Add(host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools
    BINARY_DIR ${SXE_HOST_TOOLS_DIR}
    CMAKE_ARGS
        -DCMAKE_BUILD_TYPE=Release
        -DSXE_LAUNCHER_IMAGE=$<TARGET_FILE:launcher>
        -DSXE_INFLATER_IMAGE=$<TARGET_FILE:inflater>
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${SXE_MKPACKAGE})

# sxe_add_package(TARGET OUTPUT file ARGS mkpackage-arguments... [DEPENDS files-or-targets...])
# Makes the package OUTPUT with mkpackage at build time ("-o OUTPUT" is
# added); it is remade when the launcher, the inflater or a DEPENDS changes.
function(sxe_add_package target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT" "ARGS;DEPENDS")
    add_custom_command(OUTPUT ${arg_OUTPUT}
        COMMAND ${SXE_MKPACKAGE} ${arg_ARGS} -o ${arg_OUTPUT}
        DEPENDS host_tools launcher inflater ${SXE_MKPACKAGE} ${arg_DEPENDS}
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${arg_OUTPUT})
endfunction()
