# Installing like a Linux game: the manual pages, the AppStream file, the
# licence and the changelog (installed by `cmake --install` as well), and the
# Debian package that `make package` builds from the whole install tree.
#
# A new program installs itself beside its code with vantrok_install_program()
# and adds its manual page here with vantrok_man_page(); a system service also
# installs its unit (lib/systemd/system). The package takes everything
# installed, so nothing else needs to change for it.

find_program(GZIP gzip REQUIRED)

# Games go into games/ (/usr/games), other programs into bin/ or sbin/.
set(VANTROK_INSTALL_GAMESDIR games)

# vantrok_install_program(TARGET DESTINATION): installs the program; when
# stripped (the package) it also loses the compiler's notes, as Debian wants.
function(vantrok_install_program target destination)
  install(TARGETS ${target} RUNTIME DESTINATION ${destination})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endfunction()

# The files Debian wants compressed: gzip -9n (no name or time stamp, so that
# two builds give the same bytes).
function(vantrok_gzip source compressed)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${GZIP} -9 -n -c ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing ${compressed}")
endfunction()

set(VANTROK_DOC_FILES "")

# vantrok_man_page(TEMPLATE): a manual page NAME.SECTION.in of resources/,
# with @PROJECT_VERSION@ filled in, installed compressed into manSECTION.
function(vantrok_man_page template)
  get_filename_component(page ${template} NAME_WLE)
  string(REGEX REPLACE "^.*\\." "" section ${page})
  set(filled ${CMAKE_BINARY_DIR}/man/${page})
  configure_file(${template} ${filled} @ONLY)
  vantrok_gzip(${filled} ${filled}.gz)
  install(FILES ${filled}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  set(VANTROK_DOC_FILES ${VANTROK_DOC_FILES} ${filled}.gz PARENT_SCOPE)
endfunction()

# The version has one source, project(): the newest entry of the changelog
# and the newest release of the AppStream file must name it.
function(vantrok_check_version file regex)
  file(READ ${file} text)
  string(REGEX MATCH "${regex}" found "${text}")
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${file}: the newest version is '${CMAKE_MATCH_1}', the project's is "
                        "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
  endif()
endfunction()

set(VANTROK_APPSTREAM_ID org.example.vantrok.Vantrok)
set(VANTROK_METAINFO ${PROJECT_SOURCE_DIR}/resources/${VANTROK_APPSTREAM_ID}.metainfo.xml)
set(VANTROK_CHANGELOG ${PROJECT_SOURCE_DIR}/resources/changelog)
vantrok_check_version(${VANTROK_CHANGELOG} "^vantrok \\(([^)]*)\\)")
vantrok_check_version(${VANTROK_METAINFO} "<release version=\"([^\"]*)\"")

# The manual pages, one line a program.
vantrok_man_page(${PROJECT_SOURCE_DIR}/resources/vantrok.6.in)
vantrok_man_page(${PROJECT_SOURCE_DIR}/resources/vantrok-lobby.8.in)

# What software centres show.
install(FILES ${VANTROK_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The licence and the changelog, where Debian keeps them (the package's own
# name, not the project's).
set(VANTROK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vantrok)
vantrok_gzip(${VANTROK_CHANGELOG} ${CMAKE_BINARY_DIR}/doc/changelog.gz)
list(APPEND VANTROK_DOC_FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/doc ${CMAKE_BINARY_DIR}/man)
install(FILES ${PROJECT_SOURCE_DIR}/resources/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
  DESTINATION ${VANTROK_DOC_DIR})
add_custom_target(vantrok_docs ALL DEPENDS ${VANTROK_DOC_FILES})

# The Debian package: build/vantrok_<version>_<arch>.deb. Its dependencies
# are the libraries the programs link (dpkg-shlibdeps); the fonts the game
# asks fontconfig for are recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrok)
set(CPACK_PACKAGE_VENDOR "The Vantrok developers")
set(CPACK_PACKAGE_CONTACT "The Vantrok developers <dev@vantrok.example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://vantrok.example.org)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-fighter 2D fighting game")
# The long description, as it shows in the package's control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vantrok is a small 2D fighting game for two fighters, who step, jump, guard"
  "and strike with six attacks each on a scrolling stage."
  ""
  "Play one player against the computer, two players on one keyboard, or"
  "watch the computer play itself; or fight a friend over the network, smooth"
  "on a slow link thanks to rollback. Every fight is recorded and can be"
  "watched again with the hit boxes shown. Game pads are supported and each"
  "player's keys can be changed. The game speaks Chinese and English.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, fonts-wqy-microhei")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
