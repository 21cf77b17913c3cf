# Run by CPack on the staged files before it packs them: strips the programs as Debian's own
# tools do, without symbols, the compiler's .comment and the .note section.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
  execute_process(
    COMMAND ${CPACK_TILORA_STRIP} --strip-unneeded --remove-section=.comment
            --remove-section=.note ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
