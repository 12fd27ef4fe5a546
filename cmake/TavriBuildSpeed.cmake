# Settings that make a build quicker without changing what it builds.

# lld links in a fraction of the time of the default linker, which matters
# most for the sanitised build's many test programs, each linking the
# program's large static core with its debug information. TAVRI_LINKER=default
# keeps the compiler's own choice.
set(TAVRI_LINKER "lld" CACHE STRING "Linker to use when installed: lld or default")
if(TAVRI_LINKER STREQUAL "lld")
    find_program(TAVRI_LLD NAMES ld.lld)
    if(TAVRI_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()
