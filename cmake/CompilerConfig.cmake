# One place for compiler settings; every target links lumivex_compiler_config.
add_library(lumivex_compiler_config INTERFACE)

target_compile_options(lumivex_compiler_config INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)

if(LUMIVEX_WERROR)
  target_compile_options(lumivex_compiler_config INTERFACE -Werror)
endif()

if(LUMIVEX_SANITIZE)
  target_compile_options(lumivex_compiler_config INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # GCC 12's flow analysis under the sanitizers flags <regex> internals as maybe
  # uninitialised (a known false positive); it stays visible, only not fatal.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(lumivex_compiler_config INTERFACE -Wno-error=maybe-uninitialized)
  endif()
  target_link_options(lumivex_compiler_config INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# The page's fatal-error sink throws, so that an error ends the command and
# not the page: WebAssembly's own exceptions, in every file the throw passes.
# Debian's emscripten brings libc++ 13, which needs a little help with C++20.
# A double becomes an integer in one instruction (-mnontrapping-fptoint),
# not in a range check around one: a tenth of a slider step in the page.
if(EMSCRIPTEN)
  target_compile_options(lumivex_compiler_config INTERFACE -fwasm-exceptions -mnontrapping-fptoint
    "SHELL:-include ${PROJECT_SOURCE_DIR}/src/web/libcxx13_compat.h")
  target_link_options(lumivex_compiler_config INTERFACE -fwasm-exceptions)
endif()

# How the command line and the floor it is timed against (bench/) are
# linked. A save of a small map takes a few milliseconds, and loading the
# shared C++ runtime about half of one more; the command line carries it
# instead. (Windows builds link everything statically already; sanitizers
# want the shared runtime.)
function(lumivex_command_line_linking target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32 AND NOT LUMIVEX_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
