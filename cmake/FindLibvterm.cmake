# libvterm, through pkg-config, as the target PkgConfig::VTERM. A find module
# of its own so that CMAKE_DISABLE_FIND_PACKAGE_Libvterm can hide it, as
# CMAKE_DISABLE_FIND_PACKAGE_GTest hides GoogleTest.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Libvterm REQUIRED_VARS VTERM_LINK_LIBRARIES VERSION_VAR VTERM_VERSION)
