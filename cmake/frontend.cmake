# The front end: npm packages when missing, the Vite bundle, and the generated asset table.
find_program(NPM_EXECUTABLE npm REQUIRED)
find_program(NODE_EXECUTABLE node REQUIRED)

set(VELUMEN_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist)
set(VELUMEN_NPM_STAMP ${CMAKE_BINARY_DIR}/npm-install.stamp)
set(VELUMEN_ASSET_TABLE_SOURCE ${VELUMEN_GENERATED}/asset_table_data.cpp)

file(GLOB VELUMEN_NPM_PATCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/patches/*.patch)
add_custom_command(
  OUTPUT ${VELUMEN_NPM_STAMP}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/ensure-npm-packages
  COMMAND ${CMAKE_COMMAND} -E touch ${VELUMEN_NPM_STAMP}
  DEPENDS ${CMAKE_SOURCE_DIR}/package.json ${CMAKE_SOURCE_DIR}/package-lock.json ${VELUMEN_NPM_PATCHES}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Installing the front end's npm packages when missing"
  VERBATIM)

file(GLOB_RECURSE VELUMEN_UI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*)
add_custom_command(
  OUTPUT ${VELUMEN_UI_DIST}/index.html
  COMMAND ${CMAKE_COMMAND} -E env VELUMEN_UI_OUT=${VELUMEN_UI_DIST}
          ${NODE_EXECUTABLE} node_modules/vite/bin/vite.js build --logLevel warn
  DEPENDS ${VELUMEN_NPM_STAMP} ${VELUMEN_UI_SOURCES} ${CMAKE_SOURCE_DIR}/vite.config.ts
          ${CMAKE_SOURCE_DIR}/tsconfig.json
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Bundling the front end with Vite"
  VERBATIM)

add_custom_command(
  OUTPUT ${VELUMEN_ASSET_TABLE_SOURCE}
  COMMAND embed-assets ${VELUMEN_UI_DIST} ${VELUMEN_ASSET_TABLE_SOURCE}
  DEPENDS embed-assets ${VELUMEN_UI_DIST}/index.html
  COMMENT "Compressing the front end into the asset table"
  VERBATIM)

# The compressed bundle as a library, for the program and for the tests that check it.
add_library(velumen_ui_assets STATIC ${VELUMEN_ASSET_TABLE_SOURCE})
target_link_libraries(velumen_ui_assets PUBLIC velumen_core)
