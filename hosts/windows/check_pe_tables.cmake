# cmake -DOBJDUMP=<objdump> -DDLL=<dll> -DLIST=<exports list> -DALLOWED=<dll;...>
#       [-DREQUIRED=<dll>:<name>,<name>...] -P check_pe_tables.cmake
# Prints the export and import tables of a DLL, as objdump -p reads them, and fails unless
#   - the export names are exactly the names in LIST, undecorated (a "_" prefix or an "@N"
#     suffix would not match, and a host's GetProcAddress would not find the plain name);
#   - every imported DLL is in ALLOWED (compared without regard to case, as the loader does);
#   - with REQUIRED, the named DLL is imported with at least the named symbols.
cmake_policy(VERSION 3.25)

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${DLL}")
endif()
string(REPLACE "\n" ";" lines "${dump}")

# Exports: the lines "[   i] name" after "[Ordinal/Name Pointer] Table". Imports: each
# "DLL Name: x" followed by "<vma> <hint> <name>" lines.
set(exports "")
set(imports "")
set(section "")
set(dll "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(section exports)
  elseif(line MATCHES "^The Import Tables")
    set(section imports)
  elseif(line MATCHES "^(The |PE File)")
    set(section "")
  elseif(section STREQUAL "exports" AND line MATCHES "^[ \t]+\\[ *[0-9]+\\] (.+)$")
    list(APPEND exports "${CMAKE_MATCH_1}")
  elseif(section STREQUAL "imports" AND line MATCHES "DLL Name: (.+)$")
    string(TOLOWER "${CMAKE_MATCH_1}" dll)
    list(APPEND imports "${dll}")
    set(imported_${dll} "")
  elseif(section STREQUAL "imports" AND dll AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +(.+)$")
    list(APPEND imported_${dll} "${CMAKE_MATCH_1}")
  endif()
endforeach()

get_filename_component(name "${DLL}" NAME)
message("${name} exports:")
foreach(e IN LISTS exports)
  message("  ${e}")
endforeach()
message("${name} imports:")
foreach(i IN LISTS imports)
  string(REPLACE ";" " " symbols "${imported_${i}}")
  message("  ${i}: ${symbols}")
endforeach()

file(STRINGS "${LIST}" expected REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
set(actual ${exports})
list(SORT actual)
list(SORT expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "export table differs\n  expected: ${expected}\n  actual:   ${actual}")
endif()

string(TOLOWER "${ALLOWED}" allowed)
foreach(i IN LISTS imports)
  if(NOT i IN_LIST allowed)
    message(FATAL_ERROR "${name} imports ${i}, which is neither a system DLL nor allowed")
  endif()
endforeach()

if(REQUIRED MATCHES "^([^:]+):(.*)$")
  string(TOLOWER "${CMAKE_MATCH_1}" need)
  string(REPLACE "," ";" symbols "${CMAKE_MATCH_2}")
  if(NOT need IN_LIST imports)
    message(FATAL_ERROR "${name} does not import ${need}")
  endif()
  foreach(s IN LISTS symbols)
    if(NOT s IN_LIST imported_${need})
      message(FATAL_ERROR "${name} does not import ${s} from ${need}")
    endif()
  endforeach()
endif()
