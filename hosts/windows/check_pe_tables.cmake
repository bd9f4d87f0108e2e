# cmake -DOBJDUMP=<objdump> -DDLL=<dll> -DLIST=<exports list> -DALLOWED=<dll;...>
#       [-DREQUIRED=<dll>:<name>,<name>...] [-DDATA=<name;...>] [-DREALIGN=ON]
#       -P check_pe_tables.cmake
# Prints the export and import tables of a DLL, as objdump -p reads them, and fails unless
#   - the export names are exactly the names in LIST, undecorated (a "_" prefix or an "@N"
#     suffix would not match, and a host's GetProcAddress would not find the plain name);
#   - every imported DLL is in ALLOWED (compared without regard to case, as the loader does);
#   - with REQUIRED, the named DLL is imported with at least the named symbols;
#   - with REALIGN (32-bit x86, where a caller may hand over a stack aligned to 4 bytes; the
#     x64 ABI keeps it at 16 for every call), every exported function (the names not in DATA)
#     realigns the stack on entry, unless it calls nothing and touches no SSE register, so
#     has nothing to misalign. A call from a 4-byte-aligned stack only goes wrong where the
#     compiler happens to spill to an aligned slot, which a test call cannot count on
#     meeting; the prologue shows it for every build.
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

if(NOT REALIGN)
  return()
endif()

# The realigning prologue: "and $0xfffffff0,%esp" before the body. The symbols carry their
# decorations inside the DLL: _name for cdecl, _name@N for stdcall.
foreach(e IN LISTS exports)
  if(e IN_LIST DATA)
    continue()
  endif()
  execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "--disassemble=_${e}" "${DLL}"
                  OUTPUT_VARIABLE code RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT code MATCHES "<_${e}(@[0-9]+)?>:\n")
    execute_process(COMMAND "${OBJDUMP}" -t "${DLL}" OUTPUT_VARIABLE symbols)
    if(symbols MATCHES "(_${e}@[0-9]+)\n")
      execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn
                              "--disassemble=${CMAKE_MATCH_1}" "${DLL}" OUTPUT_VARIABLE code)
    endif()
  endif()
  # The function's own lines: from its label to the blank line before the next label.
  string(REGEX MATCH "<_${e}(@[0-9]+)?>:" label "${code}")
  if(label STREQUAL "")
    message(FATAL_ERROR "${name}: no code found for ${e} (is the DLL stripped?)")
  endif()
  string(FIND "${code}" "${label}" start)
  string(SUBSTRING "${code}" ${start} -1 body)
  string(FIND "${body}" "\n\n" end)
  if(end GREATER 0)
    string(SUBSTRING "${body}" 0 ${end} body)
  endif()
  if(body MATCHES "and +[$]0xfffffff0,%esp")
    message("  ${e}: realigns its stack")
  elseif(NOT body MATCHES "(call|%xmm)")
    message("  ${e}: a leaf without SSE, nothing to realign")
  else()
    string(SUBSTRING "${body}" 0 600 start)
    message(FATAL_ERROR "${name}: ${e} does not realign its stack on entry:\n${start}")
  endif()
endforeach()
