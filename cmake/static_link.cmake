# Static linking of the tool. Most of a dynamically linked start-up is the
# loader resolving symbols of libcrypto, libstdc++, re2 and fmt, so
# `quaydeck --version` took several times as long as /bin/true.
#
# QD_STATIC (default on, off under sanitizers): libyaml, re2 and OpenSSL come
# from Debian's static archives, fmt is used header-only (Debian ships no
# libfmt.a), and the programs in QD_STATIC_PROGRAMS are linked fully static.
# With Debian's libjemalloc.a present (libjemalloc-dev), those programs also
# take jemalloc as their allocator: loading a large state file is mostly
# small allocations, and glibc's malloc spent a quarter of that time.
# glibc's caveats for static programs (NSS for getpwnam, dlopen) do not
# touch these programs: they look up PATH themselves and read zone files
# directly; OpenSSL's dlopen path (engines) is never taken.
#
# A static glibc program notes at link time that dlopen (OpenSSL's loadable
# providers and engines), getaddrinfo (the getHostByName template function,
# OpenSSL's socket BIOs) and gethostbyname (OpenSSL) would need glibc's shared
# libraries at run time. The providers the programs use are built in and they
# open no sockets; a name lookup goes through the resolver that glibc (2.34 and
# later) links in for the hosts file and DNS, and only other name services
# configured in nsswitch.conf would be loaded at run time. The link launcher
# drops exactly those three notes, so that any other linker message shows.
#
# Include before the find_package calls; call qd_static_finish() after the
# subdirectories are added.

set(_qd_static_link_dir ${CMAKE_CURRENT_LIST_DIR})
set(_qd_static_default ON)
if(QD_SANITIZE)
  set(_qd_static_default OFF)
endif()
option(QD_STATIC "Link the tool statically where Debian ships static libraries" ${_qd_static_default})
# The tool, and the batch renderer that the engine's benchmark times.
set(QD_STATIC_PROGRAMS quaydeck tmplrender)

if(QD_STATIC)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  # Both names fmt's package would define, so find_package(fmt) finds them
  # already there and adds no shared library.
  add_library(qd_fmt_header_only INTERFACE)
  target_compile_definitions(qd_fmt_header_only INTERFACE FMT_HEADER_ONLY=1)
  add_library(fmt::fmt ALIAS qd_fmt_header_only)
  add_library(fmt::fmt-header-only ALIAS qd_fmt_header_only)
endif()

# Points a pkg-config imported target at the library's static archive, if any.
function(_qd_use_archive target lib)
  find_library(_qd_archive_${lib} NAMES lib${lib}.a)
  if(_qd_archive_${lib})
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES
                          "${_qd_archive_${lib}};Threads::Threads")
  else()
    message(STATUS "QD_STATIC: no lib${lib}.a, linking ${lib} dynamically")
    set(_qd_all_static OFF PARENT_SCOPE)
  endif()
endfunction()

macro(qd_static_dependencies)
  if(QD_STATIC)
    set(_qd_all_static ON)
    _qd_use_archive(PkgConfig::YAML yaml)
    _qd_use_archive(PkgConfig::RE2 re2)
    # The archive itself, also in a build directory configured before.
    find_library(_qd_archive_crypto NAMES libcrypto.a)
    if(_qd_archive_crypto)
      set_target_properties(OpenSSL::Crypto PROPERTIES IMPORTED_LOCATION "${_qd_archive_crypto}"
                            INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS};Threads::Threads")
    else()
      set(_qd_all_static OFF)
    endif()
  endif()
endmacro()

function(qd_static_finish)
  if(NOT QD_STATIC OR NOT _qd_all_static)
    return()
  endif()
  find_library(QD_JEMALLOC_ARCHIVE NAMES libjemalloc.a)
  foreach(p ${QD_STATIC_PROGRAMS})
    if(TARGET ${p})
      target_link_options(${p} PRIVATE -static)
      set_target_properties(${p} PROPERTIES CXX_LINKER_LAUNCHER
        "${_qd_static_link_dir}/quiet_static_link.sh;dlopen,getaddrinfo,gethostbyname")
      if(QD_JEMALLOC_ARCHIVE)
        target_sources(${p} PRIVATE ${_qd_static_link_dir}/jemalloc_conf.c)
        target_link_libraries(${p} PRIVATE ${QD_JEMALLOC_ARCHIVE} Threads::Threads m)
      endif()
    endif()
  endforeach()
endfunction()
