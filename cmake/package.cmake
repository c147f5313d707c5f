# The Debian package of the programs: `cpack -G DEB` in the build folder
# (scripts/package) packs what `cmake --install` installs, stripped, under
# /usr, with the shared libraries it needs found by dpkg-shlibdeps.
set(KESTRL4_MAINTAINER "kestrl4 maintainers <kestrl4@example.org>" CACHE STRING
    "The Maintainer of the Debian package")

set(CPACK_PACKAGE_NAME kestrl4)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KESTRL4_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "name file maintenance for Tavrel genealogy databases")
# Lines as Debian's control file wants them, under 80 columns; cpack
# indents them and turns the empty line into a paragraph break.
set(CPACK_PACKAGE_DESCRIPTION [=[
Corrects the spelling of the names in the name file (NAME2.DAT) of a
Tavrel database, merges duplicates into the right name and deletes names,
keeping every reference of the individuals (INDIV2.DAT) and marriages
(MARR2.DAT) sound.

kestrl4a and kestrl4b are the interactive programs, for a terminal of 80
by 25; kestrl4 is a companion command-line tool that lists, checks, backs
up and restores a database, finds names that are probably one name, and
makes a file of edits exactly as the programs would.]=])
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KESTRL4_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian's copyright file, in its machine-readable form, with the licence
# of LICENSE: each line indented by one blank, an empty one as " .".
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE kestrl4_license_lines)
list(GET kestrl4_license_lines 2 kestrl4_copyright_line)
string(REGEX REPLACE "^Copyright \\(c\\) " "" kestrl4_copyright "${kestrl4_copyright_line}")
list(REMOVE_AT kestrl4_license_lines 0 1 2 3)
set(kestrl4_license_text "")
foreach(line IN LISTS kestrl4_license_lines)
  if(line STREQUAL "")
    string(APPEND kestrl4_license_text " .\n")
  else()
    string(APPEND kestrl4_license_text " ${line}\n")
  endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: kestrl4\n"
     "\n"
     "Files: *\n"
     "Copyright: ${kestrl4_copyright}\n"
     "License: MIT\n"
     "${kestrl4_license_text}"
     "\n"
     "Files: names/data/surnames.txt names/data/given.txt\n"
     "Copyright: none (the 1990 US census name lists, a work of the US government);\n"
     " the English first-name lists of the stdlib project\n"
     "License: public-domain and PDDL-1.0 or CC0-1.0\n"
     " The census lists are in the public domain. The stdlib name lists are under\n"
     " the Open Data Commons Public Domain Dedication and License 1.0 and CC0 1.0.\n"
     " See known-names.md beside this file.\n"
     "\n"
     "Files: names/data/places.txt\n"
     "Copyright: GeoNames (geonames.org)\n"
     "License: CC-BY-4.0\n"
     " Place names from GeoNames, under the Creative Commons Attribution 4.0\n"
     " licence. See known-names.md beside this file.\n")
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)
