# Run after linking a launcher: fails when its link map shows MinGW's printf implementation.
# That library (pformat with gdtoa, about 25 KB) comes in with any snprintf/printf call; the
# launcher formats with base/text_format.h instead.
file(STRINGS "${MAP}" pulled REGEX "mingw_pformat\\.o\\)$")
if(pulled)
    file(STRINGS "${MAP}" lines)
    set(reason "")
    set(previous "")
    foreach(line IN LISTS lines)
        if(line MATCHES "mingw_vsnprintf\\.o\\)$|mingw_snprintf\\.o\\)$|mingw_printf\\.o\\)$|mingw_fprintf\\.o\\)$")
            set(previous "${line}")
        elseif(previous AND line MATCHES "^ +([^ ]+) \\(([^)]+)\\)$")
            string(APPEND reason "\n  ${CMAKE_MATCH_1} calls ${CMAKE_MATCH_2}")
            set(previous "")
        endif()
    endforeach()
    message(FATAL_ERROR "${TARGET} links MinGW's printf library; use formatText (base/text_format.h):${reason}")
endif()
