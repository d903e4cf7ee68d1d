# Checks an installed Tagwell tree: libraries with their SONAME links, exactly
# the public headers, each of them complete (every header it includes is
# installed too), programs and the Designer plugin that find their libraries
# inside the tree, the help page, the desktop entry and its icon, the CMake
# package and the pkg-config files.
#
#   cmake -DPREFIX=... -DLIBDIR=lib -DVERSION=1.0.0 -DSOVERSION=1
#         -DMANIFEST=PublicHeaders.txt -DPROGRAMS="TagwellExplorer;tagwell"
#         [-DDESIGNER_PLUGIN=lib/.../designer/libTagwellDesignerPlugin.so]
#         -P CheckInstalledTree.cmake
#
# Also included by CheckDebianPackage.cmake, with PREFIX the unpacked /usr.
cmake_minimum_required(VERSION 3.25)

set(failures)

macro(fail text)
  list(APPEND failures "${text}")
endmacro()

macro(expect_file path)
  if(NOT EXISTS ${PREFIX}/${path} OR IS_DIRECTORY ${PREFIX}/${path})
    fail("missing ${path}")
  endif()
endmacro()

# The shared libraries an ELF file needs that are not found, and Tagwell's
# own libraries when they are found outside the tree.
macro(check_links path)
  execute_process(COMMAND ldd ${PREFIX}/${path} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    fail("ldd ${path} failed")
  endif()
  get_filename_component(real_prefix ${PREFIX} REALPATH)
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "not found")
      fail("${path}: ${line}")
    elseif(line MATCHES "(libTagwellControls|libPacetick|libLumaplot)[^ ]* => ([^ ]+)")
      get_filename_component(found ${CMAKE_MATCH_2} REALPATH)
      string(FIND "${found}" "${real_prefix}/" at)
      if(NOT at EQUAL 0)
        fail("${path} loads ${found}, outside ${PREFIX}")
      endif()
    endif()
  endforeach()
endmacro()

# ---- Libraries -------------------------------------------------------------

foreach(library TagwellControls Pacetick Lumaplot)
  set(real ${LIBDIR}/lib${library}.so.${VERSION})
  set(soname lib${library}.so.${SOVERSION})
  expect_file(${real})
  foreach(link ${LIBDIR}/${soname} ${LIBDIR}/lib${library}.so)
    if(NOT IS_SYMLINK ${PREFIX}/${link})
      fail("${link} is not a symbolic link")
    endif()
  endforeach()
  if(EXISTS ${PREFIX}/${real})
    execute_process(COMMAND readelf -d ${PREFIX}/${real} OUTPUT_VARIABLE dynamic)
    if(NOT dynamic MATCHES "SONAME\\)[^\n]*\\[${soname}\\]")
      fail("${real} does not carry the SONAME ${soname}")
    endif()
    check_links(${real})
  endif()
endforeach()

# ---- Headers ---------------------------------------------------------------

set(include_root ${PREFIX}/include/tagwell)
file(STRINGS ${MANIFEST} public)
file(GLOB_RECURSE installed RELATIVE ${include_root} ${include_root}/*)
set(unexpected ${installed})
list(REMOVE_ITEM unexpected ${public})
set(absent ${public})
list(REMOVE_ITEM absent ${installed})
foreach(header IN LISTS unexpected)
  fail("include/tagwell/${header} is installed but not public")
endforeach()
foreach(header IN LISTS absent)
  fail("include/tagwell/${header} is public but not installed")
endforeach()
foreach(header IN LISTS installed)
  file(STRINGS ${include_root}/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*" "\\1" included "${line}")
    if(NOT EXISTS ${include_root}/${included})
      fail("include/tagwell/${header} includes ${included}, which is not installed (add it to packaging/PublicHeaders.cmake or drop the include)")
    endif()
  endforeach()
endforeach()

# ---- Programs and the Designer plugin ---------------------------------------

list(REMOVE_ITEM PROGRAMS "")
foreach(program IN LISTS PROGRAMS)
  expect_file(bin/${program})
  if(EXISTS ${PREFIX}/bin/${program})
    check_links(bin/${program})
  endif()
endforeach()
if(DESIGNER_PLUGIN)
  expect_file(${DESIGNER_PLUGIN})
  if(EXISTS ${PREFIX}/${DESIGNER_PLUGIN})
    check_links(${DESIGNER_PLUGIN})
  endif()
endif()

# ---- Help, desktop entry, icon ---------------------------------------------

expect_file(share/tagwell/help/XOPC.html)
set(desktop share/applications/TagwellExplorer.desktop)
expect_file(${desktop})
if(EXISTS ${PREFIX}/${desktop})
  file(STRINGS ${PREFIX}/${desktop} entry)
  foreach(key "Type=Application" "Exec=TagwellExplorer" "Icon=tagwell-explorer")
    if(NOT key IN_LIST entry)
      fail("${desktop} lacks ${key}")
    endif()
  endforeach()
endif()
expect_file(share/icons/hicolor/scalable/apps/tagwell-explorer.svg)

# ---- CMake package and pkg-config files -------------------------------------

foreach(file TagwellConfig.cmake TagwellConfigVersion.cmake TagwellTargets.cmake)
  expect_file(${LIBDIR}/cmake/Tagwell/${file})
endforeach()
foreach(library TagwellControls Pacetick Lumaplot)
  set(pc ${LIBDIR}/pkgconfig/${library}.pc)
  expect_file(${pc})
  if(EXISTS ${PREFIX}/${pc})
    file(STRINGS ${PREFIX}/${pc} lines)
    if(NOT "Version: ${VERSION}" IN_LIST lines)
      fail("${pc} does not give version ${VERSION}")
    endif()
  endif()
endforeach()

if(failures)
  list(REMOVE_DUPLICATES failures)
  list(JOIN failures "\n  " listing)
  message(FATAL_ERROR "The tree installed in ${PREFIX} is not complete:\n  ${listing}")
endif()
