# Fails when a source file includes a header of a layer it must not reach. The front ends and the
# commands reach chips through chip/ (and device data through device/) only, never a programmer's
# channel or transport; nothing below the commands includes the commands or a front end.
# Run by ctest as: cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake
set(upper_folders commands production config cli app)
set(below_chip isp updi link line serial usb)
set(lower_folders platform hexfile lang device link line serial usb isp updi sim chip)
set(above_lower commands production config cli app bench)

set(violations "")
function(check_folder folder forbidden)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^#include \"[a-z]+/")
    foreach(line ${includes})
      string(REGEX MATCH "^#include \"([a-z]+)/" _ "${line}")
      list(FIND forbidden "${CMAKE_MATCH_1}" found)
      if(NOT found EQUAL -1)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        list(APPEND violations "${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

foreach(folder ${upper_folders})
  check_folder(${folder} "${below_chip}")
endforeach()
foreach(folder ${lower_folders})
  check_folder(${folder} "${above_lower}")
endforeach()

if(violations)
  list(JOIN violations "\n  " shown)
  message(FATAL_ERROR "includes across the layers:\n  ${shown}")
endif()
