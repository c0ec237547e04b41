# Every outside library comes from the system's packages (tools/install-deps installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(ZLIB     REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(JSONCPP  REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(PNG      REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG     REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(MINIZIP  REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(AGG      REQUIRED IMPORTED_TARGET libagg)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(CURL     REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(OPENSSL  REQUIRED IMPORTED_TARGET openssl)
pkg_check_modules(GTK3     REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(GIO      REQUIRED IMPORTED_TARGET gio-2.0)
# The GTK backend reads window classes and sends test input through the X server.
pkg_check_modules(XTST     REQUIRED IMPORTED_TARGET xtst x11)
pkg_check_modules(ISAL     REQUIRED IMPORTED_TARGET libisal)
# The web bar's page view, and the keyring that keeps the sign-in password.
pkg_check_modules(WEBKIT   REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(HTTPLIB  IMPORTED_TARGET cpp-httplib)

# AGG's FreeType font engine ships as a static library without a pkg-config file.
find_library(AGG_FONT_FREETYPE_LIB NAMES aggfontfreetype_pic aggfontfreetype REQUIRED)
add_library(td_agg_freetype INTERFACE)
target_link_libraries(td_agg_freetype INTERFACE ${AGG_FONT_FREETYPE_LIB} PkgConfig::AGG PkgConfig::FREETYPE)

if(TD_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
