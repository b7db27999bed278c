# Prepares (ACTION=setup) or stops (ACTION=stop) the wine prefix that the
# Windows tests run in; cmake -DACTION=... -P wine_prefix.cmake.
#
# Setup runs once before the tests, so that they do not all race to create
# the prefix, and with a time limit, so that a wine that waits for something
# (a display, an installer) fails instead of hanging the run. Stop ends the
# prefix's server so that no wine process outlives the run. The caller's
# environment holds WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES.

set(prefix "$ENV{WINEPREFIX}")
if(prefix STREQUAL "")
  message(FATAL_ERROR "WINEPREFIX is not set")
endif()

if(ACTION STREQUAL "stop")
  # Fails harmlessly when no server runs.
  execute_process(COMMAND wineserver -k TIMEOUT 30 OUTPUT_QUIET ERROR_QUIET)
  return()
elseif(NOT ACTION STREQUAL "setup")
  message(FATAL_ERROR "ACTION must be setup or stop")
endif()

if(NOT EXISTS "${prefix}/system.reg")
  execute_process(COMMAND wineboot -i
    TIMEOUT 240 RESULT_VARIABLE result INPUT_FILE /dev/null)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "wineboot -i failed in ${prefix}: ${result}")
  endif()
endif()

# Let the server write the registry out and stop before the tests start.
execute_process(COMMAND wineserver -w TIMEOUT 60 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wineserver -w: ${result}")
endif()
if(NOT EXISTS "${prefix}/system.reg")
  message(FATAL_ERROR "no wine prefix in ${prefix}")
endif()
