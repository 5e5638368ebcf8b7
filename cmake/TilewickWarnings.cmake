# Warnings as errors for our own targets; call on every target we define.
function(tilewick_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror
    -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
    -Wno-error=deprecated-declarations
    # GCC 12 with optimisation reports false restrict, null-dereference and
    # maybe-uninitialized hits inside the standard library (std::set moved
    # through std::variant) and nlohmann::json; keep them visible but not
    # fatal in the optimised builds.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-Wno-error=restrict
      -Wno-error=null-dereference -Wno-error=maybe-uninitialized>)
endfunction()
