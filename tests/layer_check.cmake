# The layers' include rules, read from the sources themselves (the link
# order catches calls; this catches headers, which link nothing):
# - platform/ includes nothing of ours above it, and only it names SDL;
# - the foundation includes only itself and the platform;
# - resample/ includes only itself;
# - only player/, the program's start-up (core/main.cpp), tests and tools
#   include a player/ header.
# Run: cmake -DTOP=<source folder> -P layer_check.cmake
file(GLOB_RECURSE sources RELATIVE ${TOP}
  ${TOP}/platform/*.cpp ${TOP}/platform/*.h
  ${TOP}/foundation/*.cpp ${TOP}/foundation/*.h
  ${TOP}/core/*.cpp ${TOP}/core/*.h
  ${TOP}/player/*.cpp ${TOP}/player/*.h
  ${TOP}/render/*.cpp ${TOP}/render/*.h
  ${TOP}/model/*.cpp ${TOP}/model/*.h
  ${TOP}/actor/*.cpp ${TOP}/actor/*.h
  ${TOP}/script/*.cpp ${TOP}/script/*.h
  ${TOP}/media/*.cpp ${TOP}/media/*.h
  ${TOP}/avatar/*.cpp ${TOP}/avatar/*.h
  ${TOP}/resample/*.cpp ${TOP}/resample/*.h)
set(faults "")
foreach(src ${sources})
  file(STRINGS ${TOP}/${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  string(REGEX MATCH "^[^/]+" layer ${src})
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
    string(REGEX MATCH "^[^/]+" top "${header}")
    if(header MATCHES "^SDL2?/" OR header MATCHES "^SDL[_.]")
      if(NOT layer STREQUAL "platform")
        list(APPEND faults "${src}: ${header} (SDL outside platform/)")
      endif()
    endif()
    if(layer STREQUAL "platform" AND top MATCHES "^(foundation|core|player|render|model|actor|script|media|avatar|resample)$")
      list(APPEND faults "${src}: ${header} (platform/ reaches up)")
    endif()
    if(layer STREQUAL "foundation" AND top MATCHES "^(core|player|render|model|actor|script|media|avatar|resample)$")
      list(APPEND faults "${src}: ${header} (the foundation reaches up)")
    endif()
    if(layer STREQUAL "resample" AND top MATCHES "^(platform|foundation|core|player|render|model|actor|script|media|avatar)$")
      list(APPEND faults "${src}: ${header} (resample/ reaches out)")
    endif()
    if(top STREQUAL "player" AND NOT layer STREQUAL "player" AND NOT src STREQUAL "core/main.cpp")
      list(APPEND faults "${src}: ${header} (a player/ header outside the player)")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Includes that cross the layers:\n${text}")
endif()
list(LENGTH sources n)
message(STATUS "${n} sources keep to their layers")
