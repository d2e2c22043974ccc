# The Debian package of the program: `make package` builds it from a Release build with CPack.
# It holds the program folder under /usr/lib/morvia (every file of it, the links data.dll and
# liblz4.dll to the system's libraries included), a command in /usr/bin for every program of
# the folder, the menu entries and icons, and the documents Debian asks of every package.
set(MORVIA_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)

# Debian's documents: the copyright file, the changelog (compressed as Debian wants: gzip -9n),
# the manual pages in English and Chinese, and the lintian overrides the folder's design names need.
function(morvia_gzip source output)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${name} for the package")
endfunction()
set(MORVIA_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
morvia_gzip(${MORVIA_PACKAGING}/changelog ${MORVIA_CHANGELOG_GZ})
# The manual pages carry the project's version: each is configured from its .1.in first. The
# English ones are packaging/*.1.in, the Chinese ones packaging/zh_CN/*.1.in.
function(morvia_manpages folder section)
  file(GLOB sources ${PROJECT_SOURCE_DIR}/${folder}/*.1.in)
  set(pages)
  foreach(page ${sources})
    get_filename_component(name ${page} NAME_WLE)
    configure_file(${page} ${CMAKE_BINARY_DIR}/${folder}/${name} @ONLY)
    morvia_gzip(${CMAKE_BINARY_DIR}/${folder}/${name} ${CMAKE_BINARY_DIR}/${folder}/${name}.gz)
    list(APPEND pages ${CMAKE_BINARY_DIR}/${folder}/${name}.gz)
  endforeach()
  install(FILES ${pages} DESTINATION ${section})
  set(MORVIA_MANPAGES ${MORVIA_MANPAGES} ${pages} PARENT_SCOPE)
endfunction()
set(MORVIA_MANPAGES)
morvia_manpages(packaging share/man/man1)
morvia_manpages(packaging/zh_CN share/man/zh_CN/man1)
add_custom_target(package_docs ALL DEPENDS ${MORVIA_CHANGELOG_GZ} ${MORVIA_MANPAGES})
install(FILES ${MORVIA_PACKAGING}/copyright ${MORVIA_CHANGELOG_GZ} DESTINATION share/doc/morvia)
install(FILES ${MORVIA_PACKAGING}/lintian-overrides DESTINATION share/lintian/overrides
  RENAME morvia)
# Marks the folder as installed, so that no program ever writes it, root's included: each user's
# own bank and backups go to her data folder (platform/DataFolder.h). The marker names the folder
# it was installed as: a copy of the folder elsewhere (a teacher's in her home) is portable.
install(CODE [[
  file(WRITE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/morvia/installed-by-package"
    "${CMAKE_INSTALL_PREFIX}/lib/morvia\n"
    "This folder was installed by the morvia package and is never written by Morvia. Each\n"
    "user's own question bank, its backups and the practice records live in\n"
    "$XDG_DATA_HOME/morvia (~/.local/share/morvia when that variable is unset).\n")
]])

# The AppStream metadata that software centres show: its releases are the changelog's entries
# (version and date), newest first, so that the two never disagree.
set(MORVIA_APPSTREAM_ID org.morvia.morvia)
set(MORVIA_SCREENSHOTS https://morvia.org/screenshots)
# <release> elements for every entry of a Debian changelog: its version, and its date as
# YYYY-MM-DD from the trailer line (" -- name <mail>  Sat, 12 Dec 2026 12:00:00 +0000").
function(morvia_appstream_releases changelog out)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(releases)
  file(STRINGS ${changelog} lines REGEX "^morvia \\(|^ -- ")
  foreach(line IN LISTS lines)
    if(line MATCHES "^morvia \\(([^)]+)\\)")
      set(version ${CMAKE_MATCH_1})
    elseif(version AND line MATCHES ", +([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
      set(year ${CMAKE_MATCH_3})
      math(EXPR day "${CMAKE_MATCH_1}")
      list(FIND months ${CMAKE_MATCH_2} month)
      math(EXPR month "${month} + 1")
      if(month EQUAL 0)
        message(FATAL_ERROR "${changelog}: no month in '${line}'")
      endif()
      foreach(part month day)
        if(${part} LESS 10)
          set(${part} 0${${part}})
        endif()
      endforeach()
      list(APPEND releases "<release version=\"${version}\" date=\"${year}-${month}-${day}\"/>")
      unset(version)
    endif()
  endforeach()
  if(NOT releases)
    message(FATAL_ERROR "${changelog} holds no entry with a version and a date")
  endif()
  list(JOIN releases "\n    " releases)
  set(${out} "    ${releases}" PARENT_SCOPE)
endfunction()
morvia_appstream_releases(${MORVIA_PACKAGING}/changelog MORVIA_APPSTREAM_RELEASES)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MORVIA_PACKAGING}/changelog)
configure_file(${MORVIA_PACKAGING}/morvia.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/${MORVIA_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${MORVIA_APPSTREAM_ID}.metainfo.xml
  DESTINATION share/metainfo)

# Runs after every other install rule: strips the folder's binaries when asked (cmake --install
# --strip, CPack), and gives every program of the folder a command in bin/ unless a rule has
# installed a launcher of that name already: a relative link, so that the program still finds
# its folder through /proc/self/exe wherever the tree lies.
install(CODE "set(MORVIA_STRIP \"${CMAKE_STRIP}\")")
install(CODE [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(GLOB entries LIST_DIRECTORIES false "${root}/lib/morvia/*")
  foreach(path IN LISTS entries)
    if(IS_SYMLINK "${path}")
      continue()
    endif()
    file(READ "${path}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      continue()
    endif()
    if(CMAKE_INSTALL_DO_STRIP AND MORVIA_STRIP)
      execute_process(COMMAND "${MORVIA_STRIP}" --strip-unneeded --remove-section=.comment
                              --remove-section=.note "${path}" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "strip failed on ${path}")
      endif()
    endif()
    get_filename_component(name "${path}" NAME)
    if(name MATCHES "\\.")
      continue()  # a library of the folder (gscellpro.ocx), not a program
    endif()
    if(NOT EXISTS "${root}/bin/${name}" AND NOT IS_SYMLINK "${root}/bin/${name}")
      file(MAKE_DIRECTORY "${root}/bin")
      file(CREATE_LINK "../lib/morvia/${name}" "${root}/bin/${name}" SYMBOLIC)
      message(STATUS "Installing: ${root}/bin/${name} -> ../lib/morvia/${name}")
    endif()
  endforeach()
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvia)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Morvia")
set(CPACK_PACKAGE_CONTACT "Morvia developers <developers@morvia.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arithmetic practice sheets for primary-school pupils")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Morvia (口算练习) makes printable practice sheets of 100 to 1000 questions:
addition, subtraction, multiplication and division with two to four operands
within 20, 50, 100 or 500, drawn at random from an encrypted question bank.
It shows the sheet in its window, fills in or clears the answer key, and
prints with page numbers to any printer or to a PDF file. In its practice
window a pupil answers on screen and is marked at once; his mistakes come back
until they are learnt, and a chart shows his progress. The windows are in
Chinese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://morvia.org")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Depends: what the binaries link (dpkg-shlibdeps: libc, libstdc++, Qt 6 widgets and print
# support, OpenSSL), and what they load or use without linking it: data.dll and liblz4.dll are
# links to SQLCipher and LZ4, Qt needs its platform plugins to open a window and its own Chinese
# translation, the sheet is drawn in WenQuanYi Micro Hei, and morvia-admin export-sheet and the
# practice window's mistakes sheet join and check their PDF parts with poppler's pdfunite and
# pdfinfo.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(CONCAT CPACK_DEBIAN_PACKAGE_DEPENDS
  "libsqlcipher0, liblz4-1, qt6-qpa-plugins, qt6-translations-l10n, fonts-wqy-microhei, "
  "poppler-utils")
set(CPACK_STRIP_FILES TRUE)
# CPack would call ldconfig from postinst and postrm because the sheet control is a shared object
# under /usr/lib; it is no system library (its folder is not in the loader's path), so the package
# brings its own scripts, which have nothing to do.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${MORVIA_PACKAGING}/maintainer/postinst
  ${MORVIA_PACKAGING}/maintainer/postrm)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")
include(CPack)
