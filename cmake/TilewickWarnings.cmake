# Warnings as errors for our own targets; call on every target we define.
function(tilewick_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror
    -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
    -Wno-error=deprecated-declarations
    # GCC 12 with optimisation takes std::string's operator+ for a copy between
    # overlapping bytes (GCC bug 105329); it reports nothing else.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<NOT:$<CONFIG:Debug>>>:-Wno-restrict>)
endfunction()
