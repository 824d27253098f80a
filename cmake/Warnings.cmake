# The compiler's warnings for the project's own code (GoogleTest, Qt and the system's headers come
# from Debian's packages and are not compiled here). With -DPELLACORE_WERROR=ON every warning fails
# the build; scripts/build.sh and the builds of scripts/test.sh turn it on, so none is added unseen.
# windres takes none of these (src/win32/CMakeLists.txt clears them for the resources).
option(PELLACORE_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra)
if(PELLACORE_WERROR)
  add_compile_options(-Werror)
endif()
