# What `make install` and the Debian package put where. The completion scripts
# and the manual page are printed by the built program itself, so their texts
# live only in its option and command table.
#
# Locations below the prefix, each where its reader looks:
#   bin/quaydeck
#   share/bash-completion/completions/quaydeck   (bash-completion, on demand)
#   share/zsh/site-functions/_quaydeck           (zsh's $fpath; QD_ZSH_COMPLETION_DIR)
#   share/fish/vendor_completions.d/quaydeck.fish
#   share/man/man1/quaydeck.1
#   share/man/man5/quaydeck.5                     (the state-file reference)
#   share/doc/quaydeck/README.md

include(GNUInstallDirs)
set(QD_ZSH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/zsh/site-functions" CACHE STRING
    "Directory of the zsh completion function, relative to the prefix")

set(_qd_gen ${CMAKE_BINARY_DIR}/share)
set(_qd_generated
    ${_qd_gen}/quaydeck.bash ${_qd_gen}/_quaydeck ${_qd_gen}/quaydeck.fish ${_qd_gen}/quaydeck.1
    ${_qd_gen}/quaydeck.5)
add_custom_command(
  OUTPUT ${_qd_generated}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_qd_gen}
  COMMAND quaydeck completion bash > ${_qd_gen}/quaydeck.bash
  COMMAND quaydeck completion zsh > ${_qd_gen}/_quaydeck
  COMMAND quaydeck completion fish > ${_qd_gen}/quaydeck.fish
  COMMAND quaydeck manual > ${_qd_gen}/quaydeck.1
  COMMAND quaydeck manual state-file > ${_qd_gen}/quaydeck.5
  DEPENDS quaydeck
  COMMENT "Generating the completion scripts and the manual pages"
  VERBATIM)
add_custom_target(quaydeck_share ALL DEPENDS ${_qd_generated})

install(TARGETS quaydeck RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_qd_gen}/quaydeck.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME quaydeck)
install(FILES ${_qd_gen}/_quaydeck DESTINATION ${QD_ZSH_COMPLETION_DIR})
install(FILES ${_qd_gen}/quaydeck.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${_qd_gen}/quaydeck.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_qd_gen}/quaydeck.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
