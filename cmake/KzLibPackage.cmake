# The library as a game maker installs it: every static library under kz_api
# gathered into one archive, libkzlib.a, with the public header kzlib.h, a
# CMake package (find_package(KzLib) gives KzLib::kzlib) and a pkg-config
# file (kzlib). The Debian libraries the archive calls are named from the
# link items of the library targets and found through pkg-config on the
# user's machine, so a new dependency of a subsystem needs no change here.
include(CMakePackageConfigHelpers)

# Walks the link items of a target: kz_ targets are followed, everything else
# is an outside dependency.
function(_kz_walk_link_items target)
  get_property(seen GLOBAL PROPERTY KZ_PACKAGE_SEEN)
  if(target IN_LIST seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY KZ_PACKAGE_SEEN ${target})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(items ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(items ${target} LINK_LIBRARIES)
    if(type STREQUAL "STATIC_LIBRARY")
      set_property(GLOBAL APPEND PROPERTY KZ_PACKAGE_ARCHIVES ${target})
    endif()
  endif()
  if(NOT items)
    return()
  endif()
  foreach(item IN LISTS items)
    if(item MATCHES "^kz_")
      _kz_walk_link_items(${item})
    else()
      set_property(GLOBAL APPEND PROPERTY KZ_PACKAGE_EXTERNALS ${item})
    endif()
  endforeach()
endfunction()

_kz_walk_link_items(kz_api)
get_property(KZ_PACKAGE_ARCHIVES GLOBAL PROPERTY KZ_PACKAGE_ARCHIVES)
get_property(KZ_PACKAGE_EXTERNALS GLOBAL PROPERTY KZ_PACKAGE_EXTERNALS)
list(REMOVE_DUPLICATES KZ_PACKAGE_EXTERNALS)

# Outside dependencies as pkg-config modules.
set(KZ_PACKAGE_MODULES)
foreach(item IN LISTS KZ_PACKAGE_EXTERNALS)
  if(item MATCHES "^PkgConfig::(.+)$")
    set(arguments "${__pkg_config_arguments_${CMAKE_MATCH_1}}")
    list(REMOVE_ITEM arguments REQUIRED QUIET IMPORTED_TARGET GLOBAL NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH)
    foreach(module IN LISTS arguments)
      string(REGEX REPLACE "[<>=].*$" "" module "${module}")
      list(APPEND KZ_PACKAGE_MODULES ${module})
    endforeach()
  elseif(item STREQUAL "PNG::PNG")
    list(APPEND KZ_PACKAGE_MODULES libpng)
  elseif(item STREQUAL "JPEG::JPEG")
    list(APPEND KZ_PACKAGE_MODULES libjpeg)
  elseif(item STREQUAL "ZLIB::ZLIB")
    list(APPEND KZ_PACKAGE_MODULES zlib)
  elseif(item STREQUAL "Threads::Threads")
    # The package asks for threads itself.
  else()
    message(FATAL_ERROR "The installed package does not know the dependency '${item}': "
                        "name its pkg-config module in cmake/KzLibPackage.cmake")
  endif()
endforeach()
list(REMOVE_DUPLICATES KZ_PACKAGE_MODULES)
list(SORT KZ_PACKAGE_MODULES)
# A sanitizer build's archive needs the sanitizer runtimes in every program.
string(REGEX MATCHALL "-fsanitize=[^ ]+" KZ_PACKAGE_LINK_OPTIONS "${CMAKE_CXX_FLAGS}")

set(KZ_PACKAGE_OBJECTS)
foreach(archive IN LISTS KZ_PACKAGE_ARCHIVES)
  list(APPEND KZ_PACKAGE_OBJECTS $<TARGET_OBJECTS:${archive}>)
endforeach()
add_library(kzlib STATIC ${KZ_PACKAGE_OBJECTS})
set_target_properties(kzlib PROPERTIES LINKER_LANGUAGE CXX)

string(REPLACE ";" " " KZ_PACKAGE_MODULES_SPACED "${KZ_PACKAGE_MODULES}")
string(REPLACE ";" " " KZ_PACKAGE_LINK_OPTIONS_SPACED "${KZ_PACKAGE_LINK_OPTIONS}")
set(KZ_PACKAGE_DIR ${PROJECT_BINARY_DIR}/package)
configure_file(${PROJECT_SOURCE_DIR}/cmake/KzLibConfig.cmake.in ${KZ_PACKAGE_DIR}/KzLibConfig.cmake @ONLY)
write_basic_package_version_file(${KZ_PACKAGE_DIR}/KzLibConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kzlib.pc.in ${KZ_PACKAGE_DIR}/kzlib.pc @ONLY)

install(TARGETS kzlib ARCHIVE DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/api/kzlib.h DESTINATION include)
install(FILES ${KZ_PACKAGE_DIR}/KzLibConfig.cmake ${KZ_PACKAGE_DIR}/KzLibConfigVersion.cmake
  DESTINATION lib/cmake/KzLib)
install(FILES ${KZ_PACKAGE_DIR}/kzlib.pc DESTINATION lib/pkgconfig)
