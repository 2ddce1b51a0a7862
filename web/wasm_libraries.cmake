# The libraries of the web pages' build (the "wasm" preset): MPFR over
# mini-gmp in one archive, as web/wasm_deps.sh builds it, and the header-only
# libraries seen through the same prefix; no window, no disk, no libattr.
# The C++ library's missing pieces come from web/wasm/wasm_shims.h, included
# before every source, and exceptions are caught (emscripten's default
# ignores them).
find_path(MPFR_INCLUDE_DIR mpfr.h REQUIRED)
find_library(MPFR_LIBRARY NAMES libmpfr.a REQUIRED)
add_library(pairstat_mpfr INTERFACE)
target_include_directories(pairstat_mpfr SYSTEM INTERFACE ${MPFR_INCLUDE_DIR})
target_link_libraries(pairstat_mpfr INTERFACE ${MPFR_LIBRARY})
add_library(Boost::headers INTERFACE IMPORTED)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set(PAIRSTAT_WINDOW OFF)
add_compile_options(-fexceptions "SHELL:-include ${PROJECT_SOURCE_DIR}/web/wasm/wasm_shims.h")
add_link_options(-fexceptions)
