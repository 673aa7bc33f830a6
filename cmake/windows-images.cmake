# Code that runs without the C run-time: no exceptions, no unwind tables,
# no stack probes or canaries that would call into a run-time library.
add_library(sxe_freestanding INTERFACE)
target_compile_options(sxe_freestanding INTERFACE
    -Os -ffreestanding -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-stack-protector -mno-stack-arg-probe
    -Wall -Wextra -Werror)

# Links TARGET as an image whose entry point is ENTRY (the decorated name,
# e.g. _LauncherImageEntry@0), with no C run-time start-up code and only the
# platform libraries named after it. The same sources give the same bytes.
function(sxe_freestanding_image target entry)
    target_link_libraries(${target} PRIVATE sxe_freestanding)
    target_link_options(${target} PRIVATE
        -nostdlib -s
        -Wl,-e,${entry}
        -Wl,--no-insert-timestamp
        -Wl,--dynamicbase -Wl,--nxcompat)
    target_link_libraries(${target} PRIVATE ${ARGN} gcc)
endfunction()
