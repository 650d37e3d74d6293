# abi/exports.txt is the one list of exported names; the linker script is made from it.
file(STRINGS ${PROJECT_SOURCE_DIR}/abi/exports.txt QXBREL_EXPORTS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/abi/exports.txt)
set(QXBREL_VERSION_SCRIPT ${PROJECT_BINARY_DIR}/qxbrel64.map)
list(JOIN QXBREL_EXPORTS ";\n    " _qx_names)
file(CONFIGURE OUTPUT ${QXBREL_VERSION_SCRIPT}
     CONTENT "{\n  global:\n    ${_qx_names};\n  local:\n    *;\n};\n")
