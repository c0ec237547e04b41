# The runnable program folder: binaries, the skin bundle, the font and the save folder.
# The program writes beside itself, so this folder stays writable by its user.
set(TD_PROGRAM_DIR ${CMAKE_BINARY_DIR}/TollivaneDunmere)
set(TD_IMAGE_DIR ${TD_PROGRAM_DIR}/MARBECK/IMAGE)
set(TD_FONT_DIR ${TD_PROGRAM_DIR}/USER/FONT)
file(MAKE_DIRECTORY ${TD_PROGRAM_DIR} ${TD_IMAGE_DIR} ${TD_FONT_DIR} ${TD_PROGRAM_DIR}/Save)

set(TD_FONT_SOURCE /usr/share/fonts/truetype/nanum/NanumGothic.ttf CACHE FILEPATH "Outline font copied to USER/FONT/font.dat")
if(EXISTS ${TD_FONT_SOURCE})
  add_custom_command(OUTPUT ${TD_FONT_DIR}/font.dat
    COMMAND ${CMAKE_COMMAND} -E copy ${TD_FONT_SOURCE} ${TD_FONT_DIR}/font.dat
    DEPENDS ${TD_FONT_SOURCE}
    COMMENT "Copying the outline font into the program folder")
  add_custom_target(td_program_font ALL DEPENDS ${TD_FONT_DIR}/font.dat)
else()
  message(WARNING "Outline font ${TD_FONT_SOURCE} not found: install fonts-nanum")
  add_custom_target(td_program_font)
endif()

# Programs built into the program folder call this.
function(td_program_target target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TD_PROGRAM_DIR})
  add_dependencies(${target} td_program_font)
endfunction()
