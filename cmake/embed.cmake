# brevantis_embed(TARGET SYMBOL FILE): links the bytes of FILE into TARGET as
#   extern "C" const unsigned char SYMBOL[]; extern "C" const size_t SYMBOL_size;
# (followed by a terminating zero byte). The file becomes an assembler source
# with .incbin, so large data costs no compile time.
enable_language(ASM)
function(brevantis_embed target symbol file)
  set(asm ${CMAKE_BINARY_DIR}/embed/${symbol}.S)
  file(WRITE ${asm}.in
    "    .section .rodata\n"
    "    .global ${symbol}\n"
    "    .global ${symbol}_size\n"
    "    .balign 16\n"
    "${symbol}:\n"
    "    .incbin \"${file}\"\n"
    ".L${symbol}_end:\n"
    "    .byte 0\n"
    "    .balign 8\n"
    "${symbol}_size:\n"
    "    .quad .L${symbol}_end - ${symbol}\n"
    "    .section .note.GNU-stack,\"\",@progbits\n")
  configure_file(${asm}.in ${asm} COPYONLY)
  set_source_files_properties(${asm} PROPERTIES LANGUAGE ASM OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${asm})
endfunction()
