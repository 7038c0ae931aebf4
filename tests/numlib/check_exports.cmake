# Fails unless every dynamic symbol the library defines is one of its own exports (the
# family of its table and the host's message-handler entry) and the elementary exports are
# all there.
cmake_minimum_required(VERSION 3.25)  # script mode: enables if(IN_LIST)
set(interface
    MYFUNC_ATAN2 MYFUNC_ATAN MYFUNC_FLOOR MYFUNC_CEIL MYFUNC_ASIN MYFUNC_ACOS MYFUNC_MKTIME
    MYFUNC_MASKING MYFUNC_BYTESHIFT MYFUNC_BYTECONC
    MYFUNC_TEMPMEANSTD MYFUNC_CCORA MYFUNC_CCORB MYFUNC_CCOR
    MYFUNC_COMPUTETREEIMAGE MYFUNC_CORIMA MYFUNC_CORIMA_FOURIER MYFUNC_FOURN
    MYFUNC_COMPUTEBKPROJ MYFUNC_MAKE3DPOINTS MYFUNC_CREATENORMALIZEDIMAGE MYFUNC_CREATEBMP
    MYFUNCSPLITTORGB MYFUNC_READBINARYFILES MYFUNCREADTIFFHEADER MYFUNCREADTIFFHEADERZUMVEL
    MYFUNC_MATLABCALLNOMSGS MYFUNC_MATLABCALLRESECTION MYFUNC_MATLABCALL MYFUNC_MATLABSVD
    MYFUNC_INDEXX MYFUNC_FINDCLUSTERS MYFUNC_TRIANGULATE MYFUNC_FINDPEAKS MYFUNC_LIDARDIVISION
    quorvcalc_set_message_handler)
list(LENGTH interface count)
if(NOT count EQUAL 36)
  message(FATAL_ERROR "the interface list has ${count} names, not 35 exports and the handler entry")
endif()

execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(found "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "^.* " "" sym "${line}")
  if(NOT sym IN_LIST interface)
    message(FATAL_ERROR "unexpected exported symbol: ${sym}")
  endif()
  list(APPEND found ${sym})
endforeach()
foreach(need MYFUNC_ATAN2 MYFUNC_ATAN MYFUNC_FLOOR MYFUNC_CEIL MYFUNC_ASIN MYFUNC_ACOS
        MYFUNC_MKTIME MYFUNC_MASKING MYFUNC_BYTESHIFT MYFUNC_BYTECONC quorvcalc_set_message_handler)
  if(NOT need IN_LIST found)
    message(FATAL_ERROR "missing export: ${need}")
  endif()
endforeach()
message(STATUS "exports: ${found}")
