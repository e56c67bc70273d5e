# The portal's base address built into the program, checked when configuring.
# HTTPS is verified in full; plain HTTP is taken only for a portal on this
# machine (a loopback host: 127.0.0.0/8, ::1, localhost), since on any other
# path its replies could be changed on the way. Also runs on its own:
# cmake -DTARNIL_PORTAL_BASE=... -P cmake/TarnilPortalBase.cmake
# Sets TARNIL_PORTAL_DEFAULT_PORT.
set(TARNIL_PORTAL_BASE "http://127.0.0.1:47080/portal" CACHE STRING "The portal's base address built into the program")

set(tarnil_portal_host_pattern "(\\[[0-9A-Fa-f:.]+\\]|[^]/:[]+)")
if(NOT TARNIL_PORTAL_BASE MATCHES "^(https?)://${tarnil_portal_host_pattern}(:([0-9]+))?/")
    message(FATAL_ERROR "TARNIL_PORTAL_BASE must read http://HOST[:PORT]/PATH or https://HOST[:PORT]/PATH, "
                        "not '${TARNIL_PORTAL_BASE}'")
endif()
set(tarnil_portal_scheme "${CMAKE_MATCH_1}")
string(TOLOWER "${CMAKE_MATCH_2}" tarnil_portal_host)
set(tarnil_portal_port "${CMAKE_MATCH_4}")

set(tarnil_octet "([0-9]|[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5])")
if(tarnil_portal_scheme STREQUAL "http" AND NOT tarnil_portal_host MATCHES
   "^(127\\.${tarnil_octet}\\.${tarnil_octet}\\.${tarnil_octet}|localhost|\\[::1\\]|\\[0:0:0:0:0:0:0:1\\])$")
    message(FATAL_ERROR "TARNIL_PORTAL_BASE '${TARNIL_PORTAL_BASE}' is plain http:// to another machine: "
                        "use https:// (plain http:// is only for a portal on this machine, such as 127.0.0.1)")
endif()

if(tarnil_portal_port)
    set(TARNIL_PORTAL_DEFAULT_PORT ${tarnil_portal_port})
elseif(tarnil_portal_scheme STREQUAL "https")
    set(TARNIL_PORTAL_DEFAULT_PORT 443)
else()
    set(TARNIL_PORTAL_DEFAULT_PORT 80)
endif()
